// Every allocation of a test program that links this library passes through one pair of replacement
// operators. A thread arms the trap for itself only, so the test's other threads (and the test
// framework's own bookkeeping) never disturb what it counts; the live count covers the whole process.
#pragma once

namespace tarnivo::test::alloc {

enum class Mode {
  kOff,
  kCount,   // counts this thread's allocations
  kFailAt,  // counts, and the n-th throws std::bad_alloc
  kHoldAt,  // counts, and the n-th waits until Resume
};

// [any thread] Arms or disarms this thread; the count starts again at 0.
void Arm(Mode mode, long n = 0);
void Disarm();
// [any thread] This thread's allocations since it was last armed.
long Calls();
// [any thread] Allocations made in kCount mode by all threads together, since the program started.
long CountedOnAllThreads();
// [any thread] Allocations of the whole process not freed yet.
long Live();
// [any thread] Whether a thread in kHoldAt mode is waiting at its n-th allocation; Resume lets it go.
bool Holding();
void Resume();

// Counts this thread's allocations for as long as it lives.
class Counter {
 public:
  Counter() { Arm(Mode::kCount); }
  ~Counter() { Disarm(); }
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;
  long Count() const { return Calls(); }
};

}  // namespace tarnivo::test::alloc
