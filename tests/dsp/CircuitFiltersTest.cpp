/*
 * Checks the three circuit filter records (low, mid, high) against the responses their
 * coefficients describe. WithDesigned turns a band and step into a record with freshly set
 * coefficients and hands it to a generic lambda, so each parameterised test covers all three
 * types. Some tests run over every set: flat and inverting at mid travel, mirror images about mid
 * travel, poles inside the unit circle, and a Process step that matches the coefficients. Per-band
 * suites then pin measured shelf and bell figures, and the remaining tests check byte layout,
 * rejected steps, setters and silence.
 */
#include "dsp/CircuitFilters.h"

#include <gtest/gtest.h>

#include <complex>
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

// Host rate. The low and high bands run at it; the mid band runs at twice it.
constexpr double kFs = 48000.0;

// Twelve doubles in the order x, y, x1, x2, y1, y2, a0..a2, b0..b2, with no vtable. The memcmp
// tests below depend on this: the first six doubles are the histories, and a whole record is 12
// doubles.
template <typename Record>
constexpr bool HasCircuitLayout() {
  return std::is_standard_layout_v<Record> && sizeof(Record) == 12 * sizeof(double) && offsetof(Record, x) == 0 &&
         offsetof(Record, y) == 8 && offsetof(Record, x1) == 16 && offsetof(Record, x2) == 24 &&
         offsetof(Record, y1) == 32 && offsetof(Record, y2) == 40 && offsetof(Record, a0) == 48 &&
         offsetof(Record, a1) == 56 && offsetof(Record, a2) == 64 && offsetof(Record, b0) == 72 &&
         offsetof(Record, b1) == 80 && offsetof(Record, b2) == 88 && !std::is_polymorphic_v<Record>;
}
static_assert(HasCircuitLayout<LowCircuitFilter>());
static_assert(HasCircuitLayout<MidCircuitFilter>());
static_assert(HasCircuitLayout<HighCircuitFilter>());

enum class Band { kLow, kMid, kHigh };

// One coefficient set as the plug-in drives it at 48 kHz: the low band with K = 3·fs,
// the mid bands at their running rate 2·fs with K = 2·fs, the high band with
// K = fs / highStep.
struct SetCase {
  Band band;
  int32_t step;
};

const char* BandName(Band b) { return b == Band::kLow ? "Low" : b == Band::kMid ? "Mid" : "High"; }
void PrintTo(const SetCase& c, std::ostream* os) { *os << BandName(c.band) << " step " << c.step; }

// Rate at which a set's response is evaluated. Only mid runs at 2·kFs, even though the low band's
// K is 3·fs.
double RunningRate(const SetCase& c) { return c.band == Band::kMid ? 2.0 * kFs : kFs; }
// Low and mid pots span 0.01 to 0.99, while high spans 0 to 1. Tests derive both ends from this
// value, for example 1 − PotLow for the far end.
double PotLow(const SetCase& c) { return c.band == Band::kHigh ? 0.0 : 0.01; }

// The callback receives an lvalue. Lambdas taking auto by value get their own copy, so Process
// calls inside a test never leak into another.
template <typename Fn>
void WithDesigned(const SetCase& c, double P, Fn&& fn) {
  switch (c.band) {
    case Band::kLow: {
      LowCircuitFilter f;
      f.SetCoefficients(3.0 * kFs, P, c.step);
      fn(f);
      break;
    }
    case Band::kMid: {
      MidCircuitFilter f;
      f.SetCoefficients(2.0 * kFs, P, c.step);
      fn(f);
      break;
    }
    case Band::kHigh: {
      HighCircuitFilter f;
      // The high band takes K directly and no step argument. highStep 1 gives K = 48000, and
      // highStep 5 gives 9600.
      f.SetCoefficients(kFs / c.step, P);
      fn(f);
      break;
    }
  }
}

std::string CaseName(const testing::TestParamInfo<SetCase>& info) {
  return std::string(BandName(info.param.band)) + std::to_string(info.param.step);
}

// "Step1", for the cases that name a step.
template <typename Case>
std::string StepName(const testing::TestParamInfo<Case>& info) {
  return "Step" + std::to_string(info.param.step);
}

// 4 low + 6 mid + 5 high = 15 sets.
std::vector<SetCase> AllSets() {
  std::vector<SetCase> cases;
  for (int32_t s = 1; s <= 4; ++s) cases.push_back({Band::kLow, s});
  for (int32_t s = 1; s <= 6; ++s) cases.push_back({Band::kMid, s});
  for (int32_t s = 1; s <= 5; ++s) cases.push_back({Band::kHigh, s});
  return cases;
}

class CircuitSetTest : public testing::TestWithParam<SetCase> {};

TEST_P(CircuitSetTest, FlatAndInvertingAtMidTravel) {
  const SetCase c = GetParam();
  const double rate = RunningRate(c);
  // At P = 0.5 every grid point must stay within 0.001 dB of unity. A constant 0.25 fed for one
  // second of samples (48000 or 96000 calls) must settle near −0.25, so the band is
  // polarity-inverting rather than merely flat in magnitude.
  WithDesigned(c, 0.5, [&](auto f) {
    double worst = 0.0;
    for (double freq : LogGrid(rate)) worst = std::max(worst, std::abs(BiquadDb(f, freq, rate)));
    EXPECT_LT(worst, 0.001) << "dB";  // measured 0.000174 dB in every set
    const double c0 = 0.25;
    double y = 0.0;
    for (int n = 0; n < static_cast<int>(rate); ++n) y = f.Process(c0);
    EXPECT_LT(y, 0.0);
    EXPECT_LT(std::abs(ToDb(-y / c0)), 0.001);
  });
}

TEST_P(CircuitSetTest, MirrorImageAboutMidTravel) {
  const SetCase c = GetParam();
  const double rate = RunningRate(c);
  const std::vector<double> grid = LogGrid(rate, 300);
  // Boost and cut at P and 1 − P must be reciprocal, so their dB values sum to nearly zero at
  // every frequency. P stays below 0.5 because the upper half is reached as 1 − P.
  for (double P = PotLow(c); P < 0.5; P += 0.07) {
    WithDesigned(c, P, [&](auto lower) {
      WithDesigned(c, 1.0 - P, [&](auto upper) {
        for (double freq : grid) {
          // measured at most 0.00091 dB (mid sets)
          ASSERT_LT(std::abs(BiquadDb(lower, freq, rate) + BiquadDb(upper, freq, rate)), 0.001)
              << "P " << P << " at " << freq << " Hz";
        }
      });
    });
  }
}

TEST_P(CircuitSetTest, StableOverPotTravel) {
  const SetCase c = GetParam();
  const double lo = PotLow(c);
  for (int i = 0; i <= 98; ++i) {
    // Sweeps from lo to 1 − lo in 98 steps. For example, i = 0 gives 0.01 and i = 98 gives 0.99 on
    // the low and mid pots.
    const double P = lo + (1.0 - 2.0 * lo) * i / 98.0;
    WithDesigned(c, P, [&](auto f) {
      ASSERT_GT(f.a0, 0.0) << "P " << P;
      // The poles are roots of a0 z² + a1 z + a2. The complex square root covers conjugate pairs,
      // and both magnitudes below 1 means the recursion is stable. a0 > 0 is asserted first
      // because the roots divide by 2·a0.
      const std::complex<double> root = std::sqrt(std::complex<double>(f.a1 * f.a1 - 4.0 * f.a0 * f.a2));
      EXPECT_LT(std::abs((-f.a1 + root) / (2.0 * f.a0)), 1.0) << "P " << P;
      EXPECT_LT(std::abs((-f.a1 - root) / (2.0 * f.a0)), 1.0) << "P " << P;
    });
  }
}

// The step must realise the response its coefficients describe (signs and history
// order included), and must keep x, y as copies of the newest history.
TEST_P(CircuitSetTest, StepRealisesCoefficientResponse) {
  const SetCase c = GetParam();
  const double rate = RunningRate(c);
  WithDesigned(c, 1.0 - PotLow(c), [&](auto f) {
    // 32768 impulse-response samples. The truncated transform must agree with the closed form to a
    // relative 1e-9, so the tail past this length has to be negligible.
    std::vector<double> h(1 << 15);
    for (size_t n = 0; n < h.size(); ++n) {
      h[n] = f.Process(n == 0 ? 1.0 : 0.0);
      ASSERT_EQ(f.x, f.x1);
      ASSERT_EQ(f.y, f.y1);
    }
    for (double freq : {20.0, 300.0, 3000.0, 15000.0}) {
      const std::complex<double> expected = BiquadResponse(f, freq, rate);
      EXPECT_LT(std::abs(ResponseOf(h, 2.0 * kPi * freq / rate) - expected), 1e-9 * std::abs(expected)) << freq;
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Sets, CircuitSetTest, testing::ValuesIn(AllSets()), CaseName);

struct LowCase {
  int32_t step;
  double halfDbHz;     // where the P = 0.99 boost is down to half its decibels
  double overshootDb;  // dip above the shelf at P = 0.99
};
void PrintTo(const LowCase& c, std::ostream* os) { *os << "step " << c.step; }

class LowCircuitSetTest : public testing::TestWithParam<LowCase> {};

// At z = 1 the gain is the ratio of coefficient sums. NyquistGain uses z = −1, which alternates
// the signs of the middle terms.
double DcGain(const auto& f) { return (f.b0 + f.b1 + f.b2) / (f.a0 + f.a1 + f.a2); }
double NyquistGain(const auto& f) { return (f.b0 - f.b1 + f.b2) / (f.a0 - f.a1 + f.a2); }

TEST_P(LowCircuitSetTest, ShelfAtPotEnds) {
  const LowCase lc = GetParam();
  LowCircuitFilter cut, boost, reference;
  cut.SetCoefficients(3.0 * kFs, 0.01, lc.step);
  boost.SetCoefficients(3.0 * kFs, 0.99, lc.step);
  // Same pot as cut but at step 1: the ratio check below shows the DC level of the cut end does
  // not depend on step.
  reference.SetCoefficients(3.0 * kFs, 0.01, 1);

  // DC gains measured −0.126492 (−17.959 dB) and −7.904843 (+17.958 dB) in all sets.
  EXPECT_NEAR(DcGain(cut), -0.126492, 1e-6);
  EXPECT_NEAR(DcGain(boost), -7.904843, 1e-6);
  // DC gains are negative because the filter inverts, so ToDb is applied to the negated value. For
  // example, −0.126492 becomes −17.959 dB.
  EXPECT_NEAR(ToDb(-DcGain(cut)), -18.0, 0.05);
  EXPECT_NEAR(ToDb(-DcGain(boost)), 18.0, 0.05);
  EXPECT_NEAR(DcGain(cut) / DcGain(reference), 1.0, 1e-7);

  const double dcDb = ToDb(-DcGain(boost));
  double halfHz = 0.0;
  // Scans upward from 1 Hz in 0.05% steps until the boost falls under half its DC dB. halfHz stays
  // 0 if it never does.
  for (double freq = 1.0; freq < kFs / 2; freq *= 1.0005) {
    if (BiquadDb(boost, freq, kFs) < dcDb / 2) {
      halfHz = freq;
      break;
    }
  }
  EXPECT_NEAR(halfHz, lc.halfDbHz, 0.02 * lc.halfDbHz);

  double dip = 0.0;
  // dip starts at 0, so only excursions below 0 dB count as overshoot. The check after it requires
  // the shelf to return to unity just below Nyquist.
  for (double freq : LogGrid(kFs, 4000)) dip = std::min(dip, BiquadDb(boost, freq, kFs));
  EXPECT_NEAR(-dip, lc.overshootDb, 0.005);
  EXPECT_NEAR(BiquadDb(boost, 0.4999 * kFs, kFs), 0.0, 0.01);
}

// Measured: 33.2, 64.7, 130.8, 353.5 Hz; 0.052, 0.093, 0.160, 0.288 dB.
INSTANTIATE_TEST_SUITE_P(Steps, LowCircuitSetTest,
                         testing::Values(LowCase{1, 33.0, 0.05}, LowCase{2, 65.0, 0.09}, LowCase{3, 131.0, 0.16},
                                         LowCase{4, 354.0, 0.29}),
                         StepName<LowCase>);

struct MidCase {
  int32_t step;
  double centreHz;  // at 48 kHz, running rate 96 kHz
};
void PrintTo(const MidCase& c, std::ostream* os) { *os << "step " << c.step; }

class MidCircuitSetTest : public testing::TestWithParam<MidCase> {};

// Peak or dip of the bell found on a fine log grid.
double BellCentre(const MidCircuitFilter& f, double rate) {
  double best = 0.0, at = 0.0;
  for (double freq = 20.0; freq < rate / 2; freq *= 1.0002) {
    const double g = std::abs(BiquadDb(f, freq, rate));
    if (g > best) {
      best = g;
      at = freq;
    }
  }
  return at;
}

TEST_P(MidCircuitSetTest, BellAtPotEnds) {
  const MidCase mc = GetParam();
  const double rate = 2.0 * kFs;
  MidCircuitFilter boost, cut;
  // The mid pot runs the other way from the low pot: 0.01 boosts and 0.99 cuts.
  boost.SetCoefficients(rate, 0.01, mc.step);
  cut.SetCoefficients(rate, 0.99, mc.step);

  const double centre = BellCentre(boost, rate);
  EXPECT_NEAR(centre, mc.centreHz, 0.01 * mc.centreHz);
  EXPECT_NEAR(BellCentre(cut, rate), centre, 0.002 * centre);
  // measured +18.3915 and −18.3924 dB
  EXPECT_NEAR(BiquadDb(boost, centre, rate), 18.4, 0.05);
  EXPECT_NEAR(BiquadDb(cut, centre, rate), -18.4, 0.05);
  // A negative real part at the centre means the inversion still holds at the peak of the bell.
  EXPECT_LT(BiquadResponse(boost, centre, rate).real(), 0.0);
  EXPECT_LT(BiquadResponse(cut, centre, rate).real(), 0.0);

  for (const MidCircuitFilter* f : {&boost, &cut}) {
    EXPECT_LT(DcGain(*f), 0.0);
    EXPECT_LT(std::abs(ToDb(-DcGain(*f))), 0.001);  // measured 0.000174 dB
    // Away from the bell the band is unity and inverted at both ends: DC within 0.001 dB and
    // Nyquist near −1.
    EXPECT_NEAR(NyquistGain(*f), -1.0, 1e-4);
  }

  const double peakDb = BiquadDb(boost, centre, rate);
  // Widens lo and hi by 0.05% steps until each drops below half the peak dB. log2(hi/lo) is then
  // the bell width in octaves.
  double lo = centre, hi = centre;
  while (BiquadDb(boost, lo, rate) > peakDb / 2) lo /= 1.0005;
  while (BiquadDb(boost, hi, rate) > peakDb / 2) hi *= 1.0005;
  // measured 2.55, 2.65, 2.52, 2.61, 2.36, 2.19 octaves (steps 1 to 6)
  EXPECT_GT(std::log2(hi / lo), 2.15);
  EXPECT_LT(std::log2(hi / lo), 2.7);
}

// Measured: 355.9, 678.5, 1598.1, 3087.0, 4717.8, 7784.8 Hz.
INSTANTIATE_TEST_SUITE_P(Steps, MidCircuitSetTest,
                         testing::Values(MidCase{1, 356.0}, MidCase{2, 679.0}, MidCase{3, 1600.0}, MidCase{4, 3090.0},
                                         MidCase{5, 4720.0}, MidCase{6, 7780.0}),
                         StepName<MidCase>);

struct HighCase {
  int32_t highStep;
  double halfDbHz;  // where the P = 1 boost reaches half its decibels, at 48 kHz
};
void PrintTo(const HighCase& c, std::ostream* os) { *os << "highStep " << c.highStep; }

class HighCircuitSetTest : public testing::TestWithParam<HighCase> {};

TEST_P(HighCircuitSetTest, ShelfAtPotEnds) {
  const HighCase hc = GetParam();
  HighCircuitFilter cut, boost, reference;
  // The high pot runs from 0 (cut) to 1 (boost). reference uses K = kFs, and the ratio check shows
  // the Nyquist gain is the same for every highStep.
  cut.SetCoefficients(kFs / hc.highStep, 0.0);
  boost.SetCoefficients(kFs / hc.highStep, 1.0);
  reference.SetCoefficients(kFs, 1.0);

  // The Nyquist gain is num2/den2 whatever K is: measured −16.188 and +16.187 dB.
  EXPECT_LT(NyquistGain(boost), 0.0);
  EXPECT_NEAR(ToDb(-NyquistGain(cut)), -16.2, 0.05);
  EXPECT_NEAR(ToDb(-NyquistGain(boost)), 16.2, 0.05);
  EXPECT_NEAR(NyquistGain(boost) / NyquistGain(reference), 1.0, 1e-9);

  const double nyqDb = ToDb(-NyquistGain(boost));
  double halfHz = 0.0;
  // Starts at 2 kHz, below every expected half point (5157 Hz at highStep 1), and rises in 0.02%
  // steps until the boost reaches half its Nyquist dB.
  for (double freq = 2000.0; freq < kFs / 2; freq *= 1.0002) {
    if (BiquadDb(boost, freq, kFs) >= nyqDb / 2) {
      halfHz = freq;
      break;
    }
  }
  EXPECT_NEAR(halfHz, hc.halfDbHz, 0.01 * hc.halfDbHz);

  // Bump of opposite sign below the shelf; measured 0.932 dB at about 657 Hz × highStep.
  for (const HighCircuitFilter* f : {&cut, &boost}) {
    // The sign flip makes the search find the cut's positive bump and the boost's negative dip as
    // the same positive maximum. For example, at highStep 5 the bump is expected at 3250 Hz ±
    // 97.5.
    const double sign = f == &cut ? 1.0 : -1.0;
    double best = 0.0, at = 0.0;
    for (double freq = 100.0; freq < 8000.0; freq *= 1.001) {
      const double g = sign * BiquadDb(*f, freq, kFs);
      if (g > best) {
        best = g;
        at = freq;
      }
    }
    EXPECT_NEAR(best, 0.93, 0.01);
    EXPECT_NEAR(at, 650.0 * hc.highStep, 0.03 * 650.0 * hc.highStep);
  }
}

// Measured: 5157, 9351, 12394, 14543, 16086 Hz.
INSTANTIATE_TEST_SUITE_P(HighSteps, HighCircuitSetTest,
                         testing::Values(HighCase{1, 5160.0}, HighCase{2, 9350.0}, HighCase{3, 12400.0},
                                         HighCase{4, 14500.0}, HighCase{5, 16100.0}),
                         [](const testing::TestParamInfo<HighCase>& info) {
                           return "HighStep" + std::to_string(info.param.highStep);
                         });

// The low sets follow a pattern that exposes a mistyped factor.
TEST(CircuitTables, LowSetsKeepTheirSymmetry) {
  for (const circuit::CoefficientSet& s : circuit::kLowSets) {
    // EXPECT_EQ compares exact doubles, so paired entries must hold identical values, not merely
    // close ones.
    EXPECT_EQ(s.num0.c1, s.den0.c1);
    EXPECT_EQ(s.num0.c2, 0.0);
    for (const circuit::Poly* p : {&s.num1, &s.num2, &s.den1, &s.den2}) EXPECT_EQ(p->c1, -p->c2);
    EXPECT_EQ(s.num2.c0, 0.0);
    EXPECT_EQ(s.den2.c0, 0.0);
  }
}

TEST(CircuitFilters, NewRecordIsAllZero) {
  const LowCircuitFilter low;
  const MidCircuitFilter mid;
  const HighCircuitFilter high;
  // memcmp against twelve zero doubles demands all-bits-zero in every field, coefficients
  // included, so a default-constructed record holding −0.0 would fail.
  const double zeros[12] = {};
  EXPECT_EQ(std::memcmp(&low, zeros, sizeof zeros), 0);
  EXPECT_EQ(std::memcmp(&mid, zeros, sizeof zeros), 0);
  EXPECT_EQ(std::memcmp(&high, zeros, sizeof zeros), 0);
}

// Feeds a short burst so the histories are non-zero before the call under test.
template <typename Record>
void Excite(Record& f) {
  // Inputs step from −0.5 by 0.3 up to about 1.3, so x, y and both delay slots all become
  // non-zero.
  for (int n = 0; n < 7; ++n) f.Process(0.3 * n - 0.5);
}

struct RejectedStep {
  Band band;
  int32_t step;
};
void PrintTo(const RejectedStep& r, std::ostream* os) { *os << BandName(r.band) << " step " << r.step; }
// Parameter names may only hold letters, digits and underscores, so −1 is spelled Minus1 and the
// extremes Int32Min and Int32Max.
std::string RejectedName(const testing::TestParamInfo<RejectedStep>& info) {
  const int32_t s = info.param.step;
  const std::string step = s == std::numeric_limits<int32_t>::min()   ? "Int32Min"
                           : s == std::numeric_limits<int32_t>::max() ? "Int32Max"
                           : s < 0                                    ? "Minus" + std::to_string(-s)
                                                                      : std::to_string(s);
  return std::string(BandName(info.param.band)) + step;
}

class RejectedStepTest : public testing::TestWithParam<RejectedStep> {};

TEST_P(RejectedStepTest, WritesNothingAndKeepsRunning) {
  auto check = [](auto f, int32_t step) {
    // Starts from a valid set (step 2), then tries a different K and P with a bad step. The record
    // must stay byte-identical, and its next 16 outputs must match an untouched copy exactly.
    f.SetCoefficients(2.0 * kFs, 0.3, 2);
    Excite(f);
    const auto before = f;
    f.SetCoefficients(1.5 * kFs, 0.8, step);
    ASSERT_EQ(std::memcmp(&f, &before, sizeof f), 0);
    auto untouched = before;
    for (int n = 0; n < 16; ++n) EXPECT_EQ(f.Process(n & 1 ? 1.0 : -0.25), untouched.Process(n & 1 ? 1.0 : -0.25));
  };
  const RejectedStep r = GetParam();
  if (r.band == Band::kLow) {
    check(LowCircuitFilter{}, r.step);
  } else {
    check(MidCircuitFilter{}, r.step);
  }
}

// Low accepts steps 1 to 4 and mid accepts 1 to 6, so 0, one past the top, −1 and the int32
// extremes all fall outside. High takes no step and is not listed.
INSTANTIATE_TEST_SUITE_P(Steps, RejectedStepTest,
                         testing::Values(RejectedStep{Band::kLow, 0}, RejectedStep{Band::kLow, 5},
                                         RejectedStep{Band::kLow, -1},
                                         RejectedStep{Band::kLow, std::numeric_limits<int32_t>::min()},
                                         RejectedStep{Band::kLow, std::numeric_limits<int32_t>::max()},
                                         RejectedStep{Band::kMid, 0}, RejectedStep{Band::kMid, 7},
                                         RejectedStep{Band::kMid, -1},
                                         RejectedStep{Band::kMid, std::numeric_limits<int32_t>::max()}),
                         RejectedName);

TEST(CircuitFilters, SettersKeepHistories) {
  LowCircuitFilter low;
  MidCircuitFilter mid;
  HighCircuitFilter high;
  low.SetCoefficients(3.0 * kFs, 0.2, 1);
  mid.SetCoefficients(2.0 * kFs, 0.2, 1);
  high.SetCoefficients(kFs, 0.2);
  Excite(low);
  Excite(mid);
  Excite(high);
  const LowCircuitFilter lowBefore = low;
  const MidCircuitFilter midBefore = mid;
  const HighCircuitFilter highBefore = high;
  low.SetCoefficients(3.0 * kFs, 0.9, 4);
  mid.SetCoefficients(2.0 * kFs, 0.9, 6);
  high.SetCoefficients(kFs / 5, 0.9);
  // Only the first six doubles, the histories, are compared. The b0 checks then show the
  // coefficients did change, so the unchanged histories are not explained by a no-op.
  EXPECT_EQ(std::memcmp(&low, &lowBefore, 6 * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(&mid, &midBefore, 6 * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(&high, &highBefore, 6 * sizeof(double)), 0);
  EXPECT_NE(low.b0, lowBefore.b0);
  EXPECT_NE(mid.b0, midBefore.b0);
  EXPECT_NE(high.b0, highBefore.b0);
}

TEST(CircuitFilters, SilenceStaysSilent) {
  // From a zero record with zero input, output and all four history slots must stay exactly 0.0
  // for all 15 sets.
  for (const SetCase& c : AllSets()) {
    WithDesigned(c, 0.7, [&](auto f) {
      for (int n = 0; n < 4; ++n) ASSERT_EQ(f.Process(0.0), 0.0);
      EXPECT_EQ(f.x1, 0.0);
      EXPECT_EQ(f.x2, 0.0);
      EXPECT_EQ(f.y1, 0.0);
      EXPECT_EQ(f.y2, 0.0);
    });
  }
}

}  // namespace
