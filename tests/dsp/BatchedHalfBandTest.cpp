// The batched half-band routines against the records' own steps, call for call: the same output bits
// (a NaN as any NaN) and the same records after every batch, whatever the values (silence, signed zeros,
// subnormals, huge, infinite, NaN) and whatever the batch length.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "dsp/BatchedHalfBand.h"
#include "dsp/LaneWidth.h"
#include "tests/support/SameBits.h"

namespace {

using tarnivo::test::SameBits;
using tarnivo::test::SameRecord;

// Mostly ordinary signal; now and then a run of one troublesome kind of value.
class Values {
 public:
  explicit Values(uint32_t seed) : rng_(seed) {}

  void NextRun() {
    kind_ = std::uniform_int_distribution<int>(0, 11)(rng_);
    left_ = std::uniform_int_distribution<int>(1, 300)(rng_);
  }
  double Next() {
    if (--left_ <= 0) NextRun();
    const double u = std::uniform_real_distribution<double>(-1.0, 1.0)(rng_);
    switch (kind_) {
      case 0: return 0.0;
      case 1: return -0.0;
      case 2: return u * 1e-310;
      case 3: return u * 1e305;
      case 4: return std::uniform_int_distribution<int>(0, 40)(rng_) == 0 ? std::numeric_limits<double>::infinity() : u;
      case 5:
        return std::uniform_int_distribution<int>(0, 40)(rng_) == 0 ? std::numeric_limits<double>::quiet_NaN() : u;
      case 6: return u * 1e-15;
      default: return u;
    }
  }

 private:
  std::mt19937 rng_;
  int kind_ = 7;
  int left_ = 0;
};

// Each seed runs with the sums two lanes wide and, where the processor can, four and eight.
class BatchedHalfBandTest : public ::testing::TestWithParam<std::tuple<uint32_t, int>> {
 protected:
  void SetUp() override {
    if (lanes::UseWidth(Lanes()) != Lanes())
      GTEST_SKIP() << "this processor has no " << (Lanes() == 8 ? "AVX-512" : "AVX2") << " for " << Lanes() << " lanes";
  }
  void TearDown() override { lanes::UseWidth(8); }
  static uint32_t Seed() { return std::get<0>(GetParam()); }
  static int Lanes() { return std::get<1>(GetParam()); }

  int32_t NextLength() {
    const int32_t n = std::uniform_int_distribution<int32_t>(0, batched::kMaxCalls)(lengths_);
    return std::uniform_int_distribution<int>(0, 3)(lengths_) == 0 ? n % 9 : n;
  }
  std::mt19937 lengths_{Seed() * 7919u};
  Values values_{Seed()};
};

TEST_P(BatchedHalfBandTest, UpsamplingMatchesTheStepCallForCall) {
  HalfBandFilter batched, stepped;
  for (int round = 0; round < 3000; ++round) {
    if (round % 500 == 250) {  // a reset leaves the offset's sign as it was
      batched.Reset();
      stepped.Reset();
    }
    const int32_t n = NextLength();
    double x[batched::kMaxCalls], p0[batched::kMaxCalls], p1[batched::kMaxCalls];
    for (int32_t i = 0; i < n; ++i) x[i] = values_.Next();
    batched::Upsample(batched, x, n, p0, p1);
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_TRUE(SameBits(p0[i], stepped.Process(x[i]))) << "round " << round << " call " << i;
      ASSERT_TRUE(SameBits(p1[i], stepped.Process(0.0))) << "round " << round << " call " << i;
    }
    ASSERT_TRUE(SameRecord(batched, stepped)) << "round " << round;
  }
}

TEST_P(BatchedHalfBandTest, DownsamplingMatchesTheStepCallForCall) {
  HalfBandFilter batched, stepped;
  stepped.Process(0.0);  // an odd number of calls before the reset: the offset starts negative
  stepped.Reset();
  batched = stepped;
  for (int round = 0; round < 3000; ++round) {
    const int32_t n = NextLength();
    double s0[batched::kMaxCalls], s1[batched::kMaxCalls], out[batched::kMaxCalls];
    for (int32_t i = 0; i < n; ++i) {
      s0[i] = values_.Next();
      s1[i] = values_.Next();
    }
    batched::Downsample(batched, s0, s1, n, out);
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_TRUE(SameBits(out[i], stepped.Process(s0[i]))) << "round " << round << " call " << i;
      stepped.Process(s1[i]);
    }
    ASSERT_TRUE(SameRecord(batched, stepped)) << "round " << round;
  }
}

TEST_P(BatchedHalfBandTest, DecimatingMatchesTheStepCallForCall) {
  HalfBandDecimator batched, stepped;
  for (int round = 0; round < 3000; ++round) {
    if (round % 500 == 250) {
      batched.Reset();
      stepped.Reset();
    }
    const int32_t n = NextLength();
    double older[batched::kMaxCalls], newer[batched::kMaxCalls], out[batched::kMaxCalls];
    for (int32_t i = 0; i < n; ++i) {
      older[i] = values_.Next();
      newer[i] = values_.Next();
    }
    batched::Decimate(batched, older, newer, n, out);
    for (int32_t i = 0; i < n; ++i)
      ASSERT_TRUE(SameBits(out[i], stepped.Process(older[i], newer[i]))) << "round " << round << " call " << i;
    ASSERT_TRUE(SameRecord(batched, stepped)) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, BatchedHalfBandTest,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u), ::testing::Values(2, 4, 8)),
                         [](const auto& info) {
                           return "Seed" + std::to_string(std::get<0>(info.param)) + "Lanes" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
