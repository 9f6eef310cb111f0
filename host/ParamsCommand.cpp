// tarnivo-host params [MODULE]
#include <iostream>
#include <memory>

#include "host/Commands.h"
#include "host/Format.h"
#include "host/Instance.h"
#include "host/Paths.h"
#include "host/Report.h"

namespace tarnivo::host {

namespace {

const char* const kParamsHelp =
    "usage: tarnivo-host params [MODULE]\n"
    "\n"
    "Loads MODULE, creates one instance at 48000 Hz in stereo (2-2) and lists its host parameters:\n"
    "ID, name, default as text and number, range, unit, kind, steps and value texts, and the master\n"
    "bypass.\n";

// Locals are destroyed in reverse order, so the instance goes before the module and the services
// go last, which keeps the services alive for the whole life of the module.
int ListParams(const std::string& path) {
  HostServices services;
  std::unique_ptr<Module> module;
  std::unique_ptr<Instance> instance =
      LoadInstance("params", path, InstanceConfig{} /* 48000 Hz, stereo */, true, services, &module, std::cerr);
  // LoadInstance is given std::cerr to write to, so nothing more is printed here when it fails.
  if (!instance) return kExitFailure;
  std::vector<HostParameter> parameters;
  const AAX_Result listed = instance->ListParameters(&parameters);
  if (listed != AAX_SUCCESS) {
    std::cerr << "tarnivo-host: params: " << Quoted(path) << ": reading the host parameters failed with code "
              << ResultText(listed) << "\n";
    return kExitFailure;
  }
  std::cout << "module: " << module->Path() << "\n";
  PrintParameters(std::cout, *instance, parameters);
  PrintAssertionReports(std::cout, services);
  return kExitDone;
}

}  // namespace

void AddParamsCommand(CLI::App& app, int& exitCode) {
  CLI::App* command = AddCommand(app, "params", "params [MODULE]",
                                 "create one instance (48000 Hz, stereo) and list its host parameters", kParamsHelp);
  // The vector is shared with the callback, which runs after this function has returned; a local
  // vector would be gone by then.
  auto modules = std::make_shared<std::vector<std::string>>();
  command->add_option("MODULE", *modules);
  // exitCode is captured by reference, so the caller's int must outlive command-line parsing.
  command->callback([command, modules, &exitCode] {
    std::string path;
    if (!TakeModuleArgument(*command, *modules, &path, exitCode)) return;
    exitCode = ListParams(path);
  });
}

}  // namespace tarnivo::host
