// tarnivo-host make-signal OUT [options]
#include <iostream>
#include <memory>

#include "host/Commands.h"
#include "host/Signal.h"

namespace tarnivo::host {

namespace {

// Printed as the command's help text.
const char* const kMakeSignalHelp =
    "usage: tarnivo-host make-signal OUT [options]\n"
    "\n"
    "Writes the default test signal: a logarithmic sine sweep from 20 Hz to 20 kHz over the first 60 %\n"
    "at -12 dBFS, then pink noise peaking at -12 dBFS (different in each channel), each with 5 ms fades.\n"
    "The same options give the same file on every machine.\n"
    "\n"
    "options:\n"
    "  --seconds S    length, at least one frame and at most 3600 (default 4)\n"
    "  --rate R       sample rate, 8000 to 384000 Hz (default 48000)\n"
    "  --channels C   1 or 2 (default 2)\n"
    "  --format F     as for render (default float)\n"
    "  --overwrite    replace OUT when it exists\n";

// Holds the raw option texts as CLI11 stores them. Numbers stay strings, so TakeArguments can
// parse them and give its own usage messages.
struct SignalArguments {
  std::vector<std::string> files;
  std::string seconds;
  std::string rate;
  std::string channels;
  std::string format;
  bool overwrite = false;
};

// Options that were not given keep the defaults already in options. Each failed check returns
// false through usage, which stores the code from UsageError in exitCode.
bool TakeArguments(const CLI::App& command, const SignalArguments& given, SignalOptions& options, int& exitCode) {
  const std::string name = command.get_name();
  auto usage = [&](const std::string& message) {
    exitCode = UsageError(name, message);
    return false;
  };
  if (!CheckNoExtras(command, exitCode)) return false;
  // !(seconds > 0.0) also rejects NaN, because NaN compares false to everything.
  if (command.count("--seconds") > 0 &&
      (!ParseNumber(given.seconds, &options.seconds) || !(options.seconds > 0.0) || options.seconds > 3600.0))
    return usage("--seconds takes at least one frame and at most 3600, as a decimal number");
  // The whole-number options share n, and each one overwrites it before use.
  long long n = 0;
  if (command.count("--rate") > 0) {
    if (!ParseWhole(given.rate, &n) || n < 8000 || n > 384000)
      return usage("--rate takes 8000 to 384000 Hz, as a decimal whole number");
    options.sampleRate = static_cast<int32_t>(n);
  }
  if (command.count("--channels") > 0) {
    if (!ParseWhole(given.channels, &n) || (n != 1 && n != 2)) return usage("--channels takes 1 or 2");
    options.channels = static_cast<int32_t>(n);
  }
  // formatGiven is kept separately, so an explicit --format float can be told apart from the
  // default.
  options.formatGiven = command.count("--format") > 0;
  if (options.formatGiven && !ParseSampleFormat(given.format, &options.format))
    return usage("--format takes float, double, pcm16, pcm24 or pcm32");
  const std::vector<std::string> files = Operands(given.files);
  // Exactly one operand is accepted; none, or two, gives the usage message with the count.
  if (files.size() != 1) return usage("expects OUT, got " + ArgumentCount(files.size()));
  options.output = files[0];
  options.overwrite = given.overwrite;
  return true;
}

}  // namespace

void AddMakeSignalCommand(CLI::App& app, int& exitCode) {
  CLI::App* command = AddCommand(app, "make-signal", "make-signal OUT",
                                 "write the default test signal (a sweep, then pink noise)", kMakeSignalHelp);
  // Shared by the option bindings and the callback, so the parsed values stay alive after this
  // function returns.
  auto given = std::make_shared<SignalArguments>();
  command->add_option("OUT", given->files);
  command->add_option("--seconds", given->seconds);
  command->add_option("--rate", given->rate);
  command->add_option("--channels", given->channels);
  command->add_option("--format", given->format);
  command->add_flag("--overwrite", given->overwrite);
  // The callback runs after parsing. exitCode is captured by reference and must outlive that
  // parsing.
  command->callback([command, given, &exitCode] {
    SignalOptions options;
    if (!TakeArguments(*command, *given, options, exitCode)) return;
    exitCode = RunMakeSignal(options, std::cout, std::cerr, CatchInterrupts());
  });
}

}  // namespace tarnivo::host
