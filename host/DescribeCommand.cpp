// tarnivo-host describe [MODULE]
#include <iostream>
#include <memory>

#include "host/Commands.h"
#include "host/Report.h"

namespace tarnivo::host {

namespace {

// Printed as written by --help, through AddCommand's formatter.
const char* const kDescribeHelp =
    "usage: tarnivo-host describe [MODULE]\n"
    "\n"
    "Loads MODULE, registers it and prints its description: package names, maker, package version,\n"
    "and per effect its identifier, names, categories, procedures and every setup record (stem formats,\n"
    "MIDI and transport nodes, properties with their codes as text and hex), then the result code.\n";

}  // namespace

void AddDescribeCommand(CLI::App& app, int& exitCode) {
  CLI::App* command =
      AddCommand(app, "describe", "describe [MODULE]", "what the module's description tells the host", kDescribeHelp);
  // Shared so that the vector the MODULE option fills outlives this function and stays reachable
  // from the callback.
  auto modules = std::make_shared<std::vector<std::string>>();
  command->add_option("MODULE", *modules);
  // exitCode is captured by reference, so the caller's int must outlive the parse.
  command->callback([command, modules, &exitCode] {
    std::string path;
    // TakeModuleArgument has already set exitCode when it returns false.
    if (!TakeModuleArgument(*command, *modules, &path, exitCode)) return;
    HostServices services;
    // Errors while loading go to standard error. A null module ends the command with kExitFailure.
    std::unique_ptr<Module> module = LoadModule("describe", path, services, std::cerr);
    if (!module) {
      exitCode = kExitFailure;
      return;
    }
    PrintDescription(std::cout, *module);
    // The assertion reports collected by the host services follow the description.
    PrintAssertionReports(std::cout, services);
    exitCode = kExitDone;
  });
}

}  // namespace tarnivo::host
