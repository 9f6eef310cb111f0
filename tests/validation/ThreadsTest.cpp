// Parameters set from another thread while the processing thread renders blocks of 32 frames, as
// a host's automation and its user do at once. The thread sanitizer build finds any race.
#include <atomic>
#include <thread>

#include "tests/validation/Validation.h"

namespace tarnivo::validation {
namespace {

TEST(ParameterThreads, EveryParameterSetManyTimesWhileBlocksRun) {
  for (int32_t channels : {1, 2}) {
    std::unique_ptr<Instance> instance = OpenInstance(SharedModule(), 48000, channels);
    ASSERT_NE(instance, nullptr);
    std::vector<HostParameter> parameters;
    ASSERT_EQ(instance->ListParameters(&parameters), AAX_SUCCESS);

    std::atomic<bool> done{false};
    std::atomic<int64_t> blocks{0}, nonFinite{0};
    std::thread processing([&] {
      Buffers b(channels, 32);
      Random random(5);
      while (!done.load(std::memory_order_relaxed) || blocks.load() < 200) {
        b.FillNoise(random, 32, 0.5f);
        if (instance->Render(b.inPtrs.data(), channels, b.outPtrs.data(), channels, 32) != AAX_SUCCESS) break;
        for (const auto& channel : b.out)
          for (float x : channel) nonFinite += std::isfinite(x) ? 0 : 1;
        ++blocks;
      }
    });
    Random random(11);
    int64_t sets = 0;
    for (int round = 0; round < 200; ++round) {
      for (const HostParameter& p : parameters) {
        EXPECT_EQ(instance->SetNormalized(p.id, random.Unit()), AAX_SUCCESS) << p.info.name;
        ++sets;
      }
    }
    done = true;
    processing.join();
    EXPECT_EQ(sets, 200 * static_cast<int64_t>(parameters.size()));
    EXPECT_GE(blocks.load(), 200);
    EXPECT_EQ(nonFinite.load(), 0);
  }
}

}  // namespace
}  // namespace tarnivo::validation
