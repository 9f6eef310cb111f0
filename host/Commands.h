// The commands of tarnivo-host. Each lives in its own file and adds itself to the command line with
// one call from main.cpp; its callback leaves the tool's exit code in exitCode.
//
// Exit codes: 0 done, 1 a failure, 2 bad usage or input.
#pragma once

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/ExitCodes.h"
#include "host/HostServices.h"
#include "host/Module.h"
#include "host/Render.h"

namespace tarnivo::host {

void AddDescribeCommand(CLI::App& app, int& exitCode);
void AddParamsCommand(CLI::App& app, int& exitCode);
// The options are kept by the caller so that other commands can add steps to a render (its
// beforeStart and afterRender).
void AddRenderCommand(CLI::App& app, int& exitCode, RenderOptions& options);
void AddMakeSignalCommand(CLI::App& app, int& exitCode);
void AddStateCommand(CLI::App& app, int& exitCode);
void AddEditorCommand(CLI::App& app, int& exitCode);
// --state FILE and --save-state FILE on the render command added before, through its steps.
void AddRenderStateOptions(CLI::App& app, RenderOptions& options);

// ---- state files for the commands that keep a session (StateCommand.cpp) ----

class Instance;
class StateRecord;
// False with a message when a state cannot be saved at path: a directory, a directory that does not
// exist, or a file that exists without overwrite.
bool CheckStateOutput(const std::string& path, bool overwrite, std::string* error);
// [main thread] Reads the state file given to --state or the state command: kExitDone,
// kExitUsage with a message for a file that is no state, kExitFailure when a signal cut the read
// short. Signals are caught from here on (CatchInterrupts), so that one ends a blocked open.
int ReadStateOption(const std::string& path, StateRecord* record, int64_t* trailing, std::string* error);
// [main thread] Hands a state read from path to the instance: kExitDone, else an exit code with
// the plug-in's refusal (kExitUsage for another plug-in's chunk). A damaged state the plug-in takes
// restores what it can; what it does not restore as saved goes to warnings, in the words of the
// state command.
int RestoreState(Instance& instance, const std::string& path, const StateRecord& record,
                 std::vector<std::string>* warnings, std::string* error);
// [main thread] Saves the instance's state into path, complete or not at all.
bool SaveState(const Instance& instance, const std::string& path, bool overwrite, std::string* error);

// ---- helpers for the commands ----

// A subcommand whose --help prints help as written, and which the tool's own help lists as
// "  synopsis   summary". Unknown options are left for CheckNoExtras to report in our words.
CLI::App* AddCommand(CLI::App& app, const std::string& name, const std::string& synopsis, const std::string& summary,
                     const std::string& help);

// The tool's own help: the commands with their synopses, in the order they were added.
std::string ToolHelp(const CLI::App& app);

// "tarnivo-host: COMMAND: message" and the hint to the command's own --help on err; returns kExitUsage.
int UsageError(const std::string& command, const std::string& message);
// "1 argument", "2 arguments".
std::string ArgumentCount(size_t count);

// "--" ends the options: the words after it are kept as operands of the command, and the number of
// words before it, which are what the argument library parses, is returned.
int SplitAtMark(int argc, char** argv);
// The operands the argument library took, then those after "--".
std::vector<std::string> Operands(const std::vector<std::string>& taken);

// True when the command line held nothing the command does not know; otherwise reports the first
// unknown option or unexpected argument and sets exitCode.
bool CheckNoExtras(const CLI::App& command, int& exitCode);

// A refusal of the argument library (what) in our words: an option without its value, given twice,
// or a flag given one. words are the command line.
std::string ParseErrorText(const CLI::App& command, const std::string& what, const std::vector<std::string>& words);

// A module the user named that is not there is bad input like any missing file: false after saying
// so, with exitCode kExitUsage. (The default module missing is a broken build, a failure.)
bool CheckNamedModule(const std::string& command, const std::string& path, int& exitCode);

// [main thread] From here on SIGINT, SIGTERM, SIGHUP and SIGQUIT set the flag returned, so that a
// command stops between blocks and removes what it started; a signal the caller ignores (nohup)
// stays ignored.
const volatile std::sig_atomic_t* CatchInterrupts();

// The TARNIVO.aaxplugin built beside this tool.
std::string DefaultModulePath();

// The optional MODULE of describe and params: the default, or the one path given. False after a
// usage error, with exitCode set.
bool TakeModuleArgument(const CLI::App& command, const std::vector<std::string>& given, std::string* path,
                        int& exitCode);

// Whole numbers and finite numbers as the commands take them: the whole text, a decimal number
// as DecimalNumberLength reads them (digits alone for a whole one), nothing else.
bool ParseWhole(const std::string& text, long long* value);
bool ParseNumber(const std::string& text, double* value);

}  // namespace tarnivo::host
