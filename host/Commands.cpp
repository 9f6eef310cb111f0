#include "host/Commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "host/ParamSetting.h"

#ifndef TARNIVO_DEFAULT_MODULE
#define TARNIVO_DEFAULT_MODULE ""
#endif

namespace tarnivo::host {

namespace {

constexpr const char* kModuleFileName = "TARNIVO.aaxplugin";
constexpr size_t kSynopsisWidth = 20;

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) { gInterrupted = 1; }

}  // namespace

CLI::App* AddCommand(CLI::App& app, const std::string& name, const std::string& synopsis, const std::string& summary,
                     const std::string& help) {
  CLI::App* command = app.add_subcommand(name, summary);
  command->allow_extras();
  auto text = std::make_shared<std::string>(help);
  command->formatter_fn([text](const CLI::App*, std::string, CLI::AppFormatMode) { return *text; });
  // The synopsis rides along in the group name, which nothing else shows.
  command->group(synopsis);
  return command;
}

std::string ToolHelp(const CLI::App& app) {
  std::string text =
      "usage: tarnivo-host COMMAND [ARGS]\n"
      "\n"
      "Loads a plug-in module the way a host does.\n"
      "\n"
      "commands:\n";
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    std::string synopsis = command->get_group();
    if (synopsis.size() + 1 < kSynopsisWidth)
      synopsis.resize(kSynopsisWidth, ' ');
    else
      synopsis += "  ";
    text += "  " + synopsis + command->get_description() + "\n";
  }
  text +=
      "\n"
      "MODULE defaults to the TARNIVO.aaxplugin built beside this tool.\n"
      "'tarnivo-host COMMAND --help' shows the help of one command.\n";
  return text;
}

int UsageError(const std::string& command, const std::string& message) {
  std::cerr << "tarnivo-host: " << (command.empty() ? "" : command + ": ") << message << "\n"
            << "Try 'tarnivo-host --help'.\n";
  return kExitUsage;
}

bool CheckNoExtras(const CLI::App& command, int& exitCode) {
  for (const std::string& extra : command.remaining()) {
    // "--" ends the options; the library keeps the mark among what it did not use.
    if (extra == "--") continue;
    exitCode = UsageError(command.get_name(), "unknown option '" + extra + "'");
    return false;
  }
  return true;
}

const volatile std::sig_atomic_t* CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  return &gInterrupted;
}

std::string DefaultModulePath() {
  const std::string built = TARNIVO_DEFAULT_MODULE;
  struct stat info {};
  if (!built.empty() && stat(built.c_str(), &info) == 0) return built;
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

bool TakeModuleArgument(const CLI::App& command, const std::vector<std::string>& given, std::string* path,
                        int& exitCode) {
  if (!CheckNoExtras(command, exitCode)) return false;
  if (given.size() > 1) {
    exitCode = UsageError(command.get_name(),
                          "expects at most one MODULE, got " + std::to_string(given.size()) + " arguments");
    return false;
  }
  *path = given.empty() ? DefaultModulePath() : given[0];
  return true;
}

bool ParseWhole(const std::string& text, long long* value) {
  if (DecimalNumberLength(text) != text.size() || text.find_first_of(".eE") != std::string::npos) return false;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0) return false;
  *value = v;
  return true;
}

bool ParseNumber(const std::string& text, double* value) {
  if (text.empty() || DecimalNumberLength(text) != text.size()) return false;
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  if (errno != 0 || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace tarnivo::host
