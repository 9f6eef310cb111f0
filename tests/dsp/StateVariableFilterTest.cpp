/*
 * Checks a state-variable filter record of 13 doubles in plain layout: coefficients from a1 at
 * byte 0 and m0 at byte 24, the gain pair A and sqrtA, two integrator states and three stored
 * outputs. SetGain writes only A and sqrtA. Design leaves the seven doubles from A onward
 * untouched and writes nothing at all for a mode outside 0 to 8, while Process advances the
 * states. For each of the nine modes, impulse-response magnitudes at 0 Hz, at the design frequency
 * and at Nyquist are compared with the values the mode promises. Constant inputs are compared with
 * their settled values.
 */
#include "dsp/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/dsp/FrequencyResponse.h"

namespace {

using namespace tarnivo::test;

static_assert(std::is_standard_layout_v<StateVariableFilter>);
static_assert(!std::is_polymorphic_v<StateVariableFilter>);
static_assert(sizeof(StateVariableFilter) == 13 * sizeof(double));
// Bytes 0 to 47 hold what Design may write. Bytes from 48 onward hold the gain pair and the
// running state, which DesignLeavesStatesAndGain compares as seven doubles.
static_assert(offsetof(StateVariableFilter, a1) == 0 && offsetof(StateVariableFilter, m0) == 24 &&
              offsetof(StateVariableFilter, A) == 48 && offsetof(StateVariableFilter, sqrtA) == 56 &&
              offsetof(StateVariableFilter, ic1eq) == 64 && offsetof(StateVariableFilter, ic2eq) == 72 &&
              offsetof(StateVariableFilter, bandOut) == 80 && offsetof(StateVariableFilter, lowOut) == 88 &&
              offsetof(StateVariableFilter, inMinusLow) == 96);
// Modes are 32-bit integers, so any int32 value can be cast to SvfMode, as SvfRejectedModeTest
// does.
static_assert(std::is_same_v<std::underlying_type_t<SvfMode>, int32_t>);
static_assert(kLowpass == 0 && kBandpass == 1 && kHighpass == 2 && kNotch == 3 && kPeak == 4 && kAllpass == 5 &&
              kBell == 6 && kLowShelf == 7 && kHighShelf == 8);

// Gain first, then Design, the same order RedesignKeepsIntegratorState uses.
StateVariableFilter Designed(SvfMode mode, double freq, double q, double gainDb, double fs) {
  StateVariableFilter f;
  f.SetGain(gainDb);
  f.Design(freq, q, mode, fs);
  return f;
}

// The record is taken by value, so the caller's states are left as they were.
std::vector<double> ImpulseResponse(StateVariableFilter f, size_t length) {
  std::vector<double> h(length);
  for (size_t n = 0; n < length; ++n) h[n] = f.Process(n == 0 ? 1.0 : 0.0);
  return h;
}

struct Setting {
  double freq;
  double q;
  double gainDb;
  double fs;
};
void PrintTo(const Setting& s, std::ostream* os) {
  *os << s.freq << " Hz, Q " << s.q << ", " << s.gainDb << " dB at " << s.fs << " Hz";
}

struct ModeCase {
  SvfMode mode;
  const char* name;
};
void PrintTo(const ModeCase& m, std::ostream* os) { *os << m.name; }

const ModeCase kModes[] = {{kLowpass, "Lowpass"}, {kBandpass, "Bandpass"}, {kHighpass, "Highpass"},
                           {kNotch, "Notch"},     {kPeak, "Peak"},         {kAllpass, "Allpass"},
                           {kBell, "Bell"},       {kLowShelf, "LowShelf"}, {kHighShelf, "HighShelf"}};

// Magnitudes at 0 Hz, at f and at Nyquist that the prewarped design promises.
struct Expected {
  double dc, atF, nyquist;
};

Expected Promised(SvfMode mode, const Setting& s) {
  // full is the linear gain and half is its square root: 12 dB gives about 3.981 and 1.995, -9 dB
  // about 0.355 and 0.596.
  const double full = std::pow(10.0, s.gainDb / 20.0);
  const double half = std::pow(10.0, s.gainDb / 40.0);
  switch (mode) {
    // Lowpass, bandpass and highpass reach Q at f, peak mode reaches twice Q, and notch falls to
    // zero there.
    case kLowpass: return {1.0, s.q, 0.0};
    case kBandpass: return {0.0, s.q, 0.0};
    case kHighpass: return {0.0, s.q, 1.0};
    case kNotch: return {1.0, 0.0, 1.0};
    case kPeak: return {1.0, 2.0 * s.q, 1.0};
    case kAllpass: return {1.0, 1.0, 1.0};
    case kBell: return {1.0, full, 1.0};
    case kLowShelf: return {full, half, 1.0};
    case kHighShelf: return {1.0, half, full};
  }
  // Reached only for a value outside the nine modes, and gives all zeros.
  return {};
}

class SvfModeTest : public testing::TestWithParam<std::tuple<ModeCase, Setting>> {};

TEST_P(SvfModeTest, MagnitudesAtTheFeatures) {
  const auto [mc, s] = GetParam();
  const StateVariableFilter f = Designed(mc.mode, s.freq, s.q, s.gainDb, s.fs);
  const std::vector<double> h = ImpulseResponse(f, 1 << 15);
  const Expected e = Promised(mc.mode, s);
  // The tolerance is 1e-7 absolute up to a magnitude of 1 and relative above it, so a low-shelf DC
  // of 3.981 allows 3.981e-7.
  EXPECT_NEAR(std::abs(ResponseOf(h, 0.0)), e.dc, 1e-7 * std::max(1.0, e.dc));
  EXPECT_NEAR(std::abs(ResponseOf(h, 2.0 * kPi * s.freq / s.fs)), e.atF, 1e-7 * std::max(1.0, e.atF));
  EXPECT_NEAR(std::abs(ResponseOf(h, kPi)), e.nyquist, 1e-7 * std::max(1.0, e.nyquist));
  if (mc.mode == kAllpass) {
    // The allpass also keeps unit magnitude away from its features, checked at 0.01 to 0.45 of the
    // sample rate.
    for (double r : {0.01, 0.1, 0.3, 0.45}) EXPECT_NEAR(std::abs(ResponseOf(h, 2.0 * kPi * r)), 1.0, 1e-7);
  }
}

// Two settings: the one the plug-in's bells and shelves sit near, and a cut at a
// high Q and the doubled rate of the mid bands.
INSTANTIATE_TEST_SUITE_P(Modes, SvfModeTest,
                         testing::Combine(testing::ValuesIn(kModes),
                                          testing::Values(Setting{1000.0, 0.7, 12.0, 48000.0},
                                                          Setting{5000.0, 2.0, -9.0, 96000.0})),
                         [](const auto& info) {
                           // The suffix comes from the sign of the gain: the 12 dB setting is
                           // Boost and the -9 dB one Cut, which keeps the names unique.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param).gainDb > 0 ? "Boost" : "Cut");
                         });

TEST(StateVariableFilter, ShelvesReachHalfTheirGainAtTheCorner) {
  // 12 dB at f for the bell, 6 dB for both shelves.
  for (SvfMode mode : {kBell, kLowShelf, kHighShelf}) {
    const std::vector<double> h = ImpulseResponse(Designed(mode, 1000.0, 0.7, 12.0, 48000.0), 1 << 15);
    // The bell reaches its full gain at f. The shelves reach half of it in dB, which is the square
    // root in linear terms.
    EXPECT_NEAR(ToDb(std::abs(ResponseOf(h, 2.0 * kPi * 1000.0 / 48000.0))), mode == kBell ? 12.0 : 6.0, 1e-6) << mode;
  }
}

struct SettleCase {
  SvfMode mode;
  double factor;  // settled output per unit of constant input
};

TEST(StateVariableFilter, ConstantInputSettles) {
  const double gainDb = 12.0;
  const double lowShelfDc = std::pow(10.0, gainDb / 20.0);
  // Peak mode settles at minus the input even though its DC magnitude is 1, and the low shelf
  // settles at its full linear gain, about 3.981 for 12 dB.
  const SettleCase cases[] = {{kLowpass, 1.0},  {kNotch, 1.0},     {kAllpass, 1.0},
                              {kBell, 1.0},     {kHighShelf, 1.0}, {kHighpass, 0.0},
                              {kBandpass, 0.0}, {kPeak, -1.0},     {kLowShelf, lowShelfDc}};
  for (const SettleCase& c : cases) {
    for (double in : {0.3, -2.5}) {
      StateVariableFilter f = Designed(c.mode, 1000.0, 0.7, gainDb, 48000.0);
      double y = 0.0;
      // 48000 samples is one second at the design rate.
      for (int n = 0; n < 48000; ++n) y = f.Process(in);
      // Settles to the last few bits: measured within 5e-16 of 0.3 × factor.
      EXPECT_NEAR(y, c.factor * in, 4e-15 * std::abs(in)) << "mode " << c.mode << " input " << in;
    }
  }
}

TEST(StateVariableFilter, NewRecordIsSilent) {
  StateVariableFilter f;
  EXPECT_EQ(f.A, 1.0);
  EXPECT_EQ(f.sqrtA, 1.0);
  for (double in : {1.0, -3.0, 1e300, 0.5}) {
    // A record that was never designed outputs 0 for any input, even 1e300, and its integrators
    // stay at 0, while A and sqrtA start at 1.
    EXPECT_EQ(f.Process(in), 0.0);
    EXPECT_EQ(f.ic1eq, 0.0);
    EXPECT_EQ(f.ic2eq, 0.0);
  }
}

TEST(StateVariableFilter, ZeroGainBellAndShelvesPassInputExactly) {
  for (SvfMode mode : {kBell, kLowShelf, kHighShelf}) {
    StateVariableFilter f = Designed(mode, 2500.0, 0.9, 0.0, 44100.0);
    for (int n = 0; n < 200; ++n) {
      const double in = std::sin(0.37 * n) * (1.0 + 0.01 * n);
      // At 0 dB the bell and both shelves return each input bit for bit, using a slowly growing
      // sine over 200 samples.
      ASSERT_EQ(f.Process(in), in) << "mode " << mode << " sample " << n;
    }
  }
}

TEST(StateVariableFilter, SetGainWritesOnlyTheGain) {
  StateVariableFilter f = Designed(kBell, 800.0, 1.2, 6.0, 48000.0);
  for (int n = 0; n < 5; ++n) f.Process(n - 2.0);
  StateVariableFilter before = f;
  // -10 dB gives A² = 10^(-0.5) ≈ 0.316, so A ≈ 0.562 and sqrtA ≈ 0.750.
  f.SetGain(-10.0);
  EXPECT_NEAR(f.A * f.A, std::pow(10.0, -10.0 / 20.0), 1e-15);
  EXPECT_NEAR(f.sqrtA * f.sqrtA, f.A, 1e-15);
  // Copying the new gain pair into the snapshot lets memcmp prove that no other byte moved.
  before.A = f.A;
  before.sqrtA = f.sqrtA;
  EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
}

class SvfRejectedModeTest : public testing::TestWithParam<int32_t> {};

TEST_P(SvfRejectedModeTest, WritesNothing) {
  StateVariableFilter f = Designed(kHighShelf, 3000.0, 0.7, 5.0, 48000.0);
  for (int n = 0; n < 5; ++n) f.Process(0.2 * n);
  const StateVariableFilter before = f;
  // Frequency, Q and rate all differ from the current design, so any partial write would show up
  // in the memcmp.
  f.Design(500.0, 3.0, static_cast<SvfMode>(GetParam()), 96000.0);
  EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, SvfRejectedModeTest,
                         testing::Values(9, -1, 100, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           const int32_t m = info.param;
                           // INT32_MIN is named before the general case because -m would overflow
                           // for it.
                           if (m == std::numeric_limits<int32_t>::min()) return std::string("Int32Min");
                           if (m == std::numeric_limits<int32_t>::max()) return std::string("Int32Max");
                           // Negative values get the word Minus, since test names may hold only
                           // letters, digits and underscores.
                           return m < 0 ? "Minus" + std::to_string(-m) : std::to_string(m);
                         });

TEST(StateVariableFilter, RedesignKeepsIntegratorState) {
  StateVariableFilter steady = Designed(kLowShelf, 150.0, 0.7, -7.0, 48000.0);
  StateVariableFilter redesigned = steady;
  for (int n = 0; n < 500; ++n) {
    const double in = std::cos(0.05 * n);
    // Every 32 samples, the first included, the copy is redesigned with its own settings.
    // Bit-equal outputs show that SetGain and Design keep the integrators and recompute the same
    // coefficients.
    if (n % 32 == 0) {
      redesigned.SetGain(-7.0);
      redesigned.Design(150.0, 0.7, kLowShelf, 48000.0);
    }
    ASSERT_EQ(redesigned.Process(in), steady.Process(in)) << n;
  }
}

TEST(StateVariableFilter, DesignLeavesStatesAndGain) {
  StateVariableFilter f = Designed(kPeak, 700.0, 1.0, 3.0, 48000.0);
  for (int n = 0; n < 9; ++n) f.Process(std::sin(n));
  const StateVariableFilter before = f;
  for (const ModeCase& m : kModes) {
    f.Design(1234.0, 0.5, m.mode, 44100.0);
    // The seven doubles from A onward (A, sqrtA, both integrator states and the three stored
    // outputs) stay unchanged for every mode and a new rate.
    EXPECT_EQ(std::memcmp(&f.A, &before.A, 7 * sizeof(double)), 0) << m.name;
  }
}

}  // namespace
