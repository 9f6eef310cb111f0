// The whole block routine at 48 kHz in blocks of 512 frames, stereo and mono, with oversampling off
// and on. "x_realtime" is how many times faster than real time one core runs it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "dsp/LaneWidth.h"
#include "host/HostController.h"
#include "plugin/SampleChain.h"
#include "plugin/TARNIVO.h"

namespace {

using tarnivo::host::HostController;

constexpr double kSampleRate = 48000.0;
constexpr int32_t kBlock = 512;

void BM_RenderBlock(benchmark::State& state) {
  const bool stereo = state.range(0) == 2;
  const bool oversampling = state.range(1) != 0;
  // Lanes: 0 for the most this processor has; 2 or 4 to see the narrower widths. Layout: 0 the one the
  // width picks, 2 or 4 the two-lane or the four-lane layout of the bands.
  const int lanes = state.range(2) == 0 ? 8 : static_cast<int>(state.range(2));
  if (lanes::UseWidth(lanes) != lanes && state.range(2) != 0) {
    state.SkipWithError("the processor has fewer lanes");
    return;
  }
  UseChainLayout(state.range(3) == 4   ? ChainLayout::kFourLanes
                 : state.range(3) == 2 ? ChainLayout::kTwoLanes
                                       : ChainLayout::kByWidth);
  struct Restore {
    ~Restore() {
      lanes::UseWidth(8);
      UseChainLayout(ChainLayout::kByWidth);
    }
  } restore;
  const AAX_EStemFormat format = stereo ? AAX_eStemFormat_Stereo : AAX_eStemFormat_Mono;
  HostController controller(kSampleRate, format, format);
  auto plugin = std::make_unique<TARNIVO>(InstanceInfo{});
  plugin->Initialize(&controller);
  // Settings that keep every band busy: nothing flat, every blend mixing both circuits.
  plugin->ApplyHostParamValue("2", 0.75);  // Low Gain +9 dB
  plugin->ApplyHostParamValue("5", 0.3);   // Mid B Gain
  plugin->ApplyHostParamValue("8", 0.8);   // Mid A Gain
  plugin->ApplyHostParamValue("11", 0.2);  // High Gain
  plugin->ApplyHostParamValue("15", 0.7);  // Input
  plugin->ApplyHostParamValue("19", oversampling ? 1.0 : 0.0);

  // Several seconds of noise, cycled, so that the chain never settles into silence.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-0.5, 0.5);
  const int32_t blocks = 64;
  std::vector<double> source(static_cast<size_t>(blocks * kBlock) * 2);
  for (double& v : source) v = noise(rng);
  std::vector<double> outL(kBlock), outR(kBlock);
  std::vector<double> silent(kBlock, 0.0);
  double* outputs[2] = {outL.data(), outR.data()};

  int32_t b = 0;
  for (auto _ : state) {
    double* inL = source.data() + static_cast<size_t>(b) * kBlock * 2;
    double* inputs[2] = {inL, stereo ? inL + kBlock : silent.data()};
    plugin->RunPluginProcess(inputs, outputs, kBlock);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    b = (b + 1) % blocks;
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kSampleRate, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_RenderBlock)
    ->ArgNames({"channels", "oversampling", "lanes", "layout"})
    ->Args({2, 0, 0, 0})
    ->Args({2, 1, 0, 0})
    ->Args({1, 0, 0, 0})
    ->Args({1, 1, 0, 0})
    ->Args({2, 0, 4, 0})
    ->Args({2, 1, 4, 0})
    ->Args({2, 0, 2, 0})
    ->Args({2, 1, 2, 0})
    ->Args({2, 0, 2, 4})
    ->Args({2, 1, 2, 4});
