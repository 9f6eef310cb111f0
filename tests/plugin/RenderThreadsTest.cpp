// Parameter changes from other threads while blocks run: the host's thread and the editor's thread
// write while the processing thread renders, with nothing locked. Built to run under the thread
// sanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ChainFixture.h"
#include "ChainReference.h"

namespace tarnivo::test {
namespace {

TEST(RenderThreadsTest, ParametersMoveFromOtherThreadsWhileBlocksRun) {
  Instance inst(48000.0);
  inst.Set(kParamBlendLink, 1.0);
  std::atomic<bool> done{false};

  std::thread host([&] {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    std::uniform_int_distribution<int32_t> index(0, kNumParams - 1);
    while (!done.load()) {
      const int32_t k = index(rng);
      inst.plugin->ApplyHostParamValue(std::to_string(k + 1).c_str(), uni(rng));
    }
  });
  std::thread editor([&] {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    std::uniform_int_distribution<int32_t> index(0, kNumParams - 1);
    while (!done.load()) {
      const int32_t k = index(rng);
      inst.plugin->ApplyEditorParamValue(k, uni(rng));
      inst.plugin->HandleParamChange(k);
      inst.plugin->TimerWakeup();
    }
  });

  std::mt19937 rng(3);
  std::uniform_real_distribution<double> uni(-0.5, 0.5);
  std::vector<double> inL(256), inR(256), outL(256), outR(256);
  int64_t nonFinite = 0;
  for (int block = 0; block < 1500; ++block) {
    for (size_t i = 0; i < inL.size(); ++i) {
      inL[i] = uni(rng);
      inR[i] = uni(rng);
    }
    inst.Render(inL.data(), inR.data(), outL.data(), outR.data(), 1 + block % 256);
    for (int32_t i = 0; i < 1 + block % 256; ++i) nonFinite += !std::isfinite(outL[i]) + !std::isfinite(outR[i]);
  }
  done.store(true);
  host.join();
  editor.join();
  EXPECT_EQ(nonFinite, 0);
}

// Blend Link held on: the processing thread copies the Low Blend into the other three blends and their
// parameters in every block, while the host moves the blends and the editor thread takes the refresh
// and reads the values. Once the others stop, one more block leaves all four equal.
TEST(RenderThreadsTest, BlendLinkCopiesWhileTheHostAndTheEditorWork) {
  Instance inst(48000.0);
  inst.Set(kParamBlendLink, 1.0);
  std::atomic<bool> done{false};
  const int32_t blends[] = {kParamLowBlend, kParamMidABlend, kParamMidBBlend, kParamHighBlend};
  std::thread host([&] {
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    for (int k = 0; !done.load(); ++k)
      inst.plugin->ApplyHostParamValue(std::to_string(blends[k % 4] + 1).c_str(), uni(rng));
  });
  std::thread editor([&] {
    int64_t outside = 0;
    while (!done.load()) {
      inst.plugin->TimerWakeup();
      for (int32_t b : blends) {
        const double v = inst.plugin->GetParam(b)->Value();
        outside += !(v >= 0.0 && v <= 100.0);
      }
    }
    EXPECT_EQ(outside, 0);
  });
  std::vector<double> in(64, 0.25), outL(64), outR(64);
  for (int block = 0; block < 3000; ++block) inst.Render(in.data(), in.data(), outL.data(), outR.data(), 64);
  done.store(true);
  host.join();
  editor.join();

  inst.Render(in.data(), in.data(), outL.data(), outR.data(), 64);
  const TARNIVO& p = *inst.plugin;
  const double low = p.GetParam(kParamLowBlend)->Value();
  for (int32_t b : blends) EXPECT_EQ(p.GetParam(b)->Value(), low) << b;
  for (const RelaxedAtomic<double>* field : {&p.midABlend, &p.midBBlend, &p.highBlend})
    EXPECT_EQ(field->Load(), p.lowBlend.Load());
}

// From the frame whose output stage first finds the power off, the block copies its input exactly
// and the trim and output smoothers stop. Where that frame falls depends on timing; once it is known,
// the plain routine told the same frame must give the same bits and states.
TEST(RenderThreadsTest, PowerSwitchedOffDuringABlock) {
  constexpr int32_t kFrames = 1 << 19;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> uni(-0.5, 0.5);
  std::vector<double> inL(kFrames), inR(kFrames);
  for (int32_t i = 0; i < kFrames; ++i) {
    inL[i] = uni(rng);
    inR[i] = uni(rng);
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    Instance fast(48000.0), plain(48000.0);
    for (Instance* inst : {&fast, &plain}) {
      inst->Set(kParamTrim, 6.0);  // both smoothers that stop are on their way when it happens
      inst->Set(kParamOutput, -3.0);
    }
    std::vector<double> outL(kFrames), outR(kFrames);
    std::atomic<bool> started{false};
    std::thread host([&] {
      while (!started.load()) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt));
      fast.plugin->ApplyHostParamValue("18", 0.0);
    });
    started.store(true);
    fast.Render(inL.data(), inR.data(), outL.data(), outR.data(), kFrames);
    host.join();

    int32_t from = kFrames;
    while (from > 0 && std::memcmp(&outL[from - 1], &inL[from - 1], sizeof(double)) == 0 &&
           std::memcmp(&outR[from - 1], &inR[from - 1], sizeof(double)) == 0)
      --from;
    if (from == 0 || from == kFrames) continue;  // landed before or after the block: try again

    std::vector<double> refL(kFrames), refR(kFrames);
    double* in[2] = {inL.data(), inR.data()};
    double* out[2] = {refL.data(), refR.data()};
    ReferenceRenderBlock(*plain.plugin, in, out, kFrames, from);
    EXPECT_TRUE(SameBits(outL, refL) && SameBits(outR, refR)) << "off from " << from;
    EXPECT_TRUE(SameBits(SignalState(*fast.plugin), SignalState(*plain.plugin)));
    EXPECT_EQ(fast.plugin->GetLatency(), 0);
    EXPECT_EQ(plain.plugin->GetLatency(), 0);
    return;
  }
  GTEST_SKIP() << "the switch never landed inside the block";
}

}  // namespace
}  // namespace tarnivo::test
