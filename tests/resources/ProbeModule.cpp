// A module linked with the resources the way TARNIVO is: whether their table is registered when the
// module is loaded, though nothing in the module refers to it.
#include "platform/os/OS.h"

namespace {
int gSelf = 0;
}

extern "C" __attribute__((visibility("default"))) const EmbeddedResource* ProbeResource(const char* name,
                                                                                        const char* type) {
  StoreModuleHandle(&gSelf);
  return FindResource(&gSelf, name, type);
}
