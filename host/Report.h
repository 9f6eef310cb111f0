// What the tool prints: the description as the host learnt it, and an instance's parameters.
#pragma once

#include <ostream>
#include <vector>

#include "host/HostServices.h"
#include "host/Instance.h"
#include "host/Module.h"

namespace tarnivo::host {

void PrintDescription(std::ostream& out, const Module& module);
void PrintParameters(std::ostream& out, const Instance& instance, const std::vector<HostParameter>& parameters);
// The failed checks the module reported to the host, if any.
void PrintAssertionReports(std::ostream& out, const HostServices& services);

}  // namespace tarnivo::host
