// Creating and destroying instances: one lock made once, strictly serial construction, nothing left
// behind when memory runs out part-way, and the same whole object gone whichever base deletes it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "platform/os/OS.h"
#include "plugin/TARNIVO.h"
#include "tests/support/AllocationTrap.h"

// ---- the lock's creation, counted on its way to the real one ----------------------------------

std::atomic<int> gLocksCreated{0};
extern "C" void __real__Z25InitializeCriticalSectionP16CRITICAL_SECTION(CRITICAL_SECTION* section);
extern "C" void __wrap__Z25InitializeCriticalSectionP16CRITICAL_SECTION(CRITICAL_SECTION* section) {
  gLocksCreated.fetch_add(1);
  __real__Z25InitializeCriticalSectionP16CRITICAL_SECTION(section);
}

namespace {

namespace alloc = tarnivo::test::alloc;

TARNIVO* AsPlugin(IACFUnknown* object) {
  auto* effect = static_cast<AAX_IEffectParameters*>(static_cast<AAX_IACFEffectParameters_V4*>(object));
  return static_cast<TARNIVO*>(static_cast<AAX_CIPlugParameters*>(static_cast<AAX_CEffectParameters*>(effect)));
}

void ReleaseHostObject(IACFUnknown* object) {
  object->AddRef();
  object->Release();
}

// Creates an instance on another thread; false when that thread is still waiting after five seconds.
bool CreatesFromAnotherThread(IACFUnknown** out) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    *out = NewPluginForHost();
    done.store(true);
  });
  for (int i = 0; i < 5000 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!done.load()) {
    t.detach();
    return false;
  }
  t.join();
  return true;
}

bool IsCompleteDefaultInstance(const TARNIVO& p) {
  if (p.NParams() != kNumParams) return false;
  for (int32_t i = 0; i < kNumParams; ++i)
    if (p.GetParam(i)->name.Empty() || p.GetParam(i)->Value() != p.GetParam(i)->defaultValue) return false;
  return p.lowFreqHz.Load() == 35 && p.latencySamples.Load() == 32 && p.GetMakeGraphicsFunc() && p.GetLayoutFunc();
}

TEST(Factory, TwoThreadsAskingForTheFirstInstanceMakeOneLockAndTwoInstances) {
  ASSERT_EQ(gLocksCreated.load(), 0);
  IACFUnknown* objects[2] = {};
  std::latch start(2);
  std::thread threads[2];
  for (int i = 0; i < 2; ++i)
    threads[i] = std::thread([&, i] {
      start.arrive_and_wait();
      objects[i] = NewPluginForHost();
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(gLocksCreated.load(), 1);
  ASSERT_NE(objects[0], nullptr);
  ASSERT_NE(objects[1], nullptr);
  ASSERT_NE(objects[0], objects[1]);
  TARNIVO& a = *AsPlugin(objects[0]);
  TARNIVO& b = *AsPlugin(objects[1]);
  EXPECT_TRUE(IsCompleteDefaultInstance(a));
  EXPECT_TRUE(IsCompleteDefaultInstance(b));
  a.GetParam(kParamLowGain)->SetValue(6.0);
  a.HandleParamChange(kParamLowGain);
  EXPECT_EQ(a.lowGainDb.Load(), 6.0);
  EXPECT_EQ(b.lowGainDb.Load(), 0.0);
  EXPECT_EQ(b.GetParam(kParamLowGain)->Value(), 0.0);
  ReleaseHostObject(objects[0]);
  ReleaseHostObject(objects[1]);
  EXPECT_EQ(gLocksCreated.load(), 1);
}

TEST(Factory, ASecondConstructionWaitsForTheFirst) {
  // With the lock made beforehand, every allocation of a creation happens inside the lock.
  IACFUnknown* warmUp = NewPluginForHost();
  ASSERT_NE(warmUp, nullptr);
  ReleaseHostObject(warmUp);
  IACFUnknown* first = nullptr;
  IACFUnknown* second = nullptr;
  // The first thread stops inside its construction, holding the lock.
  std::thread a([&] {
    alloc::Arm(alloc::Mode::kHoldAt, 5);
    first = NewPluginForHost();
    alloc::Disarm();
  });
  while (!alloc::Holding()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const long countedBefore = alloc::CountedOnAllThreads();
  std::thread b([&] {
    alloc::Arm(alloc::Mode::kCount, 0);
    second = NewPluginForHost();
    alloc::Disarm();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(alloc::CountedOnAllThreads(), countedBefore) << "the second construction began while the first was running";
  alloc::Resume();
  a.join();
  b.join();
  EXPECT_GT(alloc::CountedOnAllThreads(), countedBefore);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ReleaseHostObject(first);
  ReleaseHostObject(second);
}

TEST(Factory, RunningOutOfMemoryAnywhereLeavesNothingBehind) {
  // Made once beforehand, so that the lock's own storage does not count below.
  IACFUnknown* warmUp = NewPluginForHost();
  ASSERT_NE(warmUp, nullptr);
  ReleaseHostObject(warmUp);

  long failures = 0;
  for (long n = 1; n < 100000; ++n) {
    const long liveBefore = alloc::Live();
    const int32_t objectsBefore = CACFUnknown::LiveObjectCount();
    alloc::Arm(alloc::Mode::kFailAt, n);
    IACFUnknown* object = NewPluginForHost();
    const long calls = alloc::Calls();
    alloc::Disarm();
    if (object) {
      // Fewer allocations than n: the construction ran to its end.
      EXPECT_LT(calls, n);
      ReleaseHostObject(object);
      EXPECT_EQ(alloc::Live(), liveBefore);
      break;
    }
    ++failures;
    ASSERT_EQ(alloc::Live(), liveBefore) << "storage left behind after failing allocation " << n;
    ASSERT_EQ(CACFUnknown::LiveObjectCount(), objectsBefore) << n;
    // The lock is free: another thread gets a complete instance.
    IACFUnknown* later = nullptr;
    ASSERT_TRUE(CreatesFromAnotherThread(&later)) << "the lock stayed held after failing allocation " << n;
    ASSERT_NE(later, nullptr);
    ReleaseHostObject(later);
  }
  // The object itself, the base's parameter objects and shapes, value texts, buffers: many points.
  EXPECT_GT(failures, 40);
  RecordProperty("failurePoints", static_cast<int>(failures));
}

TEST(Factory, AFailedFirstLockIsMadeAgainByTheNextCaller) {
  // The lock lives for the process: only a process that has made none yet can see the first one fail.
  if (gLocksCreated.load() != 0) GTEST_SKIP() << "needs a process of its own (ctest runs each case alone)";
  alloc::Arm(alloc::Mode::kFailAt, 1);
  EXPECT_EQ(NewPluginForHost(), nullptr);
  alloc::Disarm();
  EXPECT_EQ(gLocksCreated.load(), 1);
  IACFUnknown* object = NewPluginForHost();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(gLocksCreated.load(), 2);
  ReleaseHostObject(object);
  ASSERT_NE(object = NewPluginForHost(), nullptr);
  EXPECT_EQ(gLocksCreated.load(), 2);
  ReleaseHostObject(object);
}

TEST(Factory, EveryBaseDeletesTheSameWholeObject) {
  enum class Release { kWhole, kProcessor, kRefCount, kHostRelease };
  delete CreatePlugin(InstanceInfo{});  // makes the lock, whose storage stays
  for (Release release : {Release::kWhole, Release::kProcessor, Release::kRefCount, Release::kHostRelease}) {
    const long liveBefore = alloc::Live();
    const int32_t objectsBefore = CACFUnknown::LiveObjectCount();
    IPlugAAX* plugin = CreatePlugin(InstanceInfo{});
    EXPECT_EQ(CACFUnknown::LiveObjectCount(), objectsBefore + 1);
    switch (release) {
      case Release::kWhole: delete static_cast<TARNIVO*>(plugin); break;
      case Release::kProcessor: delete static_cast<IPlugProcessor*>(plugin); break;
      case Release::kRefCount: delete static_cast<CACFUnknown*>(plugin); break;
      case Release::kHostRelease: ReleaseHostObject(static_cast<AAX_IACFEffectParameters_V4*>(plugin)); break;
    }
    EXPECT_EQ(CACFUnknown::LiveObjectCount(), objectsBefore) << static_cast<int>(release);
    EXPECT_EQ(alloc::Live(), liveBefore) << static_cast<int>(release);
  }
}

TEST(Factory, TheHostsReferencesKeepTheInstance) {
  const int32_t objectsBefore = CACFUnknown::LiveObjectCount();
  IACFUnknown* object = NewPluginForHost();
  ASSERT_NE(object, nullptr);
  void* v4 = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IAAXEffectParametersV4, &v4), ACF_OK);
  EXPECT_EQ(v4, static_cast<void*>(static_cast<AAX_IACFEffectParameters_V4*>(object)));
  object->AddRef();
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), objectsBefore + 1);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), objectsBefore);
}

}  // namespace
