// The few operating-system services the module uses: its own handle, critical sections, actions
// to run when the module unloads, and the resources embedded into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

using HMODULE = void*;

// Written by the module entry before any host call; read by the editor to find resources.
void StoreModuleHandle(HMODULE module);
HMODULE GetStoredModuleHandle();

struct CRITICAL_SECTION {
  std::recursive_mutex* mutex = nullptr;
};
// Throws std::bad_alloc when the section cannot be created; the section then stays uncreated.
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Runs the action when the module unloads (or the process ends), newest first.
void RegisterModuleUnloadAction(void (*action)());
// Runs and forgets the registered actions now; the module's unload calls it.
void RunModuleUnloadActions();

// An embedded resource, found by name and type ("BG@2X.PNG", "PNG"); names compare without case.
struct EmbeddedResource {
  const char* name;
  const char* type;
  const uint8_t* data;
  size_t size;
};
// The module's resource table; a generated table replaces the empty default.
void SetResourceTable(const EmbeddedResource* table, size_t count);
const EmbeddedResource* FindResource(HMODULE module, const char* name, const char* type);
