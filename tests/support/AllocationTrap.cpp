/*
 * Replaces every global operator new and delete so that each allocation first passes through
 * Observe, which acts on the calling thread's own armed mode, and then reaches malloc or
 * aligned_alloc. Per-thread state lives in a thread_local, so Arm and Disarm touch only their
 * caller, while the live count, the kCount total and the hold flags are atomics shared by every
 * thread. In kHoldAt mode the armed thread polls at its n-th allocation until another thread calls
 * Resume, and Holding reports that wait. Each successful allocation raises the live count and each
 * non-null free lowers it.
 */
#include "tests/support/AllocationTrap.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

namespace tarnivo::test::alloc {
namespace {

struct ThreadState {
  Mode mode = Mode::kOff;
  long n = 0;
  long calls = 0;
};
// Each thread has its own copy, which is why arming on one thread leaves the others unaffected.
thread_local ThreadState tState;
std::atomic<long> gLive{0};
std::atomic<long> gCounted{0};
std::atomic<bool> gHolding{false};
std::atomic<bool> gResumed{false};

void Observe() {
  ThreadState& s = tState;
  if (s.mode == Mode::kOff) return;
  // The count rises before the mode is acted on, so n counts from 1. With kFailAt and n = 2, the
  // first allocation succeeds and the second throws.
  const long call = ++s.calls;
  switch (s.mode) {
    case Mode::kCount: gCounted.fetch_add(1, std::memory_order_relaxed); break;
    case Mode::kFailAt:
      // The throw comes before malloc, so nothing is allocated and the live count does not move.
      if (call == s.n) throw std::bad_alloc();
      break;
    case Mode::kHoldAt:
      if (call == s.n) {
        // The armed thread sleeps in 1 ms steps until Resume; gHolding lets another thread see
        // that it has stopped here.
        gHolding.store(true);
        while (!gResumed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gHolding.store(false);
      }
      break;
    case Mode::kOff: break;
  }
}

void* Allocate(std::size_t size, std::size_t align) {
  Observe();
  // A zero-byte request becomes 1 byte, so a null result from malloc(0) cannot be mistaken for
  // exhaustion and thrown as bad_alloc.
  if (size == 0) size = 1;
  // Alignments above max_align_t go to aligned_alloc, whose size must be a multiple of the
  // alignment: 100 bytes at 64 rounds up to 128. Plain new passes 0 and always takes malloc.
  void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                              : std::malloc(size);
  if (!p) throw std::bad_alloc();
  gLive.fetch_add(1, std::memory_order_relaxed);
  return p;
}

// Both a real exhaustion and a kFailAt throw become nullptr for the nothrow forms.
void* AllocateNoThrow(std::size_t size, std::size_t align) noexcept {
  try {
    return Allocate(size, align);
  } catch (...) {
    return nullptr;
  }
}

void Free(void* p) noexcept {
  if (!p) return;
  // Only non-null pointers lower the live count, matching the single increment per successful
  // allocation.
  gLive.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void Arm(Mode mode, long n) {
  // Clearing gResumed first keeps an earlier Resume from releasing this hold at once.
  if (mode == Mode::kHoldAt) gResumed.store(false);
  // Re-arming always restarts the call count at 0.
  tState = {mode, n, 0};
}
void Disarm() { tState = {}; }
long Calls() { return tState.calls; }
long CountedOnAllThreads() { return gCounted.load(); }
long Live() { return gLive.load(); }
bool Holding() { return gHolding.load(); }
void Resume() { gResumed.store(true); }

}  // namespace tarnivo::test::alloc

using tarnivo::test::alloc::Allocate;
using tarnivo::test::alloc::AllocateNoThrow;
using tarnivo::test::alloc::Free;

// Out of line, so that the compiler cannot pair an inlined malloc with its free and drop both.
[[gnu::noinline]] void* operator new(std::size_t size) { return Allocate(size, 0); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return Allocate(size, 0); }
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a));
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a));
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, 0);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, 0);
}
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, static_cast<std::size_t>(a));
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, static_cast<std::size_t>(a));
}
// Sized and aligned deletes ignore their extra arguments, because std::free releases memory from
// both malloc and aligned_alloc.
[[gnu::noinline]] void operator delete(void* p) noexcept { Free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { Free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { Free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { Free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
