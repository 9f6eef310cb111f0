#include "dsp/Tanh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();
constexpr double kMinNormal = std::numeric_limits<double>::min();
constexpr double kMax = std::numeric_limits<double>::max();

std::uint64_t Bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double FromBits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// Every point and its negation.
void AddBoth(std::vector<double>& v, double x) {
  v.push_back(x);
  v.push_back(-x);
}

// Points within n ulps either side of x.
void AddNeighbours(std::vector<double>& v, double x, int n) {
  double lo = x, hi = x;
  AddBoth(v, x);
  for (int i = 0; i < n; ++i) {
    lo = std::nextafter(lo, 0.0);
    hi = std::nextafter(hi, kInf);
    AddBoth(v, lo);
    AddBoth(v, hi);
  }
}

// A uniform sweep over [0, 1]; every binade from 2^-32 up with random mantissas; the doubles
// around 2^-27, below which tanh x rounds to x, and around 1/4, where the polynomial hands
// over to the exponential.
std::vector<double> NearZero() {
  std::vector<double> v;
  for (int i = 0; i <= 40000; ++i) AddBoth(v, i / 40000.0);
  std::mt19937_64 rng(1);
  for (int e = -32; e < 0; ++e) {
    for (int i = 0; i < 256; ++i) AddBoth(v, std::ldexp(1.0 + (rng() >> 11) * 0x1p-53, e));
  }
  AddNeighbours(v, 0x1p-27, 64);
  AddNeighbours(v, 0.25, 256);
  return v;
}

std::vector<double> Subnormals() {
  std::vector<double> v;
  std::mt19937_64 rng(2);
  for (int i = 0; i < 2000; ++i) AddBoth(v, FromBits(1 + rng() % ((std::uint64_t{1} << 52) - 1)));
  AddNeighbours(v, kMinSubnormal, 4);
  AddNeighbours(v, kMinNormal, 4);
  return v;
}

// Random exponent, mantissa and sign: log-uniform magnitudes from the least subnormal to the
// largest finite double.
std::vector<double> WholeRange() {
  std::vector<double> v;
  std::mt19937_64 rng(3);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t exponent = rng() % 2047;
    v.push_back(FromBits((rng() & 0x800fffffffffffffu) | (exponent << 52)));
  }
  AddBoth(v, kMax);
  return v;
}

// The first double whose exact tanh rounds to 1, found with 300-bit arithmetic (tanhl cannot
// place it: its 64-bit result lies a hair from the midpoint 1 - 2^-54 and rounds twice).
constexpr double kFirstSaturated = 0x1.30fc1931f09cap+4;

// The middle and the saturation: a dense sweep over 0.1 to 25, the points where the
// reduction's k changes ((j + 1/2) ln2 / 2), the working copy's ceiling at 20, and the doubles
// around 19.06 where the exact value starts to round to 1 (kFirstSaturated).
std::vector<double> Middle() {
  std::vector<double> v;
  for (int i = 0; i <= 100000; ++i) AddBoth(v, 0.1 + 24.9 * i / 100000.0);
  for (int j = 0; j <= 58; ++j) AddNeighbours(v, (j + 0.5) * 0.693147180559945309417 / 2.0, 16);
  AddNeighbours(v, 20.0, 16);
  AddNeighbours(v, kFirstSaturated, 2000);
  for (int i = 0; i <= 2000; ++i) AddBoth(v, 19.0 + 0.2 * i / 2000.0);
  return v;
}

struct PointSet {
  const char* name;
  std::vector<double> (*make)();
};
void PrintTo(const PointSet& p, std::ostream* os) { *os << p.name; }

const PointSet kPointSets[] = {
    {"NearZero", NearZero}, {"Subnormals", Subnormals}, {"WholeRange", WholeRange}, {"Middle", Middle}};

// Distance from the exact value in ulps of the double binade that holds it, the exact value
// taken from the 80-bit tanhl (11 more bits than a double: good to a few thousandths of an
// ulp here).
double UlpError(double x, double got) {
  const long double exact = tanhl(static_cast<long double>(x));
  int e = 0;
  std::frexp(std::fabs(exact), &e);
  const long double ulp = std::ldexp(1.0L, std::max(e - 53, -1074));
  return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
}

class TanhAccuracy : public testing::TestWithParam<PointSet> {};

TEST_P(TanhAccuracy, WithinOneUlpOfTheExactValue) {
  const std::vector<double> points = GetParam().make();
  double worst = 0.0, worstAt = 0.0;
  for (double x : points) {
    const double err = UlpError(x, Tanh(x));
    if (err > worst) {
      worst = err;
      worstAt = x;
    }
  }
  char line[160];
  std::snprintf(line, sizeof line, "%s: %zu points, worst %.4f ulp at %a", GetParam().name, points.size(), worst,
                worstAt);
  std::printf("%s\n", line);
  RecordProperty("worst_ulp", line);
  EXPECT_LE(worst, 1.0) << line;
}

INSTANTIATE_TEST_SUITE_P(Sets, TanhAccuracy, testing::ValuesIn(kPointSets),
                         [](const testing::TestParamInfo<PointSet>& info) { return std::string(info.param.name); });

TEST(Tanh, SignedZerosInfinitiesAndNaN) {
  EXPECT_EQ(Bits(Tanh(0.0)), Bits(0.0));
  EXPECT_EQ(Bits(Tanh(-0.0)), Bits(-0.0));
  EXPECT_EQ(Tanh(kInf), 1.0);
  EXPECT_EQ(Tanh(-kInf), -1.0);
  EXPECT_EQ(Tanh(kMax), 1.0);
  EXPECT_EQ(Tanh(-kMax), -1.0);
  for (double nan : {kNaN, -kNaN, FromBits(0x7ff0000000000001u)}) EXPECT_TRUE(std::isnan(Tanh(nan))) << Bits(nan);
}

TEST(Tanh, TinyAndSubnormalArgumentsComeBackUnchanged) {
  for (double x : {kMinSubnormal, 3 * kMinSubnormal, kMinNormal / 3, kMinNormal, 1e-200, 0x1.fffffffffffffp-28}) {
    EXPECT_EQ(Bits(Tanh(x)), Bits(x)) << x;
    EXPECT_EQ(Bits(Tanh(-x)), Bits(-x)) << x;
  }
}

// From there on every argument gives exactly 1; the double before gives the one below 1.
TEST(Tanh, SaturatesToOneExactlyWhereTheExactValueRoundsToOne) {
  const double first = kFirstSaturated;
  const double before = std::nextafter(first, 0.0);
  EXPECT_EQ(Tanh(before), std::nextafter(1.0, 0.0)) << before;
  EXPECT_EQ(Tanh(-before), -std::nextafter(1.0, 0.0)) << before;
  for (double x : {first, std::nextafter(first, kInf), 19.5, 20.0, 20.5, 40.0, 1e10}) {
    EXPECT_EQ(Tanh(x), 1.0) << x;
    EXPECT_EQ(Tanh(-x), -1.0) << x;
  }
}

// Every set and the special values twice: in order, so that neighbouring lanes mostly take
// the same way, and shuffled, so that each lane meets every kind of input beside every other.
std::vector<double> AllPointsTwice() {
  std::vector<double> v = {0.0, -0.0, kInf, -kInf, kNaN, -kNaN, FromBits(0x7ff0000000000001u)};
  for (const PointSet& set : kPointSets) {
    const std::vector<double> part = set.make();
    v.insert(v.end(), part.begin(), part.end());
  }
  while (v.size() % 8 != 0) v.push_back(0.5);
  const size_t n = v.size();
  v.insert(v.end(), v.begin(), v.end());
  std::shuffle(v.begin() + n, v.end(), std::mt19937_64(4));
  return v;
}

void TanhPairs(const std::vector<double>& in, std::vector<double>& out) {
  for (size_t i = 0; i < in.size(); i += 2) _mm_storeu_pd(&out[i], Tanh(_mm_loadu_pd(&in[i])));
}

__attribute__((target("avx2"))) void TanhQuads(const std::vector<double>& in, std::vector<double>& out) {
  for (size_t i = 0; i < in.size(); i += 4) _mm256_storeu_pd(&out[i], Tanh(_mm256_loadu_pd(&in[i])));
}

__attribute__((target("avx512f"))) void TanhOcts(const std::vector<double>& in, std::vector<double>& out) {
  for (size_t i = 0; i < in.size(); i += 8) _mm512_storeu_pd(&out[i], Tanh(_mm512_loadu_pd(&in[i])));
}

size_t FirstMismatch(const std::vector<double>& in, const std::vector<double>& lanes) {
  for (size_t i = 0; i < in.size(); ++i) {
    if (Bits(lanes[i]) != Bits(Tanh(in[i]))) return i;
  }
  return in.size();
}

// Each width of lanes against the scalar call, where the processor has it.
struct LaneCase {
  const char* name;
  void (*run)(const std::vector<double>& in, std::vector<double>& out);
  bool (*present)();
  const char* needs;
};

void PrintTo(const LaneCase& c, std::ostream* os) { *os << c.name; }

const LaneCase kLaneCases[] = {
    {"Sse2", TanhPairs, [] { return true; }, ""},
    {"Avx2", TanhQuads, [] { return __builtin_cpu_supports("avx2") != 0; }, "AVX2"},
    {"Avx512", TanhOcts, [] { return __builtin_cpu_supports("avx512f") != 0; }, "AVX-512"},
};

class TanhLanes : public testing::TestWithParam<LaneCase> {};

TEST_P(TanhLanes, GiveTheScalarBits) {
  const LaneCase& c = GetParam();
  if (!c.present()) GTEST_SKIP() << "this processor has no " << c.needs;
  const std::vector<double> in = AllPointsTwice();
  std::vector<double> out(in.size());
  c.run(in, out);
  const size_t i = FirstMismatch(in, out);
  EXPECT_EQ(i, in.size()) << "at " << std::hexfloat << in[i] << ": " << out[i] << " against " << Tanh(in[i]);
}

INSTANTIATE_TEST_SUITE_P(Widths, TanhLanes, testing::ValuesIn(kLaneCases),
                         [](const testing::TestParamInfo<LaneCase>& info) { return std::string(info.param.name); });

// The bits themselves, pinned: any change of the arithmetic, its order or the build flags
// that moves a single result on any machine changes this digest (FNV-1a over the results of
// the whole-range and middle sets).
TEST(Tanh, ResultBitsArePinned) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (std::vector<double> (*make)() : {WholeRange, Middle}) {
    for (double x : make()) {
      const std::uint64_t b = Bits(Tanh(x));
      for (int byte = 0; byte < 8; ++byte) h = (h ^ ((b >> (8 * byte)) & 0xff)) * 0x100000001b3u;
    }
  }
  EXPECT_EQ(h, 0x13d9929e16928edcu) << std::hex << h;
}

}  // namespace
