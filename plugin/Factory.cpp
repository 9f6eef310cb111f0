#include "platform/framework/PluginPlatform.h"
#include "plugin/TARNIVO.h"

IPlugAAX* CreatePlugin(const InstanceInfo& info) {
  // Made on the first call, once, even when two threads make that call together; a failed attempt
  // leaves it uncreated for the next caller. Deleted when the module unloads.
  static CRITICAL_SECTION creationLock = [] {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    try {
      RegisterModuleUnloadAction([] { DeleteCriticalSection(&creationLock); });
    } catch (...) {
      DeleteCriticalSection(&section);
      throw;
    }
    return section;
  }();

  // Instances are built strictly one after another. A failed construction has undone itself and had
  // its storage returned before the lock is left.
  EnterCriticalSection(&creationLock);
  TARNIVO* plugin = nullptr;
  try {
    plugin = new TARNIVO(info);
  } catch (...) {
    LeaveCriticalSection(&creationLock);
    throw;
  }
  LeaveCriticalSection(&creationLock);
  return plugin;
}
