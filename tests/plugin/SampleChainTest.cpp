// What the chain does to sound: its gain with every band flat, the same level with the input stage
// oversampled, block boundaries that do not matter, the blends, the trim, mono, a NaN or infinity
// from the host that leaves no trace, and the chain's own tanh against libm's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "ChainFixture.h"
#include "ChainReference.h"

namespace tarnivo::test {
namespace {

constexpr double kFs = 48000.0;

struct Signal {
  std::vector<double> l, r;
};

Signal Sine(double hz, double amplitude, int32_t frames) {
  Signal s{std::vector<double>(frames), std::vector<double>(frames)};
  for (int32_t i = 0; i < frames; ++i) {
    s.l[i] = amplitude * std::sin(2.0 * std::numbers::pi * hz * i / kFs);
    s.r[i] = amplitude * std::cos(2.0 * std::numbers::pi * hz * i / kFs);
  }
  return s;
}

// Through the instance in blocks of the given sizes, cycled.
Signal Render(Instance& inst, const Signal& in, const std::vector<int32_t>& blocks = {512}) {
  const int32_t total = static_cast<int32_t>(in.l.size());
  Signal out{std::vector<double>(total), std::vector<double>(total)};
  for (int32_t at = 0, b = 0; at < total; ++b) {
    const int32_t n = std::min(blocks[b % blocks.size()], total - at);
    inst.Render(in.l.data() + at, in.r.data() + at, out.l.data() + at, out.r.data() + at, n);
    at += n;
  }
  return out;
}

double Rms(const std::vector<double>& v, int32_t from) {
  double sum = 0.0;
  for (size_t i = from; i < v.size(); ++i) sum += v[i] * v[i];
  return std::sqrt(sum / static_cast<double>(v.size() - from));
}

double GainDb(const Signal& in, const Signal& out, int32_t from) {
  return 20.0 * std::log10(Rms(out.l, from) / Rms(in.l, from));
}

// 10^(-0.02): -0.4 dB. Higher up the low-pass (20 kHz, Q 0.8) starts to lift the top a little.
TEST(SampleChainTest, WithEveryBandFlatTheChainLosesAboutFourTenthsOfADecibel) {
  struct Case {
    double hz;
    double db;
    double tolerance;
  };
  for (const Case c : {Case{100.0, -0.4, 0.002}, Case{1000.0, -0.4, 0.002}, Case{6000.0, -0.377, 0.003}}) {
    Instance inst(kFs);
    const Signal in = Sine(c.hz, 0.01, 48000);
    const double db = GainDb(in, Render(inst, in), 24000);
    std::printf("flat chain gain at %.0f Hz: %.4f dB\n", c.hz, db);
    EXPECT_NEAR(db, c.db, c.tolerance) << c.hz;
  }
}

TEST(SampleChainTest, OversamplingKeepsTheLevelOfAQuietLowTone) {
  const Signal in = Sine(200.0, 0.01, 48000);
  Instance plain(kFs), oversampled(kFs);
  oversampled.Set(kParamOversampling, 1.0);
  const double off = GainDb(in, Render(plain, in), 24000);
  const double on = GainDb(in, Render(oversampled, in), 24000);
  EXPECT_NEAR(on, off, 0.001);
}

// One long block, many short ones of odd sizes, and single frames: the same bits, provided no
// per-block smoother is still moving (they move once per block).
TEST(SampleChainTest, BlockBoundariesDoNotMatter) {
  for (const double oversampling : {0.0, 1.0}) {
    Signal in = Sine(440.0, 0.3, 6000);
    for (int32_t i = 0; i < 6000; i += 97) in.r[i] += 0.5;  // clicks
    auto settled = [&] {
      auto inst = std::make_unique<Instance>(kFs);
      inst->Set(kParamLowGain, 7.3);
      inst->Set(kParamMidAGain, -4.0);
      inst->Set(kParamInput, 80.0);
      inst->Set(kParamOversampling, oversampling);
      double none[1] = {0.0};
      for (int b = 0; b < 400; ++b) inst->Render(none, none, none, none, 0);
      return inst;
    };
    auto one = settled(), odd = settled(), single = settled();
    const Signal a = Render(*one, in, {6000});
    const Signal b = Render(*odd, in, {1, 7, 64, 65, 130, 511, 3});
    const Signal c = Render(*single, in, {1});
    EXPECT_TRUE(SameBits(a.l, b.l) && SameBits(a.r, b.r)) << oversampling;
    EXPECT_TRUE(SameBits(a.l, c.l) && SameBits(a.r, c.r)) << oversampling;
  }
}

// With a band's blend settled at 0, nothing of its circuit A reaches the output, and at 100 nothing of
// circuit N: the smoothed weight lands on the end exactly. A jolt to the silenced circuit's state
// changes no output bit; the same jolt at a blend of 50 is heard.
TEST(SampleChainTest, ABlendAtItsEndSilencesTheOtherCircuit) {
  struct Case {
    int32_t blendParam;
    double blend;
    std::function<void(TARNIVO&)> jolt;
  };
  const Case cases[] = {
      {kParamLowBlend, 0.0, [](TARNIVO& p) { p.svFilters[0].ic1eq += 1.0; }},
      {kParamLowBlend, 100.0, [](TARNIVO& p) { p.circuitFilters.low[0].y1 += 1.0; }},
      {kParamMidABlend, 0.0, [](TARNIVO& p) { p.svFilters[2].ic2eq += 1.0; }},
      {kParamHighBlend, 100.0, [](TARNIVO& p) { p.circuitFilters.high[0].y1 += 1000.0; }},
  };
  const Signal in = Sine(300.0, 0.1, 4096);
  // The largest difference on the left channel that the jolt makes at the given blend.
  auto joltEffect = [&](const Case& c, double blend) {
    Instance steady(kFs), jolted(kFs);
    for (Instance* inst : {&steady, &jolted}) {
      inst->Set(kParamLowGain, 6.0);
      inst->Set(kParamMidAGain, 6.0);
      inst->Set(kParamHighGain, 6.0);
      inst->Set(c.blendParam, blend);
      Render(*inst, in);
    }
    c.jolt(*jolted.plugin);
    const Signal a = Render(steady, in);
    const Signal b = Render(jolted, in);
    EXPECT_TRUE(SameBits(a.r, b.r));  // the other channel's records were left alone
    double worst = 0.0;
    for (size_t i = 0; i < a.l.size(); ++i) worst = std::max(worst, std::fabs(a.l[i] - b.l[i]));
    return worst;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joltEffect(c, c.blend), 0.0) << c.blendParam << " at " << c.blend;
    EXPECT_GT(joltEffect(c, 50.0), 1e-6) << c.blendParam;
  }
}

TEST(SampleChainTest, TrimCancelsOnceSettled) {
  const Signal in = Sine(1000.0, 0.001, 96000);
  Instance flat(kFs), trimmed(kFs);
  trimmed.Set(kParamTrim, 12.0);
  const Signal a = Render(flat, in);
  const Signal b = Render(trimmed, in);
  EXPECT_NEAR(GainDb(in, b, 72000), GainDb(in, a, 72000), 1e-4);
  // While the slow trim smoother is on its way the divisor trails the input scale only by the chain's
  // delay, so even the whole run from the start stays close.
  EXPECT_NEAR(20.0 * std::log10(Rms(b.l, 0) / Rms(a.l, 0)), 0.0, 0.01);
}

// In mono the second input is silent: the first channel comes out as it does in stereo with a silent
// right input.
TEST(SampleChainTest, MonoRunsTheLeftChainAsStereoDoes) {
  Signal in = Sine(500.0, 0.2, 3000);
  std::fill(in.r.begin(), in.r.end(), 0.0);
  Instance mono(kFs, false), stereo(kFs, true);
  const Signal a = Render(mono, in);
  const Signal b = Render(stereo, in);
  EXPECT_TRUE(SameBits(a.l, b.l));
  EXPECT_EQ(mono.plugin->CountConnectedChannels(kOutput), 1);
}

// A NaN or infinity from the host enters the chain as 0: the output stays finite and is the same, bit
// for bit, as that of a run with zeros in those places, then and ever after.
TEST(SampleChainTest, ANonFiniteInputSampleIsTakenAsZero) {
  for (const double oversampling : {0.0, 1.0}) {
    Signal burst = Sine(1000.0, 0.3, 20000);
    Signal zeros = burst;
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (int32_t i = 1000; i < 1100; ++i) {
      burst.l[i] = bad[i % 3];
      burst.r[i] = bad[(i + 1) % 3];
      zeros.l[i] = zeros.r[i] = 0.0;
    }
    Instance a(kFs), b(kFs);
    a.Set(kParamOversampling, oversampling);
    b.Set(kParamOversampling, oversampling);
    const Signal out = Render(a, burst);
    const Signal ref = Render(b, zeros);
    for (double v : out.l) ASSERT_TRUE(std::isfinite(v));
    for (double v : out.r) ASSERT_TRUE(std::isfinite(v));
    EXPECT_TRUE(SameBits(out.l, ref.l) && SameBits(out.r, ref.r)) << oversampling;
    EXPECT_GT(Rms(out.l, 10000), 0.1);  // and the sound goes on
  }
}

// The chain's own tanh in place of libm's moves a programme by far less than anyone could hear:
// within 1e-7 of its peak, through soft and hard drive, oversampled or not.
TEST(SampleChainTest, TheOwnTanhRendersAProgrammeAsLibmsDoesWithin1e7OfPeak) {
  for (const double oversampling : {0.0, 1.0}) {
    Instance own(kFs), libm(kFs);
    const Signal tone = Sine(220.0, 0.9, 48000);
    Signal in = tone;
    for (int32_t i = 0; i < 48000; ++i) {  // a chord swelling from quiet to loud
      const double swell = std::pow(10.0, -3.0 + 3.0 * i / 48000.0);
      in.l[i] = swell * (tone.l[i] + 0.5 * std::sin(0.0931 * i) + 0.25 * std::sin(0.4071 * i));
      in.r[i] = swell * (tone.r[i] - 0.5 * std::sin(0.1713 * i));
    }
    double peak = 0.0, worst = 0.0;
    for (const double input : {0.0, 50.0, 100.0}) {  // curve N alone, both, curve A alone
      for (Instance* inst : {&own, &libm}) {
        inst->Set(kParamOversampling, oversampling);
        inst->Set(kParamInput, input);
        inst->Set(kParamLowGain, 9.0);
        inst->Set(kParamHighGain, -6.0);
      }
      std::vector<double> a(512 * 2), b(512 * 2);
      for (int32_t at = 0; at < 48000; at += 512) {
        const int32_t n = std::min<int32_t>(512, 48000 - at);
        double* in2[2] = {in.l.data() + at, in.r.data() + at};
        double* outA[2] = {a.data(), a.data() + 512};
        double* outB[2] = {b.data(), b.data() + 512};
        ReferenceRenderBlock(*own.plugin, in2, outA, n);
        ReferenceRenderBlock(*libm.plugin, in2, outB, n, -1, [](double x) { return std::tanh(x); });
        for (int32_t c = 0; c < 2; ++c)
          for (int32_t i = 0; i < n; ++i) {
            peak = std::max(peak, std::fabs(outB[c][i]));
            worst = std::max(worst, std::fabs(outA[c][i] - outB[c][i]));
          }
      }
    }
    EXPECT_GT(peak, 0.5) << oversampling;
    EXPECT_LE(worst, 1e-7 * peak) << oversampling;
    char relative[32];
    std::snprintf(relative, sizeof relative, "%.3g", worst / peak);
    RecordProperty(oversampling != 0.0 ? "worstOversampled" : "worst", relative);
  }
}

}  // namespace
}  // namespace tarnivo::test
