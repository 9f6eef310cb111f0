// The framework's processing side as a plug-in relies on it: what reaches the process hook, when the
// reset runs, refused blocks, the host's bypass with its delayed dry path, the idle tick, and host
// parameters that exist before the host initialises the instance.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "host/HostController.h"
#include "platform/framework/IPlugAAX.h"
#include "tests/support/AllocationTrap.h"

namespace {

using tarnivo::host::HostController;

PluginConfig TestConfig() {
  PluginConfig c;
  c.paramCount = 2;
  c.channelIoText = "1-1 2-2";
  return c;
}

// One call of the process hook: its frame count, the block size current at the time, and copies of
// both input channels.
struct BlockSeen {
  int32_t nFrames;
  int32_t blockSizeThen;
  // True only if the two inputs differ, the two outputs differ and input 0 is not output 0. The
  // tests pass the same host pointer for both channels, so this shows the hook gets buffers of its
  // own.
  bool distinctPointers;
  std::vector<double> in0, in1;
};

// Records what reaches its hooks; its process copies like the framework's, and writes a marker into
// the second output, which a mono host must never receive.
class TestPlugin final : public IPlugAAX {
 public:
  TestPlugin() : IPlugAAX(InstanceInfo{}, TestConfig()) {
    DefineRealParam(*GetParam(0), "Gain", 0, -12, 12, 0.1, "dB", 0, "", ShapeLinear(), 21, {});
    DefineIntegerParam(*GetParam(1), "Mode", 0, 0, 3, "", 0, "");
  }

  void RenderBlock(double** inputs, double** outputs, int32_t nFrames) override {
    const size_t n = static_cast<size_t>(nFrames);
    // With recording off, the hook stops growing the blocks vector, which the allocation test
    // needs.
    if (recording)
      blocks.push_back({nFrames, GetBlockSize(),
                        inputs[0] != inputs[1] && outputs[0] != outputs[1] && inputs[0] != outputs[0],
                        std::vector<double>(inputs[0], inputs[0] + n), std::vector<double>(inputs[1], inputs[1] + n)});
    events.push_back("render " + std::to_string(nFrames));
    for (size_t i = 0; i < n; ++i) {
      outputs[0][i] = inputs[0][i];
      outputs[1][i] = mono ? 1234.0 : inputs[1][i];
    }
    // Reports only on a change, so steady blocks make no new host report. A value of -1 means
    // never report.
    if (latencyToReport >= 0 && latencyToReport != GetLatency()) ReportLatency(latencyToReport);
  }
  void ResetDsp() override {
    events.push_back("reset " + std::to_string(GetBlockSize()));
    // Captures the gain at the moment of the reset, so the factory test can see that a value set
    // before initialising was already applied.
    gainAtReset = GetParam(0)->Value();
  }
  void OnEditorIdle() override { ++idleTicks; }
  void PushParamToEditor(int32_t paramIdx) override { pushed.push_back(paramIdx); }
  void HandleParamChange(int32_t paramIdx) override { changes.push_back(paramIdx); }

  bool mono = false;
  bool recording = true;
  int32_t latencyToReport = -1;
  std::vector<BlockSeen> blocks;
  std::vector<std::string> events;
  std::vector<int32_t> changes;
  std::vector<int32_t> pushed;
  // -99 lies outside the gain range of -12 to 12, so it shows that no reset has run.
  double gainAtReset = -99.0;
  int idleTicks = 0;
};

// A host's view of one instance: the controller outlives the plug-in, which releases it.
struct Hosted {
  // The same stem serves as input and output. A mono stem also turns on the marker, so a leak of
  // the second output would show as 1234.
  explicit Hosted(AAX_EStemFormat stem = AAX_eStemFormat_Stereo, double rate = 48000.0) : controller(rate, stem, stem) {
    plugin = new TestPlugin;
    plugin->mono = stem == AAX_eStemFormat_Mono;
    EXPECT_EQ(plugin->Initialize(&controller), AAX_SUCCESS);
  }
  // The destructor body deletes the plug-in before the controller member is destroyed, keeping the
  // order the comment above requires.
  ~Hosted() { delete plugin; }

  // One block through the render procedure the description registers, as the host calls it.
  void Render(const std::vector<const float*>& in, const std::vector<float*>& out, int32_t nFrames) {
    // The context carries the effect interface, so the static render entry finds the instance
    // through it, just as a host's call would.
    AAX_SRenderContext context{static_cast<AAX_IACFEffectParameters_V4*>(plugin),
                               in.data(),
                               static_cast<int32_t>(in.size()),
                               out.data(),
                               static_cast<int32_t>(out.size()),
                               nFrames};
    AAX_CIPlugParameters::RenderAudio(&context);
  }

  HostController controller;
  TestPlugin* plugin;
};

// Consecutive values, for example Ramp(3, 1000) gives 1000, 1001 and 1002. Any shift in a delayed
// path therefore shows as a wrong value.
std::vector<float> Ramp(size_t n, float start = 1.0f) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = start + static_cast<float>(i);
  return v;
}

TEST(Processor, ResetsBeforeABlockLongerThanAnyBeforeAndOnlyThen) {
  Hosted h;
  std::vector<float> in(1024, 0.25f), out(1024);
  h.plugin->events.clear();
  // Only the first 1024 exceeds the 512 held before, so there is one reset and it already logs
  // 1024. The repeated 1024 and the shorter 512 pass without a reset.
  for (int32_t frames : {256, 1024, 1024, 512}) h.Render({in.data(), in.data()}, {out.data(), out.data()}, frames);
  // The reset comes after the buffers have grown, before the longer block is processed.
  EXPECT_EQ(h.plugin->events,
            (std::vector<std::string>{"render 256", "reset 1024", "render 1024", "render 1024", "render 512"}));
  EXPECT_EQ(h.plugin->GetBlockSize(), 1024);
  // The block size current at any call is never below that call's frame count.
  for (const BlockSeen& b : h.plugin->blocks) EXPECT_GE(b.blockSizeThen, b.nFrames);
}

TEST(Processor, AlwaysTwoChannelsToTheHookAndOnlyTheConnectedOnesToTheHost) {
  for (AAX_EStemFormat stem : {AAX_eStemFormat_Mono, AAX_eStemFormat_Stereo}) {
    const bool mono = stem == AAX_eStemFormat_Mono;
    Hosted h(stem);
    EXPECT_EQ(h.plugin->CountConnectedChannels(kInput), mono ? 1 : 2);
    EXPECT_EQ(h.plugin->CountConnectedChannels(kOutput), mono ? 1 : 2);
    const std::vector<float> left = Ramp(64), right = Ramp(64, -100.0f);
    // Outputs start at 7. In mono the host's single output must hold the copy, while the
    // unconnected right side is never written.
    std::vector<float> outL(64, 7.0f), outR(64, 7.0f);
    std::vector<const float*> in{left.data()};
    std::vector<float*> out{outL.data()};
    if (!mono) {
      in.push_back(right.data());
      out.push_back(outR.data());
    }
    h.Render(in, out, 64);
    ASSERT_EQ(h.plugin->blocks.size(), 1u);
    const BlockSeen& b = h.plugin->blocks[0];
    EXPECT_TRUE(b.distinctPointers);
    for (size_t i = 0; i < 64; ++i) {
      // A mono host's missing second input reaches the hook as zeros, not as a copy of the left
      // channel.
      EXPECT_EQ(b.in1[i], mono ? 0.0 : static_cast<double>(right[i])) << i;
      EXPECT_EQ(outL[i], left[i]);
      // Mono: the plug-in's marker in its second output stays in the framework's scratch buffer.
      EXPECT_EQ(outR[i], mono ? 7.0f : right[i]);
    }
  }
}

TEST(Processor, FloatsReachTheHookExactlyAndComeBackBitForBit) {
  Hosted h;
  std::vector<float> in{0.0f,
                        -0.0f,
                        1.0f,
                        -1.0f,
                        0.1f,
                        1e-40f,  // subnormal
                        std::numeric_limits<float>::min(),
                        std::numeric_limits<float>::max(),
                        -std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(),
                        0.333333343f};
  std::vector<float> out(in.size(), 5.0f), out1(in.size());
  h.Render({in.data(), in.data()}, {out.data(), out1.data()}, static_cast<int32_t>(in.size()));
  const BlockSeen& b = h.plugin->blocks.at(0);
  for (size_t i = 0; i < in.size(); ++i) {
    const double expected = static_cast<double>(in[i]);
    // memcmp compares bits: EXPECT_EQ would fail on NaN and could not tell -0 from 0. Widening to
    // double and narrowing back must both be exact.
    EXPECT_EQ(std::memcmp(&b.in0[i], &expected, sizeof expected), 0) << i;
    EXPECT_EQ(std::memcmp(&out[i], &in[i], sizeof(float)), 0) << i;
  }
}

TEST(Processor, AZeroFrameBlockStillReachesTheHook) {
  Hosted h;
  h.plugin->latencyToReport = 32;
  float left = 3.0f, right = 4.0f;
  // An empty block still calls the hook, writes nothing, and lets the latency the hook reports
  // reach the host.
  h.Render({&left, &right}, {&left, &right}, 0);
  ASSERT_EQ(h.plugin->blocks.size(), 1u);
  EXPECT_EQ(h.plugin->blocks[0].nFrames, 0);
  EXPECT_EQ(left, 3.0f);
  EXPECT_EQ(right, 4.0f);
  EXPECT_EQ(h.controller.Latency(), 32);
}

TEST(Processor, DamagedBlocksAreRefusedWithoutProcessing) {
  Hosted h;
  std::vector<float> in(64, 0.5f);
  const float* inputs[] = {in.data(), in.data()};
  const float* nullInput[] = {in.data(), nullptr};
  struct Case {
    const char* what;
    const float* const* inputs;
    int32_t numInputs;
    bool nullOutputArray;
    bool nullOutputChannel;
    int32_t numOutputs;
    int32_t nFrames;
    // Bad frame counts and a missing output array leave the outputs as they were. Bad channel
    // counts and missing channels silence the host's outputs. None of these reach the hook.
    bool silenced;  // else the outputs are left as they were
  } const cases[] = {
      {"negative frame count", inputs, 2, false, false, 2, -1, false},
      {"absurd frame count", inputs, 2, false, false, 2, IPlugProcessor::kMaxBlockSize + 1, false},
      {"negative channel count", inputs, -1, false, false, 2, 64, true},
      {"no input array", nullptr, 2, false, false, 2, 64, true},
      {"a missing input channel", nullInput, 2, false, false, 2, 64, true},
      {"a missing output channel", inputs, 2, false, true, 2, 64, true},
      {"no output array", inputs, 2, true, false, 2, 64, false},
  };
  for (const Case& c : cases) {
    std::vector<float> out0(64, 9.0f), out1(64, 9.0f);
    float* outputs[] = {out0.data(), c.nullOutputChannel ? nullptr : out1.data()};
    h.plugin->ProcessHostBlock(c.inputs, c.numInputs, c.nullOutputArray ? nullptr : outputs, c.numOutputs, c.nFrames);
    EXPECT_TRUE(h.plugin->blocks.empty()) << c.what;
    EXPECT_EQ(out0[0], c.silenced ? 0.0f : 9.0f) << c.what;
    EXPECT_EQ(out0[63], c.silenced ? 0.0f : 9.0f) << c.what;
  }
  // A refused oversize block does not grow the buffers, so the block size stays at its initial
  // value.
  EXPECT_EQ(h.plugin->GetBlockSize(), IPlugProcessor::kInitialBlockSize);
  EXPECT_EQ(h.plugin->events.size(), 1u);  // the reset of the initialisation only
}

TEST(HostBypass, PlaysTheInputDelayedByTheReportedLatency) {
  Hosted h;
  h.plugin->latencyToReport = 32;
  const std::vector<float> first = Ramp(64), second = Ramp(64, 1000.0f);
  std::vector<float> out0(64), out1(64);
  // The hook reports 32 at the end of this block, and the dry line is fed from the same input.
  h.Render({first.data(), first.data()}, {out0.data(), out1.data()}, 64);  // reports 32 at its end
  ASSERT_EQ(h.controller.Latency(), 32);

  // The host's own bypass parameter sets the bypass state without calling the plug-in's change
  // hook.
  ASSERT_EQ(h.plugin->SetParameterNormalizedValue(AAX_CIPlugParameters::kMasterBypassId, 1.0), AAX_SUCCESS);
  EXPECT_TRUE(h.plugin->HostBypassed());
  EXPECT_TRUE(h.plugin->changes.empty());  // the host's own parameter is not the plug-in's
  h.Render({second.data(), second.data()}, {out0.data(), out1.data()}, 64);
  EXPECT_EQ(h.plugin->blocks.size(), 1u) << "the process hook ran while bypassed";
  // Engaging the bypass goes on from the input the plug-in heard: no gap, no jump.
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(out0[i], first[32 + i]) << i;
  for (size_t i = 32; i < 64; ++i) EXPECT_EQ(out0[i], second[i - 32]) << i;
  EXPECT_EQ(out1, out0);

  // Once the bypass is lifted, the hook runs again and its plain copy makes the output equal the
  // input.
  ASSERT_EQ(h.plugin->SetParameterNormalizedValue(AAX_CIPlugParameters::kMasterBypassId, 0.0), AAX_SUCCESS);
  h.Render({second.data(), second.data()}, {out0.data(), out1.data()}, 64);
  EXPECT_EQ(h.plugin->blocks.size(), 2u);
  EXPECT_EQ(out0, second);
}

TEST(HostBypass, TheDryPathStartsFromSilenceWheneverTheLatencyChanges) {
  struct Case {
    int32_t latency;
    int32_t frames;
  } const cases[] = {{0, 48}, {32, 48}, {96, 200}, {5, 3}};
  for (const Case& c : cases) {
    Hosted h;
    h.plugin->latencyToReport = 7;
    const std::vector<float> warm = Ramp(16, 500.0f);
    std::vector<float> warmOut(16), out0(static_cast<size_t>(c.frames)), out1(out0.size());
    h.Render({warm.data(), warm.data()}, {warmOut.data(), warmOut.data()}, 16);
    // Changing from the 7 the warm-up reported starts the line over. None of the warm-up values
    // 500 to 515 come out; the first c.latency frames are zero instead.
    h.plugin->ReportLatency(c.latency);
    EXPECT_EQ(h.plugin->GetLatency(), c.latency);
    EXPECT_EQ(h.controller.Latency(), c.latency);
    h.plugin->SetHostBypass(true);
    const std::vector<float> in = Ramp(static_cast<size_t>(c.frames));
    h.Render({in.data(), in.data()}, {out0.data(), out1.data()}, c.frames);
    for (int32_t i = 0; i < c.frames; ++i)
      EXPECT_EQ(out0[i], i < c.latency ? 0.0f : in[i - c.latency]) << c.latency << " at " << i;
  }
}

TEST(HostBypass, TheDryPathStaysOneContinuousDelayAcrossItsWrap) {
  // Blocks shorter than the line, as long, and longer, from wherever the last one left the line;
  // the bypass comes and goes so that the path is fed without playing too.
  constexpr int32_t kLatency = 7;
  Hosted h;
  h.plugin->recording = false;
  h.plugin->ReportLatency(kLatency);
  const std::vector<float> stream = Ramp(400);
  size_t done = 0;
  int block = 0;
  for (int32_t frames : {3, 5, 7, 2, 20, 1, 6, 9, 7, 30, 4, 0, 15, 12}) {
    // Blocks 1, 4, 7, 10 and 13 play through the hook. The others are bypassed, yet the line is
    // fed on every block, so the delay stays continuous.
    const bool bypassed = block++ % 3 != 1;
    h.plugin->SetHostBypass(bypassed);
    const float* in = stream.data() + done;
    std::vector<float> out0(static_cast<size_t>(frames) + 1, -1.0f), out1(out0);
    h.Render({in, in}, {out0.data(), out1.data()}, frames);
    for (int32_t i = 0; bypassed && i < frames; ++i) {
      const size_t at = done + static_cast<size_t>(i);
      // For example, on the first block of 3 frames all positions are below 7, so all are zero.
      // Later, position 20 plays stream[13].
      EXPECT_EQ(out0[i], at < kLatency ? 0.0f : stream[at - kLatency]) << frames << " frames, at " << at;
    }
    // An extra -1 guard after the block catches any write past the frame count.
    EXPECT_EQ(out0.back(), -1.0f) << "written past the block";
    done += static_cast<size_t>(frames);
  }
}

TEST(HostBypass, ANegativeLatencyIsIgnored) {
  Hosted h;
  h.plugin->ReportLatency(32);
  // A negative report changes neither the stored latency nor the host's, and adds no host report.
  h.plugin->ReportLatency(-5);
  EXPECT_EQ(h.plugin->GetLatency(), 32);
  EXPECT_EQ(h.controller.Latency(), 32);
  EXPECT_EQ(h.controller.LatencyReports(), 1);
}

TEST(Processor, AllocatesOnlyWhenTheBuffersGrowOrTheLatencyChanges) {
  Hosted h;
  // Turning recording off and reserving the event log keeps the hook's own bookkeeping out of the
  // counts.
  h.plugin->recording = false;
  h.plugin->events.reserve(64);
  std::vector<float> in(2048, 0.5f), out(2048);
  const std::vector<const float*> inputs{in.data(), in.data()};
  const std::vector<float*> outputs{out.data(), out.data()};
  auto countedBlock = [&](int32_t frames) {
    tarnivo::test::alloc::Counter allocations;
    h.Render(inputs, outputs, frames);
    return allocations.Count();
  };
  h.plugin->latencyToReport = 32;
  EXPECT_GT(countedBlock(512), 0) << "the first report resizes the dry path";
  for (int i = 0; i < 8; ++i) {
    h.plugin->SetHostBypass(i % 2 == 1);
    // Blocks of 0 or of 301 to 308 frames, with the bypass on and off, all fit the existing
    // buffers and line.
    EXPECT_EQ(countedBlock(i % 3 == 0 ? 0 : 300 + i), 0) << i;
  }
  h.plugin->SetHostBypass(false);
  EXPECT_GT(countedBlock(2048), 0) << "a longer block grows the buffers";
  EXPECT_EQ(countedBlock(2048), 0);
  h.plugin->latencyToReport = 96;
  // Raising the latency to 96 resizes the line. Going back to 32 reuses the space already there.
  EXPECT_GT(countedBlock(100), 0);
  h.plugin->latencyToReport = 32;
  EXPECT_EQ(countedBlock(100), 0) << "a shorter line fits where the longer one was";
}

TEST(Processor, AnyPositiveSampleRateIsKeptAndOthersLeaveTheDefault) {
  struct Case {
    double hostRate;
    double stored;
  } const cases[] = {{8000.0, 8000.0},
                     {44100.0, 44100.0},
                     {192000.0, 192000.0},
                     {1.0e6, 1.0e6},
                     {0.0, IPlugProcessor::kDefaultSampleRate},
                     {-48000.0, IPlugProcessor::kDefaultSampleRate},
                     {std::numeric_limits<double>::quiet_NaN(), IPlugProcessor::kDefaultSampleRate},
                     {std::numeric_limits<double>::infinity(), IPlugProcessor::kDefaultSampleRate}};
  for (const Case& c : cases) {
    Hosted h(AAX_eStemFormat_Stereo, c.hostRate);
    EXPECT_EQ(h.plugin->GetSampleRate(), c.stored) << c.hostRate;
    EXPECT_EQ(h.plugin->events, std::vector<std::string>{"reset 512"});
  }
}

// ---- as the module's factory hands the plug-in to a host --------------------------------------

std::atomic<bool> gFailCreation{false};

}  // namespace

IPlugAAX* CreatePlugin(const InstanceInfo&) {
  // Throwing here lets the factory test check how a failed creation reaches the host.
  if (gFailCreation.load()) throw std::bad_alloc();
  return new TestPlugin;
}

namespace {

TEST(Factory, HostParametersExistBeforeInitialisingAndTheResetSeesTheirValues) {
  IACFUnknown* object = NewPluginForHost();
  ASSERT_NE(object, nullptr);
  auto* effect = static_cast<AAX_IACFEffectParameters_V4*>(object);
  effect->AddRef();
  // A chain of static casts down the bases asserted in the framework test, from the host interface
  // to the test plug-in.
  auto* plugin =
      static_cast<TestPlugin*>(static_cast<AAX_CIPlugParameters*>(static_cast<AAX_IEffectParameters*>(effect)));
  int32_t count = 0;
  ASSERT_EQ(effect->GetNumberOfParameters(&count), AAX_SUCCESS);
  EXPECT_EQ(count, 3);  // two of the plug-in's and the host's master bypass
  double normalized = 0.0;
  // Because the gain is linear from -12 to 12, 6 dB maps to (6 + 12) / 24 = 0.75.
  ASSERT_EQ(effect->GetParameterNormalizedFromReal("1", 6.0, &normalized), AAX_SUCCESS);
  ASSERT_EQ(effect->SetParameterNormalizedValue("1", normalized), AAX_SUCCESS);
  EXPECT_EQ(plugin->changes, std::vector<int32_t>{0});
  // The change hook runs at once, but no reset happens before the host initialises.
  EXPECT_TRUE(plugin->events.empty());

  {
    HostController controller{48000.0, AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo};
    ASSERT_EQ(effect->Initialize(&controller), AAX_SUCCESS);
    // The reset during initialising already sees the 6 dB set earlier.
    EXPECT_EQ(plugin->gainAtReset, 6.0);
    ASSERT_EQ(effect->GetNumberOfParameters(&count), AAX_SUCCESS);
    EXPECT_EQ(count, 3) << "initialising published the parameters again";

    // The host's idle call is the editor's tick: the queued change, then the idle hook.
    EXPECT_EQ(effect->TimerWakeup(), AAX_SUCCESS);
    EXPECT_EQ(plugin->pushed, std::vector<int32_t>{0});
    EXPECT_EQ(plugin->idleTicks, 1);
    plugin->EditorIdleTick();
    EXPECT_EQ(plugin->pushed.size(), 1u);
    EXPECT_EQ(plugin->idleTicks, 2);
    // Uninitialising inside the block ensures the instance lets go of the controller before this
    // local controller is destroyed.
    effect->Uninitialize();
  }
  effect->Release();
}

TEST(Factory, AFailedCreationReachesTheHostAsNull) {
  const int32_t live = CACFUnknown::LiveObjectCount();
  gFailCreation.store(true);
  // The thrown bad_alloc comes back as null, and the live count is unchanged, so no counted object
  // is left behind.
  EXPECT_EQ(NewPluginForHost(), nullptr);
  gFailCreation.store(false);
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), live);
}

}  // namespace
