/*
 * Checks a 129-tap half-band filter record by feeding it one sample per Process call and reading
 * its output and public fields. A helper records the impulse response of a fresh record, and
 * ResponseOf and ToDb turn that response into gain at a fraction of Nyquist. A tiny offset shows
 * up in every output and flips sign after each call, so exact checks allow about 2e-15 of residue.
 * Reset zeroes the history and tap slots but keeps the offset, and the taps come back on the
 * following call.
 */
#include "dsp/HalfBandFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

#include "tests/dsp/FrequencyResponse.h"

namespace {

using namespace tarnivo::test;

static_assert(std::is_standard_layout_v<HalfBandFilter>);
// The record is plain data of 259 doubles: the offset, then 129 history slots, then 129
// coefficient slots, at byte offsets 0, 8 and 1040.
static_assert(sizeof(HalfBandFilter) == (1 + 129 + 129) * sizeof(double));
static_assert(offsetof(HalfBandFilter, denormalOffset) == 0 && offsetof(HalfBandFilter, history) == 8 &&
              offsetof(HalfBandFilter, coefficients) == 8 + 129 * 8);

constexpr double kOffset = 1e-15;

// Impulse response of a fresh record, 129 calls long. The offset residue (about
// 1e-15) stays in it; it lies some 250 dB below anything measured here.
std::vector<double> ImpulseResponse() {
  HalfBandFilter f;
  std::vector<double> h(129);
  for (size_t n = 0; n < h.size(); ++n) h[n] = f.Process(n == 0 ? 1.0 : 0.0);
  return h;
}

double GainDb(const std::vector<double>& h, double fractionOfNyquist) {
  // The fraction maps to radians per sample, so 0.5 of Nyquist is kPi/2, a quarter of the sample
  // rate.
  return ToDb(std::abs(ResponseOf(h, kPi * fractionOfNyquist)));
}

TEST(HalfBandFilter, FirstCallReturnsTheOffsetWhateverTheInput) {
  // Even 1e300 leaves no trace in the first output, and after that call the offset has flipped to
  // -kOffset.
  for (double in : {0.0, 1.0, -3.75, 1e300, -1e-300}) {
    HalfBandFilter f;
    EXPECT_EQ(f.Process(in), kOffset) << in;
    EXPECT_EQ(f.denormalOffset, -kOffset);
  }
}

TEST(HalfBandFilter, ResetClearsEverythingButTheOffset) {
  for (int calls : {1, 2, 7, 130}) {
    HalfBandFilter f;
    for (int n = 0; n < calls; ++n) f.Process(0.5 + n);
    const double offset = f.denormalOffset;
    f.Reset();
    EXPECT_EQ(f.denormalOffset, offset);
    for (int i = 0; i < 129; ++i) {
      ASSERT_EQ(f.history[i], 0.0);
      ASSERT_EQ(f.coefficients[i], 0.0);
    }
    // After an odd number of calls the offset is negative, so the first output is too.
    EXPECT_EQ(f.Process(2.0), calls % 2 ? -kOffset : kOffset);
    // The tap slots come back on the next call: the record filters normally.
    HalfBandFilter fresh;
    fresh.Process(2.0);
    // The 3e-15 tolerance covers the two records' offsets having opposite signs when calls is odd,
    // a gap of 2e-15.
    EXPECT_NEAR(f.Process(0.0), fresh.Process(0.0), 3e-15);
  }
}

TEST(HalfBandFilter, ImpulseWalksThroughTheTaps) {
  const std::vector<double> h = ImpulseResponse();
  // Index 0 holds only the offset, so the impulse first appears at index 1. The taps are symmetric
  // about the 0.5 centre at index 64, which is why h[1] equals h[127].
  EXPECT_EQ(h[0], kOffset);
  EXPECT_NEAR(h[1], -0.000005, 2e-15);
  EXPECT_NEAR(h[3], 0.000012, 2e-15);
  EXPECT_NEAR(h[64], 0.5, 2e-15);
  EXPECT_NEAR(h[127], -0.000005, 2e-15);
  for (size_t n = 0; n < h.size(); n += 2) {
    if (n != 64) {
      EXPECT_LE(std::abs(h[n]), 2e-15) << n;  // even distances are zero taps
    }
  }
  HalfBandFilter f;
  f.Process(1.0);
  // After 128 further calls the impulse has left the window, so only offset residue remains.
  for (int n = 1; n < 300; ++n) {
    const double y = f.Process(0.0);
    if (n >= 128) {
      ASSERT_LE(std::abs(y), 2e-15) << n;
    }
  }
}

TEST(HalfBandFilter, ConstantInputSettlesAtTheDcGain) {
  HalfBandFilter f;
  double previous = 0.0;
  for (int n = 1; n <= 400; ++n) {
    const double y = f.Process(1.0);
    // From call 129 on, the window holds only 1.0 inputs, so the output is the tap sum 0.999994
    // plus the alternating offset.
    if (n >= 129) {
      // measured 0.999994 ± 1e-15, alternating from call to call
      ASSERT_NEAR(y, 0.999994, 2e-15) << n;
      if (n > 129) {
        EXPECT_NE(y, previous);
      }
    }
    previous = y;
  }
}

TEST(HalfBandFilter, PassAndStopBands) {
  const std::vector<double> h = ImpulseResponse();
  EXPECT_NEAR(std::abs(ResponseOf(h, 0.0)), 0.999994, 1e-12);
  EXPECT_NEAR(std::abs(ResponseOf(h, kPi * 0.5)), 0.5, 1e-9);
  double passWorst = 0.0, stopWorst = -400.0, farWorst = -400.0;
  for (int i = 0; i <= 2000; ++i) {
    const double r = i / 2000.0;
    const double g = GainDb(h, r);
    if (r <= 0.45) passWorst = std::max(passWorst, std::abs(g));
    if (r >= 0.55) stopWorst = std::max(stopWorst, g);
    if (r >= 0.6) farWorst = std::max(farWorst, g);
  }
  EXPECT_LT(passWorst, 0.0002);  // measured 0.00014 dB
  EXPECT_LT(stopWorst, -95.0);   // measured −95.8 dB
  EXPECT_LT(farWorst, -100.0);   // measured −101.5 dB
  EXPECT_LT(GainDb(h, 0.6), -100.0);
}

TEST(HalfBandFilter, NonFiniteInputClearsAfterTheWindow) {
  HalfBandFilter f;
  EXPECT_TRUE(std::isnan(f.Process(std::numeric_limits<double>::quiet_NaN())));
  // The NaN stays in the 129-slot window through call 129 and is gone by call 130.
  for (int n = 2; n <= 129; ++n) ASSERT_FALSE(std::isfinite(f.Process(0.0))) << n;
  EXPECT_LE(std::abs(f.Process(0.0)), 2e-15);
}

}  // namespace
