/*
 * Shared helpers of the tarnivo-host commands: registering a subcommand, the tool's help, usage
 * errors, argument splitting, parse-error wording, signal catching, locating the default module
 * and number parsing. SplitAtMark must run first, on the raw argv, because it fills gAfterMark,
 * which Operands and CheckNoExtras read later inside the command callbacks. AddCommand stores each
 * synopsis in the subcommand's group, and ToolHelp reads it back from there.
 */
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
#include "host/Paths.h"

#ifndef TARNIVO_DEFAULT_MODULE
// With no built-in path, DefaultModulePath looks beside the running executable.
#define TARNIVO_DEFAULT_MODULE ""
#endif

namespace tarnivo::host {

namespace {

constexpr const char* kModuleFileName = "TARNIVO.aaxplugin";
// The column where summaries start in ToolHelp.
constexpr size_t kSynopsisWidth = 20;

// Written only by OnInterrupt. It is volatile sig_atomic_t so that the main loop sees the write
// made in the handler.
volatile std::sig_atomic_t gInterrupted = 0;

// The words after "--", which the argument library would count among the options' leftovers.
std::vector<std::string> gAfterMark;

// A lone "-" is not an option word, so it is reported as an unexpected argument.
bool IsOptionWord(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// True when the command declares any positional, meaning it accepts operands at all.
bool HasOperands(const CLI::App& command) {
  return !command.get_options([](const CLI::Option* o) { return o->get_positional(); }).empty();
}

extern "C" void OnInterrupt(int) { gInterrupted = 1; }

}  // namespace

CLI::App* AddCommand(CLI::App& app, const std::string& name, const std::string& synopsis, const std::string& summary,
                     const std::string& help) {
  CLI::App* command = app.add_subcommand(name, summary);
  // Unknown words stay in remaining() instead of failing the parse, so CheckNoExtras can report
  // them in the tool's words.
  command->allow_extras();
  // Shared so that every copy of the formatter lambda points at one help string.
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
    // A 17-character synopsis is padded to 20 characters. A synopsis of 19 or more characters gets
    // two spaces added instead, so there are always at least two spaces before the summary.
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
  // With an empty command name, both the prefix and the hint refer to the tool itself.
  std::cerr << "tarnivo-host: " << (command.empty() ? "" : command + ": ") << message << "\n"
            << "Try 'tarnivo-host " << (command.empty() ? "" : command + " ") << "--help'.\n";
  return kExitUsage;
}

std::string ArgumentCount(size_t count) { return std::to_string(count) + (count == 1 ? " argument" : " arguments"); }

// Scanning starts at index 2, past the tool and the command name. Only the first "--" counts:
// later ones become operands. The index returned equals the number of argv words before the mark,
// argv[0] included.
int SplitAtMark(int argc, char** argv) {
  gAfterMark.clear();
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) != "--") continue;
    gAfterMark.assign(argv + i + 1, argv + argc);
    return i;
  }
  return argc;
}

std::vector<std::string> Operands(const std::vector<std::string>& taken) {
  std::vector<std::string> all = taken;
  all.insert(all.end(), gAfterMark.begin(), gAfterMark.end());
  return all;
}

bool CheckNoExtras(const CLI::App& command, int& exitCode) {
  // Before "--" a word with a dash is an option; after it, or without one, an operand.
  auto unexpected = [&](const std::string& word, bool option) {
    exitCode = UsageError(command.get_name(), option ? "unknown option '" + word + "'"
                                                     : "unexpected argument '" + word + "': it takes none");
    return false;
  };
  // The loop returns on its first pass, so only the first leftover word is reported.
  for (const std::string& extra : command.remaining()) return unexpected(extra, IsOptionWord(extra));
  // Words after "--" are errors only for a command that declares no operands.
  if (!HasOperands(command) && !gAfterMark.empty()) return unexpected(gAfterMark.front(), false);
  return true;
}

std::string ParseErrorText(const CLI::App& command, const std::string& what, const std::vector<std::string>& words) {
  // The option the library's message is about: the longest of the command's names it contains.
  const CLI::Option* named = nullptr;
  std::string name;
  std::vector<std::string> spellings;
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_positional()) continue;
    for (const std::string& n : option->get_lnames()) {
      // The longest matching name wins. For a command with both --save and --save-state, a message
      // naming --save-state selects --save-state.
      if (what.find("--" + n) == std::string::npos || n.size() + 2 <= name.size()) continue;
      named = option;
      name = "--" + n;
    }
  }
  if (!named) return "the command line could not be read; see the help";
  // A maximum of zero expected values marks a flag.
  if (named->get_expected_max() == 0) return name + " takes no value";
  for (const std::string& n : named->get_lnames()) spellings.push_back("--" + n);
  for (const std::string& n : named->get_snames()) spellings.push_back("-" + n);
  int given = 0;
  for (const std::string& word : words)
    for (const std::string& spelled : spellings)
      if (word == spelled || word.rfind(spelled + "=", 0) == 0) ++given;
  return given > 1 ? name + " is given more than once; give it once" : name + " needs a value";
}

const volatile std::sig_atomic_t* CatchInterrupts() {
  // Value-initialisation leaves sa_flags at zero, without SA_RESTART, so a blocking call that a
  // signal interrupts returns EINTR instead of resuming.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction current {};
    // A signal the caller already ignores, as under nohup, is left ignored.
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  return &gInterrupted;
}

std::string DefaultModulePath() {
  const std::string built = TARNIVO_DEFAULT_MODULE;
  struct stat info {};
  // The built-in path is used only when it exists now.
  if (!built.empty() && stat(built.c_str(), &info) == 0) return built;
  char self[4096];
  // Reading at most size - 1 bytes leaves room for the terminator, because readlink does not write
  // one.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::string dir(self);
    const size_t slash = dir.rfind('/');
    if (slash != std::string::npos) return dir.substr(0, slash + 1) + kModuleFileName;
  }
  return built.empty() ? kModuleFileName : built;
}

bool TakeModuleArgument(const CLI::App& command, const std::vector<std::string>& taken, std::string* path,
                        int& exitCode) {
  if (!CheckNoExtras(command, exitCode)) return false;
  const std::vector<std::string> given = Operands(taken);
  if (given.size() > 1) {
    exitCode = UsageError(command.get_name(), "expects at most one MODULE, got " + ArgumentCount(given.size()));
    return false;
  }
  *path = given.empty() ? DefaultModulePath() : given[0];
  // Only a path the user named is checked here. A missing default is left for the load to fail as
  // a failure, not as a usage error.
  return given.empty() || CheckNamedModule(command.get_name(), *path, exitCode);
}

bool CheckNamedModule(const std::string& command, const std::string& path, int& exitCode) {
  struct stat info {};
  // Only ENOENT and ENOTDIR mean "not there". Any other stat error passes through so that the load
  // reports it.
  if (stat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR)) return true;
  std::cerr << "tarnivo-host: " << command << ": cannot load module " << Quoted(path) << ": no such file\n";
  exitCode = kExitUsage;
  return false;
}

bool ParseWhole(const std::string& text, long long* value) {
  // The characters '.', 'e' and 'E' are refused, so "2.0" and "1e3" are not whole numbers.
  if (DecimalNumberLength(text) != text.size() || text.find_first_of(".eE") != std::string::npos) return false;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  // errno catches strtoll's ERANGE on overflow.
  if (errno != 0) return false;
  *value = v;
  return true;
}

bool ParseNumber(const std::string& text, double* value) {
  if (text.empty() || DecimalNumberLength(text) != text.size()) return false;
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  // Refuses a number that overflows or does not come out finite.
  if (errno != 0 || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace tarnivo::host
