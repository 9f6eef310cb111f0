// What every block does before its samples, whatever its length and whether the plug-in is on:
// Blend Link, the smoother times and steps, the filter designs and the bell Q; the switched-off copy;
// the reset; and the latency the host hears.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "ChainFixture.h"

namespace tarnivo::test {
namespace {

constexpr double kFs = 48000.0;

class RenderBlockTest : public ::testing::Test {
 protected:
  // A block of n frames of a fixed test signal, with a NaN and an infinity in it if asked.
  void Block(int32_t n, bool nonFinite = false) {
    in[0].assign(n, 0.0);
    in[1].assign(n, 0.0);
    for (int32_t i = 0; i < n; ++i) {
      in[0][i] = 0.25 * std::sin(0.05 * (frame + i));
      in[1][i] = -0.5 * std::sin(0.11 * (frame + i));
    }
    if (nonFinite && n > 7) {
      in[0][5] = std::numeric_limits<double>::quiet_NaN();
      in[1][7] = -std::numeric_limits<double>::infinity();
    }
    out[0].assign(n, 9.0);
    out[1].assign(n, 9.0);
    inst.Render(in[0].data(), in[1].data(), out[0].data(), out[1].data(), n);
    frame += n;
  }
  TARNIVO& P() { return *inst.plugin; }
  double HostCopy(int32_t index) {
    double v = 0.0;
    P().GetParameterNormalizedValue(std::to_string(index + 1).c_str(), &v);
    return P().GetParam(index)->FromNormalized(v);
  }

  Instance inst{kFs};
  std::vector<double> in[2], out[2];
  int64_t frame = 0;
};

TEST_F(RenderBlockTest, BlendLinkCopiesTheLowBlendInEveryBlockAndTellsOnlyTheEditor) {
  inst.Set(kParamLowBlend, 30.0);
  for (int32_t k : {kParamMidABlend, kParamMidBBlend, kParamHighBlend}) inst.Set(k, 70.0);
  Block(64);
  EXPECT_EQ(P().GetParam(kParamMidABlend)->Value(), 70.0);  // link off: each keeps its own
  EXPECT_FALSE(P().editorRefreshPending.load());

  inst.Set(kParamBlendLink, 1.0);
  Block(0);  // a block of no frames links too
  for (int32_t k : {kParamMidABlend, kParamMidBBlend, kParamHighBlend}) {
    EXPECT_EQ(P().GetParam(k)->Value(), 30.0);
    EXPECT_NEAR(HostCopy(k), 70.0, 1e-9);  // the host is not told
  }
  EXPECT_EQ(P().midABlend.Load(), 30.0);
  EXPECT_EQ(P().midBBlend.Load(), 30.0);
  EXPECT_EQ(P().highBlend.Load(), 30.0);
  EXPECT_TRUE(P().editorRefreshPending.load());
  P().TimerWakeup();  // the editor's idle tick takes the refresh
  EXPECT_FALSE(P().editorRefreshPending.load());

  // A host update of a linked blend lands, and the next block overwrites it again.
  inst.Set(kParamHighBlend, 90.0);
  EXPECT_EQ(P().highBlend.Load(), 90.0);
  Block(16);
  EXPECT_EQ(P().highBlend.Load(), 30.0);
  EXPECT_EQ(P().GetParam(kParamHighBlend)->Value(), 30.0);
  EXPECT_TRUE(P().editorRefreshPending.load());  // set again although nothing else changed
}

// Two steps per block for every per-block smoother, the left record designed from the first and the
// right from the second; the per-sample smoothers do not move in a block without frames.
TEST_F(RenderBlockTest, AZeroFrameBlockStepsEveryPerBlockSmootherTwice) {
  inst.Set(kParamLowGain, 12.0);
  inst.Set(kParamTrim, 6.0);
  ParamSmoother gain = P().smoothers[kSmoothLowGain];
  const ParamSmoother trim = P().smoothers[kSmoothTrim];
  gain.SetTime(0.0001, kFs);
  const double left = gain.Process(12.0);
  const double right = gain.Process(12.0);
  ASSERT_LT(left, right);

  Block(0);
  EXPECT_EQ(P().smoothers[kSmoothLowGain].z, right);
  EXPECT_DOUBLE_EQ(P().smoothers[kSmoothLowGain].a, std::exp(-2.0 * std::numbers::pi / 4.8));
  EXPECT_DOUBLE_EQ(P().smoothers[kSmoothTrim].a, std::exp(-2.0 * std::numbers::pi / 4800.0));
  EXPECT_EQ(P().smoothers[kSmoothTrim].z, trim.z);
  EXPECT_EQ(P().svFilters[0].A, std::pow(10.0, left / 40.0));
  EXPECT_EQ(P().svFilters[1].A, std::pow(10.0, right / 40.0));
  EXPECT_EQ(inst.controller.Latency(), 32);  // and the latency check ran
}

// The corner a state-variable record was designed for, read back from its coefficients.
double DesignedHz(const StateVariableFilter& f, double q, double fs) {
  // a1 = 1 / ((g + k) g + 1) with k = 1 / q: solve for g.
  const double k = 1.0 / q;
  const double c = 1.0 - 1.0 / f.a1;  // g² + k g + c = 0
  const double g = (-k + std::sqrt(k * k - 4.0 * c)) / 2.0;
  return std::atan(g) * fs / std::numbers::pi;
}

TEST_F(RenderBlockTest, TheInputFiltersSitWhereTheirControlsPutThem) {
  Block(1);
  EXPECT_NEAR(DesignedHz(P().svFilters[8], 0.8, kFs), 2.0, 1e-9);  // 20 Hz less 18
  inst.Set(kParamLowpassFilter, 8.0);
  inst.Set(kParamHighpassFilter, 650.0);
  for (int b = 0; b < 20; ++b) Block(0);  // two steps a block: settled well within this
  EXPECT_NEAR(DesignedHz(P().svFilters[11], 0.8, kFs), 8000.0, 1e-6);
  EXPECT_NEAR(DesignedHz(P().svFilters[9], 0.8, kFs), 632.0, 1e-6);
  EXPECT_EQ(P().svFilters[8].m2, -1.0);  // high-pass
  EXPECT_EQ(P().svFilters[10].m2, 1.0);  // low-pass
}

TEST_F(RenderBlockTest, TheBellQFollowsTheGainsSizeAndKeepsItsValueForANonNumber) {
  struct Case {
    double gainDb;
    double q;
  };
  for (const Case c : {Case{-9.0, 0.55}, Case{9.0, 0.55}, Case{0.0, 0.05}, Case{18.0, 1.05}, Case{-18.0, 1.05}}) {
    inst.Set(kParamMidAGain, c.gainDb);
    inst.Set(kParamMidBGain, -c.gainDb);
    Block(0);
    EXPECT_DOUBLE_EQ(P().midAQ, c.q) << c.gainDb;
    EXPECT_DOUBLE_EQ(P().midBQ, c.q) << c.gainDb;
  }
  // Only a damaged field could hold one; the Q stays as it was.
  P().midAGainDb.Store(std::numeric_limits<double>::quiet_NaN());
  Block(0);
  EXPECT_DOUBLE_EQ(P().midAQ, 1.05);
}

TEST_F(RenderBlockTest, SwitchedOffTheInputIsCopiedExactlyAndNoSampleStateMoves) {
  Block(100);
  ASSERT_EQ(inst.controller.Latency(), 32);
  inst.Set(kParamBypass, 0.0);
  const TARNIVO& p = P();
  const std::vector<unsigned char> hp(reinterpret_cast<const unsigned char*>(&p.svFilters[8]),
                                      reinterpret_cast<const unsigned char*>(&p.svFilters[9]));
  const double offset = p.chainDenormalOffset;
  const double trimZ = p.smoothers[kSmoothTrim].z;
  const double blendZ = p.smoothers[kSmoothLowBlend].z;
  const double coefficientBefore = p.circuitFilters.low[0].b0;
  inst.Set(kParamLowGain, 9.0);  // coefficients and per-block smoothers keep moving while off

  Block(300, true);
  EXPECT_EQ(std::memcmp(out[0].data(), in[0].data(), 300 * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(out[1].data(), in[1].data(), 300 * sizeof(double)), 0);
  EXPECT_EQ(inst.controller.Latency(), 0);
  EXPECT_EQ(std::memcmp(hp.data(), &p.svFilters[8], hp.size()), 0);
  EXPECT_EQ(p.chainDenormalOffset, offset);
  EXPECT_EQ(p.smoothers[kSmoothTrim].z, trimZ);
  EXPECT_EQ(p.smoothers[kSmoothLowBlend].z, blendZ);
  EXPECT_NE(p.circuitFilters.low[0].b0, coefficientBefore);
  EXPECT_GT(p.smoothers[kSmoothLowGain].z, 0.0);

  const int32_t reports = inst.controller.LatencyReports();
  Block(50);
  EXPECT_EQ(inst.controller.LatencyReports(), reports);  // 0 is reported once
}

TEST(RenderBlockMonoTest, SwitchedOffInMonoOnlyTheFirstChannelIsCopied) {
  Instance mono(kFs, false);
  mono.Set(kParamBypass, 0.0);
  std::vector<double> inL(64, 0.5), inR(64, 0.0), outL(64, 9.0), outR(64, 9.0);
  mono.Render(inL.data(), inR.data(), outL.data(), outR.data(), 64);
  EXPECT_EQ(outL, inL);
  EXPECT_EQ(outR, std::vector<double>(64, 9.0));
}

TEST(RenderBlockLatencyTest, TheHostHearsEachChangeOfLatencyOnce) {
  Instance inst(kFs);
  std::vector<double> buf(32, 0.0), o(32, 0.0);
  auto block = [&](int32_t n) { inst.Render(buf.data(), buf.data(), o.data(), o.data(), n); };
  struct Step {
    int32_t param;  // -1: no change
    double value;
    int32_t frames;
    int32_t latency;
    int32_t reports;
  };
  const Step steps[] = {
      {kParamBypass, 0.0, 32, 0, 0},        // a new instance switched off reports nothing
      {kParamBypass, 1.0, 32, 32, 1},       // the first powered block reports 32
      {-1, 0.0, 32, 32, 1},                 // later blocks report nothing
      {kParamOversampling, 1.0, 0, 96, 2},  // a block of no frames still compares
      {-1, 0.0, 32, 96, 2},
      {kParamBypass, 0.0, 32, 0, 3},         // off: 0
      {kParamBypass, 1.0, 32, 96, 4},        // on again: 96
      {kParamOversampling, 0.0, 32, 32, 5},  // and back to 32
  };
  for (const Step& s : steps) {
    if (s.param >= 0) inst.Set(s.param, s.value);
    block(s.frames);
    EXPECT_EQ(inst.plugin->GetLatency(), s.latency);
    EXPECT_EQ(inst.controller.Latency(), s.latency);
    EXPECT_EQ(inst.controller.LatencyReports(), s.reports);
  }
}

TEST_F(RenderBlockTest, ResetClearsTheResamplersAndSnapsTheSmoothersButKeepsTheFilters) {
  // Right after initialisation the smoothers sit at the targets of the defaults.
  const double settled[kNumSmoothers] = {0, 0.5, 50, 0, 0.5, 50, 0, 0.5, 50, 0, 0.5, 50, 1, 20, 20, 1};
  for (int32_t k = 0; k < kNumSmoothers; ++k) EXPECT_EQ(P().smoothers[k].z, settled[k]) << k;

  inst.Set(kParamOversampling, 1.0);
  Block(301);  // an odd number of calls per filter is impossible: each sample makes two
  inst.Set(kParamLowBlend, 80.0);
  inst.Set(kParamOutput, -6.0);
  const std::vector<double> before = SignalState(P());
  StateVariableFilter sv[12];
  std::memcpy(sv, P().svFilters, sizeof sv);
  const CircuitFilterBank circuits = P().circuitFilters;
  const double offsets0 = P().halfBandFilters[0].denormalOffset;
  const double chainOffset = P().chainDenormalOffset;

  P().ResetDsp();
  for (const HalfBandFilter& f : P().halfBandFilters) {
    for (double v : f.history) EXPECT_EQ(v, 0.0);
    for (double v : f.coefficients) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(f.denormalOffset, offsets0);
  }
  for (const HalfBandDecimator& d : P().halfBandDecimators) {
    for (double v : d.history) EXPECT_EQ(v, 0.0);
    for (double v : d.coefficients) EXPECT_EQ(v, 0.0);
  }
  EXPECT_EQ(P().smoothers[kSmoothLowBlend].z, 80.0);
  EXPECT_EQ(P().smoothers[kSmoothOutput].z, std::pow(10.0, -6.0 / 20.0));
  EXPECT_EQ(std::memcmp(sv, P().svFilters, sizeof sv), 0);  // their ringing goes on
  EXPECT_EQ(std::memcmp(&circuits, &P().circuitFilters, sizeof circuits), 0);
  EXPECT_EQ(P().chainDenormalOffset, chainOffset);
  EXPECT_FALSE(SameBits(before, SignalState(P())));
}

}  // namespace
}  // namespace tarnivo::test
