// tarnivo-host: loads a module the way a host does, shows what the host learns from it and renders
// sound files through it.
//
// Exit codes: 0 done, 1 a failure (the module could not be loaded, registered or instantiated, a
// render failed), 2 bad usage or input.
#include <iostream>
#include <string>

#include "host/Commands.h"

using namespace tarnivo::host;

int main(int argc, char** argv) {
  CLI::App app("tarnivo-host", "tarnivo-host");
  app.formatter_fn([](const CLI::App* shown, std::string, CLI::AppFormatMode) { return ToolHelp(*shown); });
  int exitCode = kExitDone;
  RenderOptions render;

  AddDescribeCommand(app, exitCode);
  AddParamsCommand(app, exitCode);
  AddRenderCommand(app, exitCode, render);
  AddMakeSignalCommand(app, exitCode);
  AddStateCommand(app, exitCode);
  AddEditorCommand(app, exitCode);
  AddRenderStateOptions(app, render);

  // The first word picks the command; anything else there is an error in our words, not the library's.
  if (argc < 2) {
    std::cerr << ToolHelp(app);
    return kExitUsage;
  }
  const std::string first = argv[1];
  if (first == "-h" || first == "--help") {
    std::cout << ToolHelp(app);
    return kExitDone;
  }
  if (!first.empty() && first[0] == '-') return UsageError("", "unknown option '" + first + "'");
  const auto commands = app.get_subcommands([&first](const CLI::App* c) { return c->get_name() == first; });
  if (commands.empty()) return UsageError("", "unknown command '" + first + "'");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    const CLI::App* command = app.get_subcommand(first);
    std::cout << command->help();
    return kExitDone;
  } catch (const CLI::ParseError& e) {
    return UsageError(first, e.what());
  }
  return exitCode;
}
