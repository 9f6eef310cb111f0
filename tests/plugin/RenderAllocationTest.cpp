// The block routine allocates nothing: every allocation of this test program is counted while a block
// runs, over thousands of blocks of all sizes with every parameter moving between them through the
// host's and the editor's roads. Only a change of latency may allocate, in the framework's report
// (its bypass delay line).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "ChainFixture.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<int64_t> gAllocations{0};

void* Allocate(std::size_t size, std::size_t align = 0) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                              : std::malloc(size);
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) { return Allocate(size); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return Allocate(size); }
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace tarnivo::test {
namespace {

TEST(RenderAllocationTest, NoBlockAllocatesWithEveryParameterMoving) {
  for (const bool stereo : {true, false}) {
    Instance inst(48000.0, stereo);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    std::uniform_int_distribution<int32_t> sizes(0, 512);
    std::vector<double> inL(512), inR(512), outL(512), outR(512);
    int64_t latencyBlocks = 0;
    for (int block = 0; block < 3000; ++block) {
      // Every parameter to a new place, by the host or by the editor.
      for (int32_t k = 0; k < kNumParams; ++k) {
        if (block % 2 == 0) {
          inst.plugin->ApplyHostParamValue(std::to_string(k + 1).c_str(), uni(rng));
        } else {
          inst.plugin->ApplyEditorParamValue(k, uni(rng));
        }
      }
      if (block % 3 == 0) inst.plugin->TimerWakeup();
      for (size_t i = 0; i < inL.size(); ++i) {
        inL[i] = uni(rng) - 0.5;
        inR[i] = uni(rng) - 0.5;
      }
      const int32_t latency = inst.plugin->GetLatency();
      gAllocations.store(0);
      gCounting.store(true);
      inst.Render(inL.data(), inR.data(), outL.data(), outR.data(), sizes(rng));
      gCounting.store(false);
      if (inst.plugin->GetLatency() != latency) {
        ++latencyBlocks;
        continue;
      }
      ASSERT_EQ(gAllocations.load(), 0) << "block " << block;
    }
    EXPECT_GT(latencyBlocks, 100);  // the latency did change often along the way
  }
}

}  // namespace
}  // namespace tarnivo::test
