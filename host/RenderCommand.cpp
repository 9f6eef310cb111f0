// tarnivo-host render IN OUT [options]
#include <unistd.h>

#include <iostream>
#include <memory>

#include "host/Commands.h"

namespace tarnivo::host {

namespace {

// The long help AddCommand shows for render. Its ranges (44100 to 192000 Hz, blocks of 1 to 65536
// frames) repeat kMinRenderRate, kMaxRenderRate and kMaxRenderBlock from Render.h, so the text has
// to change with those constants.
const char* const kRenderHelp =
    "usage: tarnivo-host render IN OUT [options]\n"
    "\n"
    "Renders the sound file IN through one instance of the module into OUT, the way a host plays a\n"
    "session: mono files use the mono (1-1) configuration, stereo files stereo (2-2); other channel\n"
    "counts are refused. IN may be at 44100 to 192000 Hz. OUT takes IN's rate and channels; its type\n"
    "follows its extension (.wav, .aiff, .flac, .caf, ...). OUT appears only when it is complete.\n"
    "\n"
    "options:\n"
    "  --set NAME=VALUE  set a parameter before the instance starts; repeatable, applied in order.\n"
    "                    NAME is the name the host shows (\"Low Gain\", any case) or the ID (\"2\");\n"
    "                    VALUE is in the parameter's unit, the unit may follow (\"9\", \"-6dB\", \"80 Hz\"),\n"
    "                    or one of its value texts (\"220Hz\", \"Oversampling On\").\n"
    "                    'tarnivo-host params' lists the parameters\n"
    "  --block N         frames per host block, 1 to 65536 (default 512); the last block is shorter\n"
    "  --raw             write the output stream as it comes, not shifted back by the latency the\n"
    "                    plug-in reports (by default the output lines up with IN and has its length)\n"
    "  --format F        float (default, 32-bit, never clips), double, pcm16, pcm24 or pcm32; double\n"
    "                    holds the host's 32-bit samples widened; integer formats clip beyond full\n"
    "                    scale and report how many samples did\n"
    "  --state FILE      restore a state (saved by --save-state) before the instance starts; the\n"
    "                    --set values are applied after it. 'tarnivo-host state FILE' shows one\n"
    "  --save-state FILE save the instance's state into FILE once OUT is written\n"
    "  --overwrite       replace OUT (and the --save-state FILE) when it exists\n"
    "  --quiet           no progress line and no summary\n"
    "  --module PATH     the module to load (default: the TARNIVO.aaxplugin built beside this tool)\n"
    "\n"
    "The host's idle call is made once per 20 ms of rendered audio. A progress line appears on long\n"
    "renders when the error output is a terminal; the summary gives the frames, the latency the\n"
    "plug-in reported, the peak output level and, when IN held frames, the speed as a multiple of\n"
    "real time.\n"
    "How OUT and the --save-state FILE are written, replaced or refused: docs/outputs.md.\n"
    "Exit codes: 0 done, 1 failure, 2 bad usage or input.\n";

// What the command line gave, as text: the checks below give the tool's own messages.
struct RenderArguments {
  // Every operand the parser collects; TakeArguments passes them through Operands and needs
  // exactly two, IN then OUT.
  std::vector<std::string> files;
  std::vector<std::string> settings;
  // Kept as text so that TakeArguments can refuse a bad value with the tool's own message, such as
  // BlockSizeRule().
  std::string block;
  std::string format;
  std::string module;
  // The flags are copied into RenderOptions only after every check in TakeArguments has passed.
  bool raw = false;
  bool overwrite = false;
  bool quiet = false;
};

// False after a usage error; exitCode is set then.
bool TakeArguments(const CLI::App& command, const RenderArguments& given, RenderOptions& options, int& exitCode) {
  const std::string name = command.get_name();
  // Checks stop at the first failure, and each refusal sets exitCode, so the caller only has to
  // return.
  if (!CheckNoExtras(command, exitCode)) return false;
  // Without --block, options keeps kDefaultRenderBlock (512). "--block 0" and "--block 70000" are
  // refused, "--block 256" gives 256. The range check makes the narrowing to int32_t below exact.
  if (command.count("--block") > 0) {
    long long n = 0;
    if (!ParseWhole(given.block, &n) || n < 1 || n > kMaxRenderBlock) {
      exitCode = UsageError(name, BlockSizeRule());
      return false;
    }
    options.blockSize = static_cast<int32_t>(n);
  }
  // Recorded even when the value parses, because ChooseOutputFormat refuses any --format for Ogg
  // outputs, which are written as Vorbis.
  options.formatGiven = command.count("--format") > 0;
  if (options.formatGiven && !ParseSampleFormat(given.format, &options.format)) {
    exitCode = UsageError(name, "--format takes float, double, pcm16, pcm24 or pcm32");
    return false;
  }
  if (command.count("--module") > 0) {
    // An explicit empty PATH is refused rather than falling back to DefaultModulePath.
    if (given.module.empty()) {
      exitCode = UsageError(name, "--module needs a PATH");
      return false;
    }
    options.modulePath = given.module;
    if (!CheckNamedModule(name, options.modulePath, exitCode)) return false;
  } else {
    options.modulePath = DefaultModulePath();
  }
  const std::vector<std::string> files = Operands(given.files);
  // With one operand, or with three, the message names the count that ArgumentCount gives.
  if (files.size() != 2) {
    exitCode = UsageError(name, "expects IN and OUT, got " + ArgumentCount(files.size()));
    return false;
  }
  options.input = files[0];
  options.output = files[1];
  // The --set values are kept in command-line order, the order in which the render applies them.
  options.settings = given.settings;
  options.raw = given.raw;
  options.overwrite = given.overwrite;
  options.summary = !given.quiet;
  // --quiet drops both the summary and the progress line. Progress also needs stderr to be a
  // terminal, because the line is rewritten in place.
  options.progress = !given.quiet && isatty(STDERR_FILENO);
  return true;
}

}  // namespace

// options and exitCode are captured by reference in the callback, so both must outlive the parse.
void AddRenderCommand(CLI::App& app, int& exitCode, RenderOptions& options) {
  CLI::App* command =
      AddCommand(app, "render", "render IN OUT", "render a sound file through one instance of the module", kRenderHelp);
  // Shared with the callback so that the storage the parser's options write into outlives this
  // function.
  auto given = std::make_shared<RenderArguments>();
  command->add_option("IN OUT", given->files);
  // Keeps a --set from taking the operands that follow it as more values, so each setting needs
  // its own --set.
  command->add_option("--set", given->settings)->allow_extra_args(false);
  command->add_option("--block", given->block);
  command->add_option("--format", given->format);
  command->add_option("--module", given->module);
  command->add_flag("--raw", given->raw);
  command->add_flag("--overwrite", given->overwrite);
  command->add_flag("-q,--quiet", given->quiet);
  // Runs after parsing. After a refusal it returns with exitCode already set; otherwise RunRender
  // gets the flag that CatchInterrupts hands out.
  command->callback([command, given, &options, &exitCode] {
    if (!TakeArguments(*command, *given, options, exitCode)) return;
    exitCode = RunRender(options, std::cout, std::cerr, CatchInterrupts());
  });
}

}  // namespace tarnivo::host
