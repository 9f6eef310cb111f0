// The exit codes of tarnivo-host, which every command and the render steps return.
#pragma once

namespace tarnivo::host {

constexpr int kExitDone = 0;
constexpr int kExitFailure = 1;  // the module, the plug-in, a write or a signal stopped the work
constexpr int kExitUsage = 2;    // bad usage or input

}  // namespace tarnivo::host
