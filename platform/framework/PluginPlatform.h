// What a plug-in uses of the layers beneath the framework: the host SDK's codes and result types,
// its module's handle, critical sections and unload actions. A plug-in includes this rather than
// those layers, which it never reaches but through the framework.
#pragma once

#include "platform/aax/AAX.h"
#include "platform/os/OS.h"
