/*
 * Checks a one-pole smoother record of three doubles a, b and z, whose Process moves z toward the
 * target and returns the new z. The expected values fit a = exp(-2π/(time·rate)) with b = 1 - a,
 * and SetTime changes only a and b, never z. Each step turns zero and subnormal results into +0,
 * while the smallest normal values pass unchanged.
 */
#include "dsp/ParamSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

static_assert(std::is_standard_layout_v<ParamSmoother>);
static_assert(sizeof(ParamSmoother) == 3 * sizeof(double));

bool IsSubnormal(double v) { return std::fpclassify(v) == FP_SUBNORMAL; }

TEST(ParamSmoother, ConstructionCoefficients) {
  const ParamSmoother s;
  EXPECT_NEAR(s.a, 0.974160, 5e-7);
  EXPECT_EQ(s.b, 1.0 - s.a);
  EXPECT_EQ(s.z, 0.0);
}

TEST(ParamSmoother, SetTimeKeepsStateAndSetsThePace) {
  ParamSmoother s;
  s.z = 3.0;
  // 0.0001 s at 48 kHz is 4.8 samples, and exp(-2π/4.8) ≈ 0.27009.
  s.SetTime(0.0001, 48000.0);
  EXPECT_EQ(s.z, 3.0);
  EXPECT_NEAR(s.a, 0.27009, 1e-5);
  EXPECT_EQ(s.b, 1.0 - s.a);
  // Toward a new target: two steps leave about 7 %, four about 0.5 %.
  s.z = 0.0;
  s.Process(1.0);
  // Starting from 0, the remainder after n steps is a^n: 0.27² ≈ 0.073 and 0.27⁴ ≈ 0.0053.
  EXPECT_NEAR(1.0 - s.Process(1.0), 0.073, 0.001);
  s.Process(1.0);
  EXPECT_NEAR(1.0 - s.Process(1.0), 0.0053, 0.0001);

  s.SetTime(0.1, 48000.0);
  EXPECT_NEAR(s.a, 0.99869, 1e-5);
  // Follows the sample rate: the same time at twice the rate gives the square root.
  ParamSmoother fast;
  fast.SetTime(0.1, 96000.0);
  // exp(-2π/9600) squared equals exp(-2π/4800).
  EXPECT_NEAR(fast.a * fast.a, s.a, 1e-15);
}

TEST(ParamSmoother, DecayNeverLeavesASubnormalState) {
  const double smallestNormal = std::numeric_limits<double>::min();
  // With a ≈ 0.27, a start of 4 times the smallest normal decays to about 1.08 times and then 0.29
  // times it, a subnormal that has to be flushed.
  for (double start : {1.0, -1.0, 4.0 * smallestNormal, -3.0 * smallestNormal}) {
    ParamSmoother s;
    s.SetTime(0.0001, 48000.0);
    s.z = start;
    double y = start;
    for (int n = 0; n < 2000; ++n) {
      y = s.Process(0.0);
      ASSERT_FALSE(IsSubnormal(y)) << "start " << start << " step " << n;
      ASSERT_EQ(y, s.z);
    }
    // After 2000 steps every start ends at exactly +0, never at -0.
    EXPECT_EQ(y, 0.0);
    EXPECT_FALSE(std::signbit(y)) << start;
  }
}

TEST(ParamSmoother, FlushesZerosAndSubnormalsToPositiveZero) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    double z, target;
  };
  // -0.0 from -0.0, a subnormal target from zero, and a state just under the
  // smallest normal double.
  const Case cases[] = {{-0.0, -0.0},
                        {0.0, -0.0},
                        {0.0, 1000.0 * tiny},
                        {0.0, -1000.0 * tiny},
                        {std::numeric_limits<double>::min() * 0.9, 0.0}};
  for (const Case& c : cases) {
    ParamSmoother s;
    s.SetTime(0.0001, 48000.0);
    // 0.9 of the smallest normal is already subnormal, so the flush applies to the state as well
    // as the output.
    s.z = c.z;
    const double y = s.Process(c.target);
    EXPECT_EQ(y, 0.0) << c.z << " " << c.target;
    EXPECT_FALSE(std::signbit(y)) << c.z << " " << c.target;
    EXPECT_FALSE(std::signbit(s.z));
  }
  // The smallest normal values pass untouched, sign included.
  ParamSmoother s;
  // a = 0 and b = 1 make each step return the target as it is, which leaves only the flush to be
  // tested.
  s.a = 0.0;
  s.b = 1.0;
  EXPECT_EQ(s.Process(-std::numeric_limits<double>::min()), -std::numeric_limits<double>::min());
  EXPECT_EQ(s.Process(std::numeric_limits<double>::min()), std::numeric_limits<double>::min());
}

TEST(ParamSmoother, SettledStateHoldsItsTarget) {
  ParamSmoother s;
  s.SetTime(0.0001, 44100.0);
  for (double t : {0.5, 50.0, 20.0, -18.0, 1.0}) {
    s.z = t;
    // Holding at its target, a·t + b·t rounds to within about two ulps of t, and 100 more steps
    // add no drift.
    EXPECT_NEAR(s.Process(t), t, 2.0 * std::abs(t) * std::numeric_limits<double>::epsilon());
    for (int n = 0; n < 100; ++n) s.Process(t);
    EXPECT_NEAR(s.z, t, 2.0 * std::abs(t) * std::numeric_limits<double>::epsilon());
  }
}

}  // namespace
