// tarnivo-host: loads a module the way a host does and shows what the host learns from it.
//
// Exit codes: 0 done, 1 the module could not be loaded, registered or instantiated, 2 bad usage.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/HostServices.h"
#include "host/Instance.h"
#include "host/Module.h"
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
  if (!command.empty() && command[0] == '-') return Usage("unknown option '" + command + "'");
  return Usage("unknown command '" + command + "'");
}
