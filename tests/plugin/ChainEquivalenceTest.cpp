// The block routine against the plain one written straight down: over long runs of noise, silence,
// tones, automation of every parameter, resets, block sizes from 0 up, and inputs from the subnormal
// range up to the edge of overflow, both must render the same bits and leave the same states. Every
// lane layout runs every scenario; one that this processor cannot run is skipped, and says so.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ChainFixture.h"
#include "ChainReference.h"
#include "dsp/LaneWidth.h"
#include "plugin/SampleChain.h"

namespace tarnivo::test {
namespace {

enum class Material { kMusic, kExtremes, kOverflow };

struct Scenario {
  const char* name;
  double sampleRate;
  bool stereo;
  Material material;
  uint32_t seed;
};

// A lane layout, the lane width it runs at, and the variant of the chain that must then run.
struct Layout {
  const char* name;
  ChainLayout layout;
  int width;
  ChainVariant variant;
  const char* needs;  // what the processor lacks when the width is not there
};

constexpr Layout kLayouts[] = {
    {"TwoLanesSse2", ChainLayout::kTwoLanes, 2, ChainVariant::kTwoLanesSse2, ""},
    {"TwoLanesAvx2", ChainLayout::kTwoLanes, 4, ChainVariant::kTwoLanesAvx2, "AVX2"},
    {"FourLanesSse2", ChainLayout::kFourLanes, 2, ChainVariant::kFourLanesSse2, ""},
    {"FourLanesAvx512", ChainLayout::kFourLanes, 8, ChainVariant::kFourLanesAvx512, "AVX-512"},
};

constexpr Scenario kScenarios[] = {
    {"music48k", 48000.0, true, Material::kMusic, 1},        {"music44k", 44100.0, true, Material::kMusic, 2},
    {"mono96k", 96000.0, false, Material::kMusic, 3},        {"music192k", 192000.0, true, Material::kMusic, 4},
    {"extremes48k", 48000.0, true, Material::kExtremes, 5},  {"extremesMono", 44100.0, false, Material::kExtremes, 6},
    {"overflow48k", 48000.0, true, Material::kOverflow, 11}, {"overflow96k", 96000.0, true, Material::kOverflow, 13},
};

void PrintTo(const Layout& r, std::ostream* os) { *os << r.name; }
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class ChainEquivalenceTest : public ::testing::TestWithParam<std::tuple<Layout, Scenario>> {
 protected:
  void TearDown() override {
    lanes::UseWidth(8);
    UseChainLayout(ChainLayout::kByWidth);
  }
};

// Input of one block: a run of noise at a random level, silence, a tone, or (for the extremes) values
// that test the edges of the number range.
void FillBlock(std::mt19937& rng, Material material, std::vector<double>& l, std::vector<double>& r) {
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 9);
  const int kind = pick(rng);
  double level = std::pow(10.0, -3.0 * std::uniform_real_distribution<double>(0.0, 1.0)(rng));
  if (material == Material::kExtremes) {
    const double levels[] = {1e-310, 1e-300, 1e-20, 1.0, 1e3, 3.4e38, 1e60, 1e150};
    level = levels[pick(rng) % 8];
  }
  // Now and then a burst so loud that the mid bands' samples pass 1e300 or overflow, which the
  // decimators' zero taps must then see.
  if (material == Material::kOverflow && pick(rng) < 3) level = pick(rng) < 5 ? 1e299 : 1e306;
  const double freq = std::uniform_real_distribution<double>(0.001, 0.45)(rng);
  for (size_t i = 0; i < l.size(); ++i) {
    double a = 0.0, b = 0.0;
    if (kind < 5) {
      a = level * uni(rng);
      b = level * uni(rng);
    } else if (kind < 8) {
      a = level * std::sin(freq * static_cast<double>(i));
      b = -a;
    }
    if (material == Material::kExtremes && pick(rng) == 0) {
      const double odd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(), -0.0};
      a = odd[pick(rng) % 5];
    }
    l[i] = a;
    r[i] = b;
  }
}

// A random change of one parameter, through the host's path, to any value of its range.
void MoveOne(std::mt19937& rng, Instance& a, Instance& b) {
  std::uniform_int_distribution<int> index(0, kNumParams - 1);
  const int i = index(rng);
  const double n = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
  const std::string id = std::to_string(i + 1);
  a.plugin->ApplyHostParamValue(id.c_str(), n);
  b.plugin->ApplyHostParamValue(id.c_str(), n);
}

TEST_P(ChainEquivalenceTest, RendersTheSameBitsAsThePlainRoutine) {
  const auto& [layout, s] = GetParam();
  if (lanes::UseWidth(layout.width) != layout.width)
    GTEST_SKIP() << layout.name << ": this processor has no " << layout.needs;
  UseChainLayout(layout.layout);
  ASSERT_EQ(ChainVariantFor(layout.layout, layout.width), layout.variant);
  auto fastOwner = std::make_unique<Instance>(s.sampleRate, s.stereo);
  auto plainOwner = std::make_unique<Instance>(s.sampleRate, s.stereo);
  std::mt19937 rng(s.seed);
  std::uniform_int_distribution<int> sizes(0, 700);
  std::uniform_int_distribution<int> chance(0, 99);

  int64_t frames = 0;
  for (int block = 0; frames < 400000; ++block) {
    // Values near the top of the range overflow inside the chain and leave its recursive states
    // non-finite for good; fresh instances now and then keep the healthy regime in the run as well.
    if ((s.material == Material::kExtremes && block % 40 == 39) ||
        (s.material == Material::kOverflow && block % 12 == 11)) {
      fastOwner = std::make_unique<Instance>(s.sampleRate, s.stereo);
      plainOwner = std::make_unique<Instance>(s.sampleRate, s.stereo);
    }
    Instance& fast = *fastOwner;
    Instance& plain = *plainOwner;
    int32_t n = sizes(rng);
    if (chance(rng) < 10) n = chance(rng) % 3;  // 0, 1 and 2 frames now and then
    std::vector<double> inL(n), inR(n), fastL(n, 7.0), fastR(n, 7.0), plainL(n, 7.0), plainR(n, 7.0);
    FillBlock(rng, s.material, inL, inR);
    if (!s.stereo) std::fill(inR.begin(), inR.end(), 0.0);

    const int moves = chance(rng) < 40 ? chance(rng) % 6 : 0;
    for (int m = 0; m < moves; ++m) MoveOne(rng, fast, plain);
    if (chance(rng) < 3) {
      // Power back on and oversampling toggled now and then, so that both paths run for long stretches.
      const std::string on = "18", os = "19";
      for (Instance* inst : {&fast, &plain}) inst->plugin->ApplyHostParamValue(on.c_str(), 1.0);
      const double n = chance(rng) < 50 ? 1.0 : 0.0;
      for (Instance* inst : {&fast, &plain}) inst->plugin->ApplyHostParamValue(os.c_str(), n);
    }
    if (chance(rng) == 0) {
      fast.plugin->ResetDsp();
      plain.plugin->ResetDsp();
    }

    fast.Render(inL.data(), inR.data(), fastL.data(), fastR.data(), n);
    double* in[2] = {inL.data(), inR.data()};
    double* out[2] = {plainL.data(), plainR.data()};
    ReferenceRenderBlock(*plain.plugin, in, out, n);

    ASSERT_TRUE(SameBits(fastL, plainL)) << "block " << block;
    ASSERT_TRUE(SameBits(fastR, plainR)) << "block " << block;
    ASSERT_TRUE(SameBits(SignalState(*fast.plugin), SignalState(*plain.plugin))) << "block " << block;
    ASSERT_EQ(fast.plugin->GetLatency(), plain.plugin->GetLatency()) << "block " << block;
    for (int32_t i = 0; i < kNumParams; ++i)
      ASSERT_EQ(fast.plugin->GetParam(i)->Value(), plain.plugin->GetParam(i)->Value());
    frames += n;
  }
  EXPECT_EQ(fastOwner->controller.LatencyReports(), plainOwner->controller.LatencyReports());
}

INSTANTIATE_TEST_SUITE_P(Runs, ChainEquivalenceTest,
                         ::testing::Combine(::testing::ValuesIn(kLayouts), ::testing::ValuesIn(kScenarios)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Without a test's switch, blocks take the four-lane layout only where AVX-512 makes it the fast one.
TEST(ChainLayouts, TheDefaultLayoutFollowsTheLaneWidth) {
  EXPECT_EQ(ChainVariantFor(ChainLayout::kByWidth, 8), ChainVariant::kFourLanesAvx512);
  EXPECT_EQ(ChainVariantFor(ChainLayout::kByWidth, 4), ChainVariant::kTwoLanesAvx2);
  EXPECT_EQ(ChainVariantFor(ChainLayout::kByWidth, 2), ChainVariant::kTwoLanesSse2);
  EXPECT_EQ(ChainLayoutInUse(), ChainLayout::kByWidth);
}

}  // namespace
}  // namespace tarnivo::test
