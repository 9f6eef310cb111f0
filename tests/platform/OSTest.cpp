// The operating-system services: critical sections, unload actions, module handle and resources.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/os/OS.h"

namespace {

TEST(CriticalSection, ExcludesOtherThreadsAndMayBeReentered) {
  // Initialising gives the section its mutex and deleting it nulls that pointer again, which the
  // checks on either side confirm.
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  ASSERT_NE(section.mutex, nullptr);
  long counter = 0;  // deliberately plain: only the section guards it
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&section);
        EnterCriticalSection(&section);  // the owner may enter again
        ++counter;
        LeaveCriticalSection(&section);
        LeaveCriticalSection(&section);
      }
    });
  for (std::thread& t : threads) t.join();
  // 4 threads times 10000 increments reach 40000 only if the nested enter and leave pairs really
  // exclude the other threads.
  EXPECT_EQ(counter, 40000);
  DeleteCriticalSection(&section);
  EXPECT_EQ(section.mutex, nullptr);
}

// The unload actions are plain functions with no context, so they report through this global,
// which the test points at its own vector.
std::vector<int>* gRan = nullptr;
void First() { gRan->push_back(1); }
void Second() { gRan->push_back(2); }
void Third() { gRan->push_back(3); }

// Registered first, second, third, the actions run third, second, first. A second run finds the
// list empty.
TEST(ModuleUnload, RunsActionsNewestFirstAndOnlyOnce) {
  std::vector<int> ran;
  gRan = &ran;
  RegisterModuleUnloadAction(&First);
  RegisterModuleUnloadAction(&Second);
  RegisterModuleUnloadAction(&Third);
  RunModuleUnloadActions();
  EXPECT_EQ(ran, (std::vector<int>{3, 2, 1}));
  RunModuleUnloadActions();
  EXPECT_EQ(ran.size(), 3u) << "actions are forgotten once run";
}

TEST(Resources, FoundByNameAndTypeWithTheModulesOwnHandle) {
  static const uint8_t png[] = {0x89, 'P', 'N', 'G'};
  static const uint8_t font[] = {0, 1, 0, 0};
  static const EmbeddedResource table[] = {
      {"BG@2X.PNG", "PNG", png, sizeof png},
      {"Roboto-Regular.ttf", "TTF", font, sizeof font},
  };
  static int self = 0, stranger = 0;
  // The stored handle is just the address of a local static. Lookups are matched against that
  // exact pointer.
  HMODULE module = &self;
  StoreModuleHandle(module);
  ASSERT_EQ(GetStoredModuleHandle(), module);
  SetResourceTable(table, 2);

  // Names and types match without regard to case. A wrong type, an unknown name, a null name or
  // type, and any handle other than the stored one (null included) all find nothing.
  struct Case {
    HMODULE module;
    const char* name;
    const char* type;
    const EmbeddedResource* expected;
  } const cases[] = {
      {module, "BG@2X.PNG", "PNG", &table[0]},
      {module, "bg@2x.png", "png", &table[0]},
      {module, "ROBOTO-REGULAR.TTF", "TTF", &table[1]},
      {module, "BG@2X.PNG", "TTF", nullptr},
      {module, "KNOB.png", "PNG", nullptr},
      {module, nullptr, "PNG", nullptr},
      {module, "BG@2X.PNG", nullptr, nullptr},
      {nullptr, "BG@2X.PNG", "PNG", nullptr},  // the host's own resources, not ours
      {&stranger, "BG@2X.PNG", "PNG", nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindResource(c.module, c.name, c.type), c.expected)
        << (c.name ? c.name : "(null)") << " " << (c.type ? c.type : "(null)");
  // Clearing the table makes every later lookup fail.
  SetResourceTable(nullptr, 0);
  EXPECT_EQ(FindResource(module, "BG@2X.PNG", "PNG"), nullptr);
}

}  // namespace
