#include "dsp/HalfBandDecimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

#include "tests/dsp/FrequencyResponse.h"

namespace {

using namespace tarnivo::test;

static_assert(std::is_standard_layout_v<HalfBandDecimator>);
static_assert(sizeof(HalfBandDecimator) == (65 + 33) * sizeof(double));
static_assert(offsetof(HalfBandDecimator, history) == 0 && offsetof(HalfBandDecimator, coefficients) == 65 * 8);

// The non-zero taps by distance from the centre, 1, 3, ..., 31, kept here apart from
// the filter's own table so a mistyped tap shows up.
constexpr double kOddTaps[16] = {0.316897, -0.101933, 0.056928, -0.036479, 0.0245,   -0.016631, 0.011189, -0.007364,
                                 0.00469,  -0.002862, 0.001653, -0.000891, 0.000438, -0.000189, 0.000067, -0.000016};

// The 65-tap response at the twice rate, rebuilt from the two phases: an older
// impulse lands on the even taps, a newer one on the odd taps. Output is halved to
// undo the decimator's gain of 2.
std::vector<double> TwiceRateResponse() {
  std::vector<double> h(65, 0.0);
  HalfBandDecimator older, newer;
  for (int c = 1; c <= 34; ++c) {
    const double fromOlder = older.Process(c == 1 ? 1.0 : 0.0, 0.0);
    const double fromNewer = newer.Process(0.0, c == 1 ? 1.0 : 0.0);
    if (2 * (c - 1) <= 64) h[2 * (c - 1)] = fromOlder / 2;
    if (c >= 2 && 2 * (c - 1) - 1 <= 64) h[2 * (c - 1) - 1] = fromNewer / 2;
    if (c == 34) {
      EXPECT_EQ(fromOlder, 0.0);
      EXPECT_EQ(fromNewer, 0.0);
    }
  }
  return h;
}

TEST(HalfBandDecimator, OlderSamplesPassExactlyAfterSixteenCalls) {
  HalfBandDecimator d;
  std::vector<double> older;
  for (int c = 1; c <= 200; ++c) {
    older.push_back(std::sin(0.7 * c) * 3.0 + (c % 5));
    const double y = d.Process(older.back(), 0.0);
    if (c <= 16) {
      ASSERT_EQ(y, 0.0) << c;
    } else {
      ASSERT_EQ(y, older[c - 17]) << c;
    }
  }
  HalfBandDecimator ones;
  for (int c = 1; c <= 40; ++c) EXPECT_EQ(ones.Process(1.0, 0.0), c >= 17 ? 1.0 : 0.0) << c;
}

TEST(HalfBandDecimator, NewerImpulseWalksTheOddTaps) {
  HalfBandDecimator d;
  EXPECT_EQ(d.Process(0.0, 1.0), 0.0);
  for (int c = 2; c <= 40; ++c) {
    const double y = d.Process(0.0, 0.0);
    double expected = 0.0;
    if (c <= 17)
      expected = 2.0 * kOddTaps[17 - c];  // distance 31 inward to 1
    else if (c <= 33)
      expected = 2.0 * kOddTaps[c - 18];  // distance 1 outward to 31
    EXPECT_EQ(y, expected) << "call " << c;
  }
}

TEST(HalfBandDecimator, ConstantStreamsSettle) {
  double dcGain = 0.5;
  for (double t : kOddTaps) dcGain += 2.0 * t;
  HalfBandDecimator both, newerOnly;
  double yBoth = 0.0, yNewer = 0.0;
  for (int c = 0; c < 40; ++c) {
    yBoth = both.Process(1.0, 1.0);
    yNewer = newerOnly.Process(0.0, 1.0);
  }
  // Twice the gain at 0 Hz: measured 1.999988 (the sum of the 33 slots doubled
  // would be 1.499994, which is not what the filter does).
  EXPECT_NEAR(yBoth, 2.0 * dcGain, 1e-15);
  EXPECT_NEAR(yBoth, 1.999988, 1e-15);
  EXPECT_NEAR(yNewer, 2.0 * dcGain - 1.0, 1e-15);
}

TEST(HalfBandDecimator, NewerSampleOfACallDoesNotCountInIt) {
  HalfBandDecimator d;
  for (int c = 0; c < 50; ++c) d.Process(std::cos(c), std::sin(c));
  HalfBandDecimator other = d;
  EXPECT_EQ(d.Process(0.4, -7.0), other.Process(0.4, 123.0));
}

TEST(HalfBandDecimator, PassAndStopBands) {
  const std::vector<double> h = TwiceRateResponse();
  EXPECT_EQ(h[32], 0.5);
  EXPECT_NEAR(std::abs(ResponseOf(h, 0.0)), 0.999994, 1e-12);
  EXPECT_NEAR(std::abs(ResponseOf(h, kPi * 0.5)), 0.5, 1e-9);
  double passWorst = 0.0, stopWorst = -400.0;
  for (int i = 0; i <= 2000; ++i) {
    const double r = i / 2000.0;
    const double g = ToDb(std::abs(ResponseOf(h, kPi * r)));
    if (r <= 0.40) passWorst = std::max(passWorst, std::abs(g));
    if (r >= 0.60) stopWorst = std::max(stopWorst, g);
  }
  EXPECT_LT(passWorst, 0.0002);  // measured 0.000145 dB
  EXPECT_LT(stopWorst, -95.0);   // measured −95.6 dB
}

TEST(HalfBandDecimator, ResetClearsTheWindow) {
  HalfBandDecimator d;
  for (int c = 0; c < 20; ++c) d.Process(1.0 + c, -2.0 * c);
  d.Reset();
  for (double h : d.history) ASSERT_EQ(h, 0.0);
  for (double k : d.coefficients) ASSERT_EQ(k, 0.0);
  for (int c = 1; c <= 16; ++c) ASSERT_EQ(d.Process(5.0, 0.0), 0.0);
  EXPECT_EQ(d.Process(0.0, 0.0), 5.0);
}

TEST(HalfBandDecimator, NonFiniteInputStaysForItsWindow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  HalfBandDecimator older, newer;
  for (int c = 1; c <= 40; ++c) {
    const double yo = older.Process(c == 1 ? nan : 0.0, 0.0);
    const double yn = newer.Process(0.0, c == 1 ? nan : 0.0);
    EXPECT_EQ(std::isnan(yo), c <= 33) << c;
    EXPECT_EQ(std::isnan(yn), c >= 2 && c <= 33) << c;
  }
}

}  // namespace
