// The block routine allocates nothing: every allocation on the block's thread is counted while it
// runs, over thousands of blocks of all sizes with every parameter moving between them through the
// host's and the editor's paths. Only a change of latency may allocate, in the framework's report
// (its bypass delay line).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ChainFixture.h"
#include "tests/support/AllocationTrap.h"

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
      alloc::Counter allocations;
      inst.Render(inL.data(), inR.data(), outL.data(), outR.data(), sizes(rng));
      const long made = allocations.Count();
      if (inst.plugin->GetLatency() != latency) {
        ++latencyBlocks;
        continue;
      }
      ASSERT_EQ(made, 0) << "block " << block;
    }
    EXPECT_GT(latencyBlocks, 100);  // the latency did change often along the way
  }
}

}  // namespace
}  // namespace tarnivo::test
