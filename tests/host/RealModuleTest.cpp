// The built TARNIVO module as a host sees it: its exports, its description, its instances and the
// host parameters they publish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/Instance.h"
#include "host/Module.h"
#include "tests/host/TestSupport.h"

using namespace tarnivo::host;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RealModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadStatus status;
    module = Module::Load(TARNIVO_MODULE, services, &status);
    // ASSERT_TRUE in SetUp is fatal, so googletest skips the test body when Load returns null, and
    // status.message explains why the load failed.
    ASSERT_TRUE(module) << status.message;
  }

  // Declared before module, so members are destroyed in reverse order: the module goes first and
  // the services it was loaded with go last.
  HostServices services;
  std::unique_ptr<Module> module;
};

// A plain TEST with no fixture, so it never uses the loaded module. Sorting makes the comparison
// independent of the order the symbol listing returns, and the expected list is already in sorted
// order. Exact vector equality means any extra export fails, not just a missing one.
TEST(RealModuleExports, ExactlyTheSevenEntryPoints) {
  auto symbols = tarnivo::test::DefinedDynamicSymbols(TARNIVO_MODULE);
  std::sort(symbols.begin(), symbols.end());
  const std::vector<std::string> expected{
      "ACFCanUnloadNow",   "ACFGetClassFactory", "ACFGetSDKVersion", "ACFRegisterComponent",
      "ACFRegisterPlugin", "ACFShutdown",        "ACFStartup"};
  EXPECT_EQ(symbols, expected);
}

TEST_F(RealModuleTest, DescribesOneEffectWithTwoSetupRecords) {
  const ModuleDescription& d = module->Description();
  EXPECT_EQ(d.describeResult, AAX_SUCCESS);
  EXPECT_EQ(d.packageNames, std::vector<std::string>{"TARNIVO"});
  EXPECT_EQ(d.manufacturerName, "Morvenhale");
  EXPECT_EQ(d.packageVersion, 0x00020000u);
  ASSERT_EQ(d.effects.size(), 1u);
  const EffectDescription& e = d.effects[0];
  // rfind with position 0 only looks for a match that starts at index 0, so comparing the result
  // to 0 is a prefix test for "com.".
  EXPECT_EQ(e.effectId.rfind("com.", 0), 0u) << e.effectId;
  EXPECT_TRUE(Contains(e.effectId, ".aax.")) << e.effectId;
  EXPECT_EQ(e.names, std::vector<std::string>{"TARNIVO"});
  EXPECT_EQ(e.categories, std::vector<uint32_t>{AAX_ePlugInCategory_EQ});
  EXPECT_EQ(e.procIds, (std::vector<int32_t>{AAX_eProcID_EffectParameters, AAX_eProcID_EffectGUI}));
  // Describing the module must not have raised a single assertion report through the host
  // services.
  EXPECT_TRUE(services.AssertionReports().empty());

  // The records are checked by index against the table below: record 0 is mono and record 1 is
  // stereo, each with its own pair of IDs.
  ASSERT_EQ(e.components.size(), 2u);
  struct Record {
    AAX_EStemFormat stem;
    AAX_CTypeID plugInId;
    AAX_CTypeID audioSuiteId;
  } const records[] = {{AAX_eStemFormat_Mono, AAX_FourCC("IEF1"), AAX_FourCC("IEA1")},
                       {AAX_eStemFormat_Stereo, AAX_FourCC("IEF2"), AAX_FourCC("IEA2")}};
  for (size_t i = 0; i < 2; ++i) {
    const ComponentDescription& c = e.components[i];
    const Record& r = records[i];
    EXPECT_EQ(c.inputStemFormat, r.stem) << i;
    EXPECT_EQ(c.outputStemFormat, r.stem) << i;
    EXPECT_TRUE(c.auxOutputStems.empty()) << i;
    EXPECT_FALSE(c.hasSideChainInput) << i;
    EXPECT_NE(c.renderProc, nullptr) << i;
    // Only the transport: the MIDI nodes are named but not asked for.
    ASSERT_EQ(c.midiNodes.size(), 1u) << i;
    EXPECT_EQ(c.midiNodes[0].kind, AAX_eMIDINodeType_Transport);
    EXPECT_EQ(c.midiNodes[0].name, "Transport");
    EXPECT_EQ(c.midiNodes[0].mask, 0xFFFFu);
    // Each listed property must be present and hold exactly this value. Stem formats and type IDs
    // are widened to int64_t so they compare with the values FindProperty returns.
    const std::pair<int32_t, int64_t> expected[] = {
        {AAX_eProperty_ManufacturerID, AAX_FourCC("Mrvh")},
        {AAX_eProperty_ProductID, AAX_FourCC("TRV1")},
        {AAX_eProperty_PlugInID_Native, r.plugInId},
        {AAX_eProperty_PlugInID_AudioSuite, r.audioSuiteId},
        {AAX_eProperty_InputStemFormat, r.stem},
        {AAX_eProperty_OutputStemFormat, r.stem},
        {AAX_eProperty_LatencyContribution, 0},
        {AAX_eProperty_CanBypass, 1},
        {AAX_eProperty_UsesTransport, 1},
        {AAX_eProperty_UsesRenderProc, 1},
    };
    for (const auto& [id, value] : expected) {
      const int64_t* got = c.FindProperty(id);
      ASSERT_NE(got, nullptr) << "record " << i << " lacks property " << id;
      EXPECT_EQ(*got, value) << "record " << i << " property " << id;
    }
    // These properties must be absent, which FindProperty shows as null. Being set to zero would
    // still fail here.
    for (int32_t absent :
         {AAX_eProperty_HybridInputStemFormat, AAX_eProperty_HybridOutputStemFormat,
          AAX_eProperty_SupportsSideChainInput, AAX_eProperty_UsesClientGUI, AAX_eProperty_Constraint_AlwaysProcess})
      EXPECT_EQ(c.FindProperty(absent), nullptr) << "record " << i << " property " << absent;
  }
}

TEST_F(RealModuleTest, PublishesTwentyParametersAndTheMasterBypass) {
  std::string error;
  // Default InstanceConfig. The instance must outlive the pointers into params taken below.
  auto instance = Instance::Create(*module, {}, &error);
  ASSERT_TRUE(instance) << error;
  std::vector<HostParameter> params;
  ASSERT_EQ(instance->ListParameters(&params), AAX_SUCCESS);

  struct Expected {
    const char* name;
    const char* unit;
    double minValue, maxValue, defaultValue;
  } const table[] = {
      {"Low Frequency", "", 0, 3, 0},         {"Low Gain", "dB", -18, 18, 0},       {"Low Blend", "%", 0, 100, 50},
      {"Mid B Frequency", "", 0, 5, 0},       {"Mid B Gain", "dB", -18, 18, 0},     {"Mid B Blend", "%", 0, 100, 50},
      {"Mid A Frequency", "", 0, 5, 0},       {"Mid A Gain", "dB", -18, 18, 0},     {"Mid A Blend", "%", 0, 100, 50},
      {"High Frequency", "", 0, 4, 0},        {"High Gain", "dB", -18, 18, 0},      {"High Blend", "%", 0, 100, 50},
      {"Highpass-Filter", "Hz", 20, 650, 20}, {"Lowpass-Filter", "kHz", 8, 20, 20}, {"Input", "%", 0, 100, 50},
      {"Output", "dB", -24, 24, 0},           {"Trim", "dB", -24, 24, 0},           {"Bypass", "", 0, 1, 1},
      {"Oversampling", "", 0, 1, 0},          {"Blend Link", "", 0, 1, 0},
  };
  std::vector<const HostParameter*> plain;
  const HostParameter* bypass = nullptr;
  // The master bypass is picked out wherever it sits in the list. The others keep the listed
  // order, so plain[i] lines up with table[i] and must carry the id i+1.
  for (const HostParameter& p : params) {
    if (p.isMasterBypass)
      bypass = &p;
    else
      plain.push_back(&p);
  }
  // Exactly 20 non-bypass parameters, so the loop's fixed bound of 20 cannot index past plain.
  ASSERT_EQ(plain.size(), 20u);
  for (size_t i = 0; i < 20; ++i) {
    const HostParameter& p = *plain[i];
    const Expected& x = table[i];
    EXPECT_EQ(p.id, std::to_string(i + 1));
    EXPECT_STREQ(p.info.name, x.name) << p.id;
    EXPECT_STREQ(p.info.label, x.unit) << p.id;
    // EXPECT_EQ on doubles is an exact comparison, so a range or default that is off by any
    // rounding fails.
    EXPECT_EQ(p.info.minValue, x.minValue) << p.id;
    EXPECT_EQ(p.info.maxValue, x.maxValue) << p.id;
    EXPECT_EQ(p.info.defaultValue, x.defaultValue) << p.id;
    EXPECT_TRUE(p.automatable) << p.id;
  }
  ASSERT_NE(bypass, nullptr);
  EXPECT_EQ(bypass->id, "MasterBypass");
  EXPECT_EQ(instance->MasterBypassId(), "MasterBypass");
}

// CanUnloadNow must stay false while any instance or any object made by a class factory is alive.
// Only when the last of them is released may it turn true.
TEST_F(RealModuleTest, EveryLiveObjectKeepsTheModule) {
  std::string error;
  auto first = Instance::Create(*module, {}, &error);
  auto second = Instance::Create(*module, {}, &error);
  ASSERT_TRUE(first && second) << error;
  EXPECT_FALSE(module->CanUnloadNow());

  IACFClassFactory* factory = nullptr;
  ASSERT_EQ(module->GetClassFactory(0, AAX_eProcID_EffectGUI, &factory), ACF_OK);
  void* editor = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IAAXEffectGUIV1, &editor), ACF_OK);
  factory->Release();
  ASSERT_NE(editor, nullptr);
  first.reset();
  second.reset();
  EXPECT_FALSE(module->CanUnloadNow()) << "the editor bridge is still alive";
  static_cast<IACFUnknown*>(editor)->Release();
  EXPECT_TRUE(module->CanUnloadNow());
}

// ---- blocks through the module as a host sends them ----------------------------------------------

std::vector<float> Tone(size_t frames, double hz, double level) {
  // The sine assumes 48000 frames per second whatever rate the instance runs at. For example, 440
  // Hz repeats about every 109.1 frames.
  std::vector<float> v(frames);
  for (size_t i = 0; i < frames; ++i) v[i] = static_cast<float>(level * std::sin(2.0 * M_PI * hz * i / 48000.0));
  return v;
}

// Renders the channels through the instance in blocks of the sizes given, the last size repeated
// until the end; the outputs come back whole.
std::vector<std::vector<float>> RenderInBlocks(Instance& instance, const std::vector<std::vector<float>>& in,
                                               std::vector<int32_t> sizes) {
  // All channels must be as long as in[0], and in must not be empty, because in[0] is read
  // unconditionally.
  const size_t frames = in[0].size();
  std::vector<std::vector<float>> out(in.size(), std::vector<float>(frames));
  size_t at = 0;
  for (size_t b = 0; at < frames; ++b) {
    // Block b uses sizes[b], or the last size once b runs past the end, and is cut to the frames
    // left. For 8192 frames and {256,256,256,256,1024,256}, blocks 0–3 cover frames 0–1023, block
    // 4 covers 1024–2047, and 256-frame blocks follow up to the end.
    const size_t n = std::min<size_t>(frames - at, static_cast<size_t>(sizes[std::min(b, sizes.size() - 1)]));
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    for (size_t c = 0; c < in.size(); ++c) {
      inPtrs.push_back(in[c].data() + at);
      outPtrs.push_back(out[c].data() + at);
    }
    // The pointers are offset by at, so each block writes straight into its slice of the whole
    // output. Input and output use the same channel count.
    EXPECT_EQ(instance.Render(inPtrs.data(), static_cast<int32_t>(in.size()), outPtrs.data(),
                              static_cast<int32_t>(in.size()), static_cast<int32_t>(n)),
              AAX_SUCCESS);
    at += n;
  }
  return out;
}

// The same stem is used for input and output, then parameter "19", which is Oversampling in the
// parameter table, is set to 1.0. When Create fails, the failure is recorded and null is returned.
std::unique_ptr<Instance> Oversampled(const Module& module, AAX_EStemFormat stem) {
  InstanceConfig config;
  config.inputStemFormat = config.outputStemFormat = stem;
  std::string error;
  auto instance = Instance::Create(module, config, &error);
  EXPECT_TRUE(instance) << error;
  if (instance) {
    EXPECT_EQ(instance->SetReal("19", 1.0), AAX_SUCCESS);
  }
  return instance;
}

// The largest absolute difference over frames from to to-1, computed in double so the float
// rounding of the subtraction does not hide small gaps.
double LargestDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to) {
  double d = 0.0;
  for (size_t i = from; i < to; ++i) d = std::max(d, std::fabs(static_cast<double>(a[i]) - b[i]));
  return d;
}

TEST_F(RealModuleTest, OnlyABlockLongerThanAnyBeforeResetsTheRunningChain) {
  // 256-frame blocks with one longer block in the middle of a running tone. The reset before a
  // block of 1024 starts the resampler histories again from zero, which shows as a jump; a block of
  // 512 fits the initial buffers, and a second block of 1024 fits the grown ones: neither changes
  // more than the last bits.
  const std::vector<std::vector<float>> in{Tone(8192, 440.0, 0.3), Tone(8192, 660.0, 0.3)};
  // Each render gets a fresh instance, so every size pattern starts from the same state.
  auto render = [&](std::vector<int32_t> sizes) {
    auto instance = Oversampled(*module, AAX_eStemFormat_Stereo);
    return instance ? RenderInBlocks(*instance, in, sizes) : std::vector<std::vector<float>>{};
  };
  const auto steady = render({256});
  const auto fitting = render({256, 256, 256, 256, 512, 256});
  const auto longer = render({256, 256, 256, 256, 1024, 256});
  const auto longerTwice = render({256, 256, 256, 256, 1024, 1024, 256});
  ASSERT_EQ(steady.size(), 2u);
  for (size_t c = 0; c < 2; ++c) {
    EXPECT_LT(LargestDifference(steady[c], fitting[c], 0, 8192), 1e-6) << c;
    // The first four 256-frame blocks cover frames 0–1023 in every pattern, so output before frame
    // 1024 must match the steady run.
    EXPECT_LT(LargestDifference(steady[c], longer[c], 0, 1024), 1e-6) << c;
    EXPECT_GT(LargestDifference(steady[c], longer[c], 1024, 8192), 1e-3) << "no reset before the longer block " << c;
    EXPECT_LT(LargestDifference(longer[c], longerTwice[c], 0, 8192), 1e-6) << "a second reset " << c;
  }
}

// A mono instance must give exactly the same left channel as a stereo one fed silence on the
// right. Oversampling is on here, and the latency expected with it is 96.
TEST_F(RealModuleTest, MonoRunsTheLeftChainOfStereoWithASilentRightInput) {
  const std::vector<float> left = Tone(4000, 100.0, 0.4);
  auto mono = Oversampled(*module, AAX_eStemFormat_Mono);
  auto stereo = Oversampled(*module, AAX_eStemFormat_Stereo);
  ASSERT_TRUE(mono && stereo);
  const auto m = RenderInBlocks(*mono, {left}, {300});
  const auto s = RenderInBlocks(*stereo, {left, std::vector<float>(4000, 0.0f)}, {300});
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0], s[0]);
  EXPECT_EQ(mono->Controller().Latency(), 96);
}

TEST_F(RealModuleTest, TheHostsBypassPlaysTheInputDelayedByTheReportedLatency) {
  std::string error;
  auto instance = Instance::Create(*module, {}, &error);
  ASSERT_TRUE(instance) << error;
  const std::vector<float> a = Tone(2048, 300.0, 0.5), b = Tone(2048, 3000.0, 0.5);
  // This warms the instance with bypass off, so its delay holds the last frames of a and b when
  // bypass turns on.
  RenderInBlocks(*instance, {a, b}, {512});
  const int32_t latency = instance->Controller().Latency();
  // Default config with oversampling at its default of 0, where the expected latency is 32.
  EXPECT_EQ(latency, 32);
  ASSERT_EQ(instance->SetNormalized(instance->MasterBypassId(), 1.0), AAX_SUCCESS);
  const std::vector<float> c = Tone(2048, 1000.0, 0.25), d = Tone(2048, 50.0, 0.25);
  // The uneven sizes 100 and 37 make the delay cross block boundaries at odd points.
  const auto out = RenderInBlocks(*instance, {c, d}, {100, 37, 512});
  for (size_t i = 0; i < 2048; ++i) {
    const bool fromBefore = i < static_cast<size_t>(latency);
    // Exact equality: the bypass must pass samples through untouched. With latency 32, out[0][0]
    // is a[2016], out[0][31] is a[2047] and out[0][32] is c[0].
    ASSERT_EQ(out[0][i], fromBefore ? a[2048 - latency + i] : c[i - latency]) << i;
    ASSERT_EQ(out[1][i], fromBefore ? b[2048 - latency + i] : d[i - latency]) << i;
  }
}

TEST_F(RealModuleTest, RatesTheFiltersAreNotDesignedForStillRun) {
  // The renderer refuses such rates; a host that sends them anyway gets blocks back.
  for (double rate : {8000.0, 22050.0, 384000.0, 1.0e6}) {
    InstanceConfig config;
    config.sampleRate = rate;
    std::string error;
    auto instance = Instance::Create(*module, config, &error);
    ASSERT_TRUE(instance) << error;
    const auto out = RenderInBlocks(*instance, {Tone(2048, 440.0, 0.3), Tone(2048, 440.0, 0.3)}, {512});
    EXPECT_EQ(out.size(), 2u) << rate;
  }
}

TEST(RealModuleCli, DescribeAndParamsShowWhatTheHostLearns) {
  // RunTool runs the host tool on the module. Every fragment must appear somewhere in its standard
  // output, in any order.
  const auto d = tarnivo::test::RunTool(TARNIVO_HOST_TOOL, {"describe", TARNIVO_MODULE});
  ASSERT_EQ(d.exitCode, 0) << d.err;
  for (const char* part :
       {"setup records: 2", "setup record 0: 'IEF1' (0x49454631)", "setup record 1: 'IEF2' (0x49454632)",
        "14 PlugInID_AudioSuite = 'IEA1' (0x49454131)", "14 PlugInID_AudioSuite = 'IEA2' (0x49454132)",
        "audio in: 0x00000001 (mono)", "audio out: 0x00010002 (stereo)", "categories: 1 (EQ)", "maker: \"Morvenhale\"",
        "package version: 0x00020000 (2.0.0)", "11 ManufacturerID = 'Mrvh' (0x4D727668)",
        "12 ProductID = 'TRV1' (0x54525631)", "result: 0 (AAX_SUCCESS)"})
    EXPECT_TRUE(Contains(d.out, part)) << "missing: " << part << "\n" << d.out;

  // The exit code is checked before the output, and p.err is shown to explain a failure.
  const auto p = tarnivo::test::RunTool(TARNIVO_HOST_TOOL, {"params", TARNIVO_MODULE});
  ASSERT_EQ(p.exitCode, 0) << p.err;
  EXPECT_TRUE(Contains(p.out, "parameters: 20")) << p.out;
  // The leading newline and the trailing space anchor each ID. "ID \"1\" " cannot match inside "ID
  // \"10\"", and ID 1 cannot be on the first line of output.
  for (int i = 1; i <= 20; ++i)
    EXPECT_TRUE(Contains(p.out, "\nID \"" + std::to_string(i) + "\" ")) << "parameter " << i << "\n" << p.out;
  // A default with a value text is shown by it, as the state command shows a saved value.
  EXPECT_TRUE(Contains(p.out, "ID \"1\" \"Low Frequency\": default \"35Hz\" (0)")) << p.out;
  // Oversampling defaults to 0, and that default is shown by its value text rather than by the
  // bare number.
  EXPECT_TRUE(Contains(p.out, "ID \"19\" \"Oversampling\": default \"Oversampling Off\" (0)")) << p.out;
  EXPECT_TRUE(Contains(p.out, "ID \"20\" \"Blend Link\"")) << p.out;
  EXPECT_TRUE(Contains(p.out, "master bypass: \"MasterBypass\"")) << p.out;
}

}  // namespace
