/*
 * Keeps the module's own handle, wraps recursive mutexes as critical sections, and holds a list of
 * unload actions and the embedded resource table. Unload actions run in reverse order of
 * registration, either when the module unloads or when the static runner is destroyed. A resource
 * lookup succeeds only for the stored module handle.
 */
#include "platform/os/OS.h"

#include <strings.h>
#include <atomic>
#include <vector>

namespace {
std::atomic<HMODULE> gModule{nullptr};

// Function-local statics, so the mutex and the list exist however early a registration comes
// during static initialisation.
std::mutex& UnloadMutex() {
  static std::mutex m;
  return m;
}
std::vector<void (*)()>& UnloadActions() {
  static std::vector<void (*)()> actions;
  return actions;
}

std::atomic<const EmbeddedResource*> gResources{nullptr};
std::atomic<size_t> gResourceCount{0};

// Touches the action list first so that it is destroyed after the runner.
struct UnloadRunner {
  // Both statics finish construction before this object does, so they are destroyed after it and
  // are still alive when its destructor runs the actions.
  UnloadRunner() {
    UnloadMutex();
    UnloadActions();
  }
  ~UnloadRunner() { RunModuleUnloadActions(); }
} gUnloadRunner;
}  // namespace

void StoreModuleHandle(HMODULE module) { gModule.store(module, std::memory_order_release); }
HMODULE GetStoredModuleHandle() { return gModule.load(std::memory_order_acquire); }

// Recursive, so a thread that already holds the section can enter it again; every enter still
// needs its own leave.
void InitializeCriticalSection(CRITICAL_SECTION* section) { section->mutex = new std::recursive_mutex; }
void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex->lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex->unlock(); }
void DeleteCriticalSection(CRITICAL_SECTION* section) {
  delete section->mutex;
  section->mutex = nullptr;
}

void RegisterModuleUnloadAction(void (*action)()) {
  std::lock_guard<std::mutex> lock(UnloadMutex());
  UnloadActions().push_back(action);
}

void RunModuleUnloadActions() {
  // The list is taken out under the lock and run outside it, so an action may register another
  // action without deadlock. A second call finds the list empty and runs nothing.
  std::vector<void (*)()> actions;
  {
    std::lock_guard<std::mutex> lock(UnloadMutex());
    actions.swap(UnloadActions());
  }
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) (*it)();
}

void SetResourceTable(const EmbeddedResource* table, size_t count) {
  // The count is zeroed before the table changes, so a lookup that sees the new table reads either
  // 0 or the new count, never the old one.
  gResourceCount.store(0, std::memory_order_relaxed);
  gResources.store(table, std::memory_order_release);
  gResourceCount.store(count, std::memory_order_release);
}

const EmbeddedResource* FindResource(HMODULE module, const char* name, const char* type) {
  // Without the module's own handle a lookup searches the host and finds nothing.
  if (!module || module != GetStoredModuleHandle() || !name || !type) return nullptr;
  const EmbeddedResource* table = gResources.load(std::memory_order_acquire);
  const size_t count = gResourceCount.load(std::memory_order_acquire);
  // Linear search; the first entry matching both name and type without regard to case wins.
  for (size_t i = 0; table && i < count; ++i)
    if (strcasecmp(table[i].name, name) == 0 && strcasecmp(table[i].type, type) == 0) return &table[i];
  return nullptr;
}
