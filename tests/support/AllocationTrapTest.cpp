// The trap itself: it sees an allocation it should, fails and holds where it is told to, and leaves
// the other threads alone.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <thread>

#include "tests/support/AllocationTrap.h"

namespace {

namespace alloc = tarnivo::test::alloc;

// Kept out of the optimiser's sight, so that the allocation is not folded away.
[[gnu::noinline]] int* Make(int v) { return new int(v); }

TEST(AllocationTrap, CountsThisThreadOnly) {
  std::atomic<bool> go{false}, done{false};
  std::thread other([&] {  // made before counting starts: making a thread allocates
    while (!go.load()) std::this_thread::yield();
    std::unique_ptr<int> theirs(Make(2));
    done.store(true);
  });
  {
    alloc::Counter counter;
    EXPECT_EQ(counter.Count(), 0);
    std::unique_ptr<int> mine(Make(1));
    go.store(true);
    while (!done.load()) std::this_thread::yield();
    EXPECT_EQ(counter.Count(), 1);
  }
  other.join();
}

TEST(AllocationTrap, FailsAtTheNthAndKeepsTheLiveCount) {
  const long live = alloc::Live();
  alloc::Arm(alloc::Mode::kFailAt, 2);
  std::unique_ptr<int> first(Make(1));
  EXPECT_THROW(Make(2), std::bad_alloc);
  alloc::Disarm();
  EXPECT_EQ(alloc::Live(), live + 1);
  first.reset();
  EXPECT_EQ(alloc::Live(), live);
}

TEST(AllocationTrap, HoldsTheNthUntilResumed) {
  std::thread t([] {
    alloc::Arm(alloc::Mode::kHoldAt, 1);
    std::unique_ptr<int> held(Make(1));
    alloc::Disarm();
  });
  while (!alloc::Holding()) std::this_thread::yield();
  alloc::Resume();
  t.join();
  EXPECT_FALSE(alloc::Holding());
}

}  // namespace
