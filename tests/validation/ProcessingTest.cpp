// The module processed as a strict validator processes it: every rate, block size, configuration
// and oversampling choice with noise in; block sizes at random; every parameter automated; the
// tail after the input stops. No block may allocate or lock.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "tests/validation/Validation.h"

namespace tarnivo::validation {
namespace {

constexpr float kNoisePeak = 0.5f;  // -6 dBFS
// At the defaults every gain is 0 dB; the band circuits' overshoot and the input stage stay well
// within 12 dB of the input's peak. Output beyond it means the chain has run away.
constexpr double kDefaultBound = 4.0 * kNoisePeak;

// ---- the traps first: a render that does allocate and lock must be seen ----

TEST(ProcessingTrap, SeesAllocationsAndLocksInsideALoadedLibrary) {
  void* library = dlopen(ALLOCATING_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto render = reinterpret_cast<int (*)(int)>(dlsym(library, "RenderThatAllocatesAndLocks"));
  ASSERT_NE(render, nullptr);
  long allocations = 0, locks = 0;
  {
    ProcessingTrap trap;
    EXPECT_EQ(render(64), 66);
    allocations = trap.Allocations();
    locks = trap.Locks();
  }
  EXPECT_GE(allocations, 1);
  EXPECT_GE(locks, 1);
  // Disarmed, nothing is counted against this thread.
  ProcessingTrap fresh;
  EXPECT_EQ(fresh.Allocations(), 0);
  EXPECT_EQ(fresh.Locks(), 0);
  dlclose(library);
}

// ---- every combination ----

using Combination = std::tuple<int32_t /*rate*/, int32_t /*block*/, int32_t /*channels*/, bool /*oversampling*/>;

class EveryCombination : public ::testing::TestWithParam<Combination> {};

// Noise in, a few thousand frames (and at least three blocks) per combination; blocks of 0 frames
// are rendered a dozen times.
TEST_P(EveryCombination, NoiseInGivesFiniteBoundedOutputWithoutAllocatingOrLocking) {
  const auto [rate, block, channels, oversampling] = GetParam();
  std::unique_ptr<Instance> instance =
      OpenInstance(SharedModule(), rate, channels, {{kOversamplingId, oversampling ? 1.0 : 0.0}});
  ASSERT_NE(instance, nullptr);
  Buffers b(channels, block);
  Random random(static_cast<uint64_t>(rate) * 131 + block * 7 + channels * 3 + oversampling);
  const int32_t blocks = block == 0 ? 12 : std::max<int32_t>(3, (4000 + block - 1) / block);
  OutputCheck check;
  for (int32_t k = 0; k < blocks; ++k) {
    b.FillNoise(random, block, kNoisePeak);
    const WatchedRender r = RenderWatched(*instance, b, block);
    ASSERT_EQ(r.result, AAX_SUCCESS) << "block " << k;
    EXPECT_EQ(r.Forbidden(), 0) << "block " << k;
    EXPECT_EQ(r.locks, 0) << "block " << k;
    check.Add(b, block);
  }
  EXPECT_EQ(check.nonFinite, 0);
  EXPECT_EQ(check.subnormal, 0);
  EXPECT_LE(check.peak, kDefaultBound);
  if (block > 0) {
    EXPECT_GT(check.peak, 0.01);
  }
}

std::string CombinationName(const ::testing::TestParamInfo<Combination>& info) {
  const auto [rate, block, channels, oversampling] = info.param;
  std::string name = "r";
  name.append(std::to_string(rate)).append("_b").append(std::to_string(block));
  return name.append(channels == 1 ? "_mono" : "_stereo").append(oversampling ? "_os" : "_plain");
}

INSTANTIATE_TEST_SUITE_P(Validation, EveryCombination,
                         ::testing::Combine(::testing::Values(44100, 48000, 88200, 96000, 176400, 192000),
                                            ::testing::Values(0, 1, 7, 64, 250, 512, 1024, 4096, 8192),
                                            ::testing::Values(1, 2), ::testing::Bool()),
                         CombinationName);

// ---- block sizes at random, then one longer than all before ----

class Configuration : public ::testing::TestWithParam<std::tuple<int32_t /*channels*/, bool /*oversampling*/>> {};

TEST_P(Configuration, RandomBlockSizesAndThenALongerBlock) {
  const auto [channels, oversampling] = GetParam();
  std::unique_ptr<Instance> instance =
      OpenInstance(SharedModule(), 96000, channels, {{kOversamplingId, oversampling ? 1.0 : 0.0}});
  ASSERT_NE(instance, nullptr);
  constexpr int32_t kLongest = 8191;
  Buffers b(channels, 2 * kLongest);
  Random random(99 + channels * 2 + oversampling);
  OutputCheck check;
  int32_t longest = 0, longerBlocks = 0;
  for (int32_t k = 0; k < 41; ++k) {
    // The last block is longer than every one before it, which makes the module start again.
    const int32_t frames = k < 40 ? random.Below(kLongest + 1) : longest + 1 + random.Below(kLongest);
    // The framework grows its block buffers for a block longer than any before, on this thread.
    const bool longer = frames > longest;
    longest = std::max(longest, frames);
    b.FillNoise(random, frames, kNoisePeak);
    const WatchedRender r = RenderWatched(*instance, b, frames);
    ASSERT_EQ(r.result, AAX_SUCCESS) << "block " << k << " of " << frames;
    if (longer) {
      ++longerBlocks;
    } else {
      EXPECT_EQ(r.Forbidden(), 0) << "block " << k << " of " << frames;
    }
    EXPECT_EQ(r.locks, 0) << "block " << k << " of " << frames;
    check.Add(b, frames);
  }
  EXPECT_EQ(check.nonFinite, 0);
  EXPECT_EQ(check.subnormal, 0);
  EXPECT_LE(check.peak, kDefaultBound);
  EXPECT_GE(longerBlocks, 2);  // the first, and the last
}

// ---- every parameter automated ----

// The largest level the settings in force allow, from the input's peak: each band adds at most
// its gain where it boosts, Output and Trim add theirs, the input stage's drive up to 24 dB (Input
// at either end), and 18 dB more cover the resonant overshoot of the band circuits. Smoothers glide from one setting to
// the next, so the settings of this sub-block and the one before both count. One sample can then differ from the next
// by at most twice that level; an unsmoothed step or a filter state blown up by a change goes beyond it.
double LevelBound(const std::vector<HostParameter>& parameters, const std::vector<double>& now,
                  const std::vector<double>& before) {
  double dB = 24.0 + 18.0;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const std::string label = parameters[i].info.label;
    const std::string name = parameters[i].info.name;
    if (label != "dB") continue;
    const double most = std::max(now[i], before[i]);
    dB += (name == "Output" || name == "Trim") ? most : std::max(0.0, most);
  }
  return kNoisePeak * std::pow(10.0, dB / 20.0);
}

TEST_P(Configuration, EveryParameterAutomatedInSubBlocks) {
  const auto [channels, oversampling] = GetParam();
  std::unique_ptr<Instance> instance =
      OpenInstance(SharedModule(), 48000, channels, {{kOversamplingId, oversampling ? 1.0 : 0.0}});
  ASSERT_NE(instance, nullptr);
  std::vector<HostParameter> parameters;
  ASSERT_EQ(instance->ListParameters(&parameters), AAX_SUCCESS);
  ASSERT_GE(parameters.size(), 20u);
  std::vector<double> values, previous;
  for (const HostParameter& p : parameters) values.push_back(p.info.defaultValue);

  constexpr int32_t kSubBlock = 32;
  constexpr int32_t kBlock = 512;
  Buffers b(channels, kSubBlock);
  Random random(7 + channels * 2 + oversampling);
  std::vector<float> last(channels, 0.0f);
  int64_t changes = 0, worstJumps = 0, nonFinite = 0;
  double worstRatio = 0.0;
  long allocations = 0, locks = 0;
  for (int32_t block = 0; block < 120; ++block) {
    // Up to ten changes in this block, each at the start of a sub-block of its own.
    std::vector<int32_t> changeAt(static_cast<size_t>(random.Below(11)));
    for (int32_t& at : changeAt) at = random.Below(kBlock / kSubBlock);
    for (int32_t sub = 0; sub < kBlock / kSubBlock; ++sub) {
      previous = values;
      for (int32_t at : changeAt) {
        if (at != sub) continue;
        const size_t i = static_cast<size_t>(random.Below(static_cast<int32_t>(parameters.size())));
        const HostParameter& p = parameters[i];
        double value = p.info.minValue + random.Unit() * (p.info.maxValue - p.info.minValue);
        if (p.info.kind == AAX_eParameterKind_Discrete) value = std::round(value);
        ASSERT_EQ(instance->SetReal(p.id, value), AAX_SUCCESS) << p.info.name;
        values[i] = value;
        ++changes;
      }
      const double bound = LevelBound(parameters, values, previous);
      b.FillNoise(random, kSubBlock, kNoisePeak);
      const WatchedRender r = RenderWatched(*instance, b, kSubBlock);
      ASSERT_EQ(r.result, AAX_SUCCESS);
      allocations += r.Forbidden();
      locks += r.locks;
      for (int32_t c = 0; c < channels; ++c) {
        for (int32_t i = 0; i < kSubBlock; ++i) {
          const float x = b.out[c][i];
          if (!std::isfinite(x)) {
            ++nonFinite;
            continue;
          }
          if (std::fabs(x) > bound || std::fabs(x - last[c]) > 2.0 * bound) ++worstJumps;
          worstRatio = std::max(worstRatio, std::max(std::fabs(x) / bound, std::fabs(x - last[c]) / (2.0 * bound)));
          last[c] = x;
        }
      }
    }
  }
  EXPECT_GT(changes, 400);
  EXPECT_EQ(nonFinite, 0);
  EXPECT_EQ(worstJumps, 0) << "worst: " << 20.0 * std::log10(worstRatio) << " dB beyond the bound";
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(locks, 0);
}

// ---- the tail ----

// 0.1 s of noise, then 20 s of silence: by its last block the output has died away below
// -77.6 dBFS. The filters' decay takes the same time at every rate, so the lowest rate, with the
// fewest frames to render, stands for them all.
TEST_P(Configuration, TwentySecondsOfSilenceAfterNoiseSettle) {
  const auto [channels, oversampling] = GetParam();
  for (int32_t rate : {44100}) {
    std::unique_ptr<Instance> instance =
        OpenInstance(SharedModule(), rate, channels, {{kOversamplingId, oversampling ? 1.0 : 0.0}});
    ASSERT_NE(instance, nullptr);
    constexpr int32_t kBlock = 4096;
    Buffers b(channels, kBlock);
    Random random(rate + channels);
    const int64_t noise = rate / 10, silence = int64_t{20} * rate;
    int64_t done = 0;
    OutputCheck end;
    while (done < noise + silence) {
      const int32_t frames = static_cast<int32_t>(std::min<int64_t>(kBlock, noise + silence - done));
      if (done < noise) {
        b.FillNoise(random, frames, kNoisePeak);
      } else {
        b.FillSilence(frames);
      }
      ASSERT_EQ(instance->Render(b.inPtrs.data(), channels, b.outPtrs.data(), channels, frames), AAX_SUCCESS);
      done += frames;
      if (done + kBlock >= noise + silence) end.Add(b, frames);
    }
    EXPECT_EQ(end.nonFinite, 0);
    EXPECT_LT(end.peak, std::pow(10.0, -77.6 / 20.0)) << rate << " Hz: " << 20.0 * std::log10(end.peak) << " dBFS";
  }
}

INSTANTIATE_TEST_SUITE_P(Validation, Configuration, ::testing::Combine(::testing::Values(1, 2), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int32_t, bool>>& info) {
                           return std::string(std::get<0>(info.param) == 1 ? "mono" : "stereo") +
                                  (std::get<1>(info.param) ? "_os" : "_plain");
                         });

}  // namespace
}  // namespace tarnivo::validation
