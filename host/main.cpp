// tarnivo-host: loads a module the way a host does, shows what the host learns from it and renders
// sound files through it.
//
// Exit codes: 0 done, 1 a failure (the module could not be loaded, registered or instantiated, a
// render failed), 2 bad usage or input.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/HostServices.h"
#include "host/Instance.h"
#include "host/Module.h"
#include "host/Render.h"
#include "host/Report.h"

#ifndef TARNIVO_DEFAULT_MODULE
#define TARNIVO_DEFAULT_MODULE ""
#endif

namespace {

using namespace tarnivo::host;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr const char* kModuleFileName = "TARNIVO.aaxplugin";

const char* const kToolHelp =
    "usage: tarnivo-host COMMAND [ARGS]\n"
    "\n"
    "Loads a plug-in module the way a host does.\n"
    "\n"
    "commands:\n"
    "  describe [MODULE]   what the module's description tells the host\n"
    "  params [MODULE]     create one instance (48000 Hz, stereo) and list its host parameters\n"
    "  render IN OUT       render a sound file through one instance of the module\n"
    "  make-signal OUT     write the default test signal (a sweep, then pink noise)\n"
    "\n"
    "MODULE defaults to the TARNIVO.aaxplugin built beside this tool.\n"
    "'tarnivo-host COMMAND --help' shows the help of one command.\n";

const char* const kDescribeHelp =
    "usage: tarnivo-host describe [MODULE]\n"
    "\n"
    "Loads MODULE, registers it and prints its description: package names, maker, package version,\n"
    "and per effect its identifier, names, categories, procedures and every setup record (stem formats,\n"
    "MIDI and transport nodes, properties with their codes as text and hex), then the result code.\n";

const char* const kParamsHelp =
    "usage: tarnivo-host params [MODULE]\n"
    "\n"
    "Loads MODULE, creates one instance at 48000 Hz in stereo (2-2) and lists its host parameters:\n"
    "ID, name, default as text and number, range, unit, kind, steps and value texts, and the master\n"
    "bypass.\n";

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
    "  --format F        float (default, 32-bit, never clips), double, pcm16, pcm24 or pcm32; integer\n"
    "                    formats clip beyond full scale and report how many samples did\n"
    "  --overwrite       replace OUT when it exists\n"
    "  --quiet           no progress line and no summary\n"
    "  --module PATH     the module to load (default: the TARNIVO.aaxplugin built beside this tool)\n"
    "\n"
    "The host's idle call is made once per 20 ms of rendered audio. A progress line appears on long\n"
    "renders when the error output is a terminal; the summary gives the frames, the latency the\n"
    "plug-in reported, the peak output level and the speed as a multiple of real time.\n"
    "Exit codes: 0 done, 1 failure, 2 bad usage or input.\n";

const char* const kMakeSignalHelp =
    "usage: tarnivo-host make-signal OUT [options]\n"
    "\n"
    "Writes the default test signal: a logarithmic sine sweep from 20 Hz to 20 kHz over the first 60 %\n"
    "at -12 dBFS, then pink noise peaking at -12 dBFS (different in each channel), each with 5 ms fades.\n"
    "The same options give the same file on every machine.\n"
    "\n"
    "options:\n"
    "  --seconds S    length, more than 0 and at most 3600 (default 4)\n"
    "  --rate R       sample rate, 8000 to 384000 Hz (default 48000)\n"
    "  --channels C   1 or 2 (default 2)\n"
    "  --format F     as for render (default float)\n"
    "  --overwrite    replace OUT when it exists\n";

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) { gInterrupted = 1; }

bool FileExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

std::string DefaultModulePath() {
  const std::string built = TARNIVO_DEFAULT_MODULE;
  if (FileExists(built)) return built;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::string dir(self);
    const size_t slash = dir.rfind('/');
    if (slash != std::string::npos) return dir.substr(0, slash + 1) + kModuleFileName;
  }
  return built.empty() ? kModuleFileName : built;
}

int Usage(const std::string& message) {
  std::cerr << "tarnivo-host: " << message << "\n" << "Try 'tarnivo-host --help'.\n";
  return kExitUsage;
}

bool IsHelp(const std::string& arg) { return arg == "-h" || arg == "--help"; }

// The command's arguments: help, or at most one MODULE. False after a usage error.
bool ParseModuleArgs(const std::string& command, const std::vector<std::string>& args, bool* help,
                     std::string* module, int* exitCode) {
  *help = false;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && IsHelp(arg)) {
      *help = true;
      return true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      *exitCode = Usage(command + ": unknown option '" + arg + "'");
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() > 1) {
    *exitCode = Usage(command + ": expects at most one MODULE, got " + std::to_string(positional.size()) +
                      " arguments");
    return false;
  }
  *module = positional.empty() ? DefaultModulePath() : positional[0];
  return true;
}

std::unique_ptr<Module> LoadOrReport(const std::string& path, HostServices& services) {
  LoadStatus status;
  std::unique_ptr<Module> module = Module::Load(path, services, &status);
  if (!module) {
    std::cerr << "tarnivo-host: " << status.message << "\n";
    PrintAssertionReports(std::cerr, services);
  }
  return module;
}

int Describe(const std::vector<std::string>& args) {
  bool help = false;
  std::string path;
  int exitCode = 0;
  if (!ParseModuleArgs("describe", args, &help, &path, &exitCode)) return exitCode;
  if (help) {
    std::cout << kDescribeHelp;
    return 0;
  }
  HostServices services;
  std::unique_ptr<Module> module = LoadOrReport(path, services);
  if (!module) return kExitFailure;
  PrintDescription(std::cout, *module);
  PrintAssertionReports(std::cout, services);
  return 0;
}

int Params(const std::vector<std::string>& args) {
  bool help = false;
  std::string path;
  int exitCode = 0;
  if (!ParseModuleArgs("params", args, &help, &path, &exitCode)) return exitCode;
  if (help) {
    std::cout << kParamsHelp;
    return 0;
  }
  HostServices services;
  std::unique_ptr<Module> module = LoadOrReport(path, services);
  if (!module) return kExitFailure;

  InstanceConfig config;  // 48000 Hz, stereo
  std::string error;
  std::unique_ptr<Instance> instance = Instance::Create(*module, config, &error);
  if (!instance) {
    std::cerr << "tarnivo-host: '" << path << "': " << error << "\n";
    return kExitFailure;
  }
  std::vector<HostParameter> parameters;
  const AAX_Result listed = instance->ListParameters(&parameters);
  if (listed != AAX_SUCCESS) {
    std::cerr << "tarnivo-host: '" << path << "': reading the host parameters failed with code " << listed << "\n";
    return kExitFailure;
  }
  std::cout << "module: " << module->Path() << "\n";
  PrintParameters(std::cout, *instance, parameters);
  PrintAssertionReports(std::cout, services);
  return 0;
}

// "--name VALUE" or "--name=VALUE": true when args[*i] is the option, with its value taken.
bool TakeValue(const std::vector<std::string>& args, size_t* i, const std::string& name, std::string* value,
               bool* missing) {
  const std::string& arg = args[*i];
  *missing = false;
  if (arg == name) {
    if (*i + 1 >= args.size()) {
      *missing = true;
      return true;
    }
    *value = args[++*i];
    return true;
  }
  if (arg.rfind(name + "=", 0) == 0) {
    *value = arg.substr(name.size() + 1);
    return true;
  }
  return false;
}

bool ParseWhole(const std::string& text, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *value = v;
  return true;
}

bool ParseNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

int Render(const std::vector<std::string>& args) {
  const std::string command = "render";
  RenderOptions options;
  options.modulePath = DefaultModulePath();
  bool quiet = false;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    bool missing = false;
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (IsHelp(arg)) {
      std::cout << kRenderHelp;
      return 0;
    } else if (arg == "--raw") {
      options.raw = true;
    } else if (arg == "--overwrite") {
      options.overwrite = true;
    } else if (arg == "--quiet" || arg == "-q") {
      quiet = true;
    } else if (TakeValue(args, &i, "--set", &value, &missing)) {
      if (missing) return Usage(command + ": --set needs NAME=VALUE");
      options.settings.push_back(value);
    } else if (TakeValue(args, &i, "--block", &value, &missing)) {
      long long n = 0;
      if (missing || !ParseWhole(value, &n) || n < 1 || n > kMaxRenderBlock)
        return Usage(command + ": --block takes 1 to " + std::to_string(kMaxRenderBlock) + " frames");
      options.blockSize = static_cast<int32_t>(n);
    } else if (TakeValue(args, &i, "--format", &value, &missing)) {
      if (missing || !ParseSampleFormat(value, &options.format))
        return Usage(command + ": --format takes float, double, pcm16, pcm24 or pcm32");
    } else if (TakeValue(args, &i, "--module", &value, &missing)) {
      if (missing || value.empty()) return Usage(command + ": --module needs a PATH");
      options.modulePath = value;
    } else {
      return Usage(command + ": unknown option '" + arg + "'");
    }
  }
  if (positional.size() != 2)
    return Usage(command + ": expects IN and OUT, got " + std::to_string(positional.size()) + " arguments");
  options.input = positional[0];
  options.output = positional[1];
  options.summary = !quiet;
  options.progress = !quiet && isatty(STDERR_FILENO);

  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  return RunRender(options, std::cout, std::cerr, &gInterrupted);
}

int MakeSignal(const std::vector<std::string>& args) {
  const std::string command = "make-signal";
  SignalOptions options;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    bool missing = false;
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (IsHelp(arg)) {
      std::cout << kMakeSignalHelp;
      return 0;
    } else if (arg == "--overwrite") {
      options.overwrite = true;
    } else if (TakeValue(args, &i, "--seconds", &value, &missing)) {
      if (missing || !ParseNumber(value, &options.seconds) || !(options.seconds > 0.0) || options.seconds > 3600.0)
        return Usage(command + ": --seconds takes more than 0 and at most 3600");
    } else if (TakeValue(args, &i, "--rate", &value, &missing)) {
      long long n = 0;
      if (missing || !ParseWhole(value, &n) || n < 8000 || n > 384000)
        return Usage(command + ": --rate takes 8000 to 384000 Hz");
      options.sampleRate = static_cast<int32_t>(n);
    } else if (TakeValue(args, &i, "--channels", &value, &missing)) {
      long long n = 0;
      if (missing || !ParseWhole(value, &n) || (n != 1 && n != 2)) return Usage(command + ": --channels takes 1 or 2");
      options.channels = static_cast<int32_t>(n);
    } else if (TakeValue(args, &i, "--format", &value, &missing)) {
      if (missing || !ParseSampleFormat(value, &options.format))
        return Usage(command + ": --format takes float, double, pcm16, pcm24 or pcm32");
    } else {
      return Usage(command + ": unknown option '" + arg + "'");
    }
  }
  if (positional.size() != 1)
    return Usage(command + ": expects OUT, got " + std::to_string(positional.size()) + " arguments");
  options.output = positional[0];
  return RunMakeSignal(options, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kToolHelp;
    return kExitUsage;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (IsHelp(command)) {
    std::cout << kToolHelp;
    return 0;
  }
  if (command == "describe") return Describe(args);
  if (command == "params") return Params(args);
  if (command == "render") return Render(args);
  if (command == "make-signal") return MakeSignal(args);
  if (!command.empty() && command[0] == '-') return Usage("unknown option '" + command + "'");
  return Usage("unknown command '" + command + "'");
}
