// A new plug-in object: every derived field and signal record in its first state, and the mapping
// agreeing with it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/framework/IGraphics.h"
#include "plugin/TARNIVO.h"

namespace {

// Every derived field, as raw bits, in declaration order.
std::vector<uint64_t> DerivedFields(const TARNIVO& p) {
  std::vector<uint64_t> bits;
  auto add = [&](double v) { bits.push_back(std::bit_cast<uint64_t>(v)); };
  auto addInt = [&](int32_t v) { bits.push_back(static_cast<uint32_t>(v)); };
  add(p.trimGain.Load());
  addInt(p.blendLink.Load());
  addInt(p.editorRefreshPending.load() ? 1 : 0);
  for (const auto* f : {&p.lowStep, &p.lowFreqHz, &p.midAStep, &p.midAFreqHz, &p.midBStep, &p.midBFreqHz,
                        &p.highStep, &p.highFreqHz})
    addInt(f->Load());
  for (const auto* f : {&p.lowGainDb, &p.lowPot, &p.midAGainDb, &p.midAPot, &p.midBGainDb, &p.midBPot, &p.highGainDb,
                        &p.highPot, &p.lowBlend, &p.midABlend, &p.midBBlend, &p.highBlend, &p.highpassHz,
                        &p.lowpassKhz, &p.inputAmount, &p.driveA, &p.driveN, &p.outputGain})
    add(f->Load());
  addInt(p.powerOn.Load());
  addInt(p.oversampleFactor.Load());
  add(p.midAQ);
  add(p.midBQ);
  addInt(p.latencySamples.Load());
  return bits;
}

class PluginTest : public ::testing::Test {
 protected:
  std::unique_ptr<TARNIVO> plugin = std::make_unique<TARNIVO>(InstanceInfo{});
};

TEST_F(PluginTest, DerivedFieldsStartAtTheValuesOfTheDefaults) {
  const TARNIVO& p = *plugin;
  EXPECT_EQ(p.trimGain.Load(), 1.0);
  EXPECT_EQ(p.blendLink.Load(), 0);
  EXPECT_FALSE(p.editorRefreshPending.load());
  EXPECT_EQ(p.lowStep.Load(), 1);
  EXPECT_EQ(p.lowFreqHz.Load(), 35);
  EXPECT_EQ(p.midAStep.Load(), 1);
  EXPECT_EQ(p.midAFreqHz.Load(), 360);
  EXPECT_EQ(p.midBStep.Load(), 1);
  EXPECT_EQ(p.midBFreqHz.Load(), 360);
  EXPECT_EQ(p.highStep.Load(), 1);
  EXPECT_EQ(p.highFreqHz.Load(), 3333);
  for (const auto* gain : {&p.lowGainDb, &p.midAGainDb, &p.midBGainDb, &p.highGainDb}) EXPECT_EQ(gain->Load(), 0.0);
  for (const auto* pot : {&p.lowPot, &p.midAPot, &p.midBPot, &p.highPot}) EXPECT_EQ(pot->Load(), 0.5);
  for (const auto* blend : {&p.lowBlend, &p.midABlend, &p.midBBlend, &p.highBlend}) EXPECT_EQ(blend->Load(), 50.0);
  EXPECT_EQ(p.highpassHz.Load(), 20.0);
  EXPECT_EQ(p.lowpassKhz.Load(), 20.0);
  EXPECT_EQ(p.inputAmount.Load(), 50.0);
  EXPECT_EQ(p.driveA.Load(), std::pow(10.0, -0.8));
  EXPECT_EQ(p.driveN.Load(), std::pow(10.0, -0.8));
  EXPECT_NEAR(p.driveA.Load(), 0.158489, 1e-6);
  EXPECT_EQ(p.outputGain.Load(), 1.0);
  EXPECT_EQ(p.powerOn.Load(), 1);
  EXPECT_EQ(p.oversampleFactor.Load(), 0);
  EXPECT_EQ(p.midAQ, 0.05);
  EXPECT_EQ(p.midBQ, 0.05);
  EXPECT_EQ(p.latencySamples.Load(), 32);
  EXPECT_EQ(p.GetLatency(), 0);
}

TEST_F(PluginTest, TheMappingOfEveryDefaultChangesNoField) {
  const std::vector<uint64_t> before = DerivedFields(*plugin);
  for (int32_t i = 0; i < kNumParams; ++i) {
    plugin->HandleParamChange(i);
    EXPECT_EQ(DerivedFields(*plugin), before) << "after parameter " << i;
  }
}

TEST_F(PluginTest, SignalRecordsStartCleared) {
  for (const HalfBandFilter& f : plugin->halfBandFilters) {
    EXPECT_EQ(f.denormalOffset, 1e-15);
    for (double h : f.history) ASSERT_EQ(h, 0.0);
    for (double c : f.coefficients) ASSERT_EQ(c, 0.0);
  }
  for (const HalfBandDecimator& d : plugin->halfBandDecimators) {
    for (double h : d.history) ASSERT_EQ(h, 0.0);
    for (double c : d.coefficients) ASSERT_EQ(c, 0.0);
  }
  // The eight circuit records, whatever their type, are twelve zero doubles each.
  const auto* raw = reinterpret_cast<const unsigned char*>(&plugin->circuitFilters);
  for (size_t i = 0; i < sizeof(CircuitFilterBank); ++i) ASSERT_EQ(raw[i], 0u) << "byte " << i;
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&plugin->circuitFilters.midB[0]) - raw,
            static_cast<std::ptrdiff_t>(4 * sizeof(MidCircuitFilter)));
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&plugin->circuitFilters.high[1]) - raw,
            static_cast<std::ptrdiff_t>(7 * sizeof(HighCircuitFilter)));
  for (const StateVariableFilter& f : plugin->svFilters) {
    EXPECT_EQ(f.A, 1.0);
    EXPECT_EQ(f.sqrtA, 1.0);
    for (double v : {f.a1, f.a2, f.a3, f.m0, f.m1, f.m2, f.ic1eq, f.ic2eq, f.bandOut, f.lowOut, f.inMinusLow})
      EXPECT_EQ(v, 0.0);
  }
  EXPECT_EQ(plugin->chainDenormalOffset, 1e-15);
  for (const ParamSmoother& s : plugin->smoothers) {
    EXPECT_EQ(s.z, 0.0);
    EXPECT_EQ(s.a, std::exp(-3.141592653589793 / 120.0));
    EXPECT_NEAR(s.a, 0.974160, 1e-6);
    EXPECT_EQ(s.b, 1.0 - s.a);
  }
}

TEST_F(PluginTest, TheConfigurationReachesTheFramework) {
  EXPECT_EQ(plugin->NParams(), 20);
  EXPECT_EQ(plugin->PluginCode(), static_cast<int32_t>(0x54525631));  // 'TRV1'
  EXPECT_EQ(plugin->MakerCode(), static_cast<int32_t>(0x4D727668));   // 'Mrvh'
  EXPECT_EQ(plugin->VersionCode(), 0x20000);
  EXPECT_EQ(plugin->ChannelIoText(), "1-1 2-2");
  EXPECT_EQ(plugin->MaxChannels(kInput), 2);
  EXPECT_EQ(plugin->MaxChannels(kOutput), 2);
  EXPECT_EQ(plugin->GetBlockSize(), 512);
  const EditorSizeLimits& e = plugin->SizeLimits();
  EXPECT_TRUE(plugin->HasEditor());
  EXPECT_EQ(e.width, 1004);
  EXPECT_EQ(e.height, 285);
  EXPECT_EQ(e.minWidth, 502);
  EXPECT_EQ(e.maxWidth, 2008);
  EXPECT_EQ(e.minHeight, 142);
  EXPECT_EQ(e.maxHeight, 570);
  EXPECT_EQ(plugin->SavedEditorWidth(), 0);
  EXPECT_EQ(plugin->SavedEditorHeight(), 0);
  EXPECT_EQ(plugin->SavedEditorScale(), 0.0f);
}

TEST_F(PluginTest, BothEditorCallablesAreInstalled) {
  ASSERT_TRUE(plugin->GetMakeGraphicsFunc());
  ASSERT_TRUE(plugin->GetLayoutFunc());
  std::unique_ptr<IGraphics> graphics(plugin->GetMakeGraphicsFunc()());
  ASSERT_NE(graphics, nullptr);
  EXPECT_EQ(&graphics->GetDelegate(), static_cast<IGEditorDelegate*>(plugin.get()));
  plugin->GetLayoutFunc()(graphics.get());
  EXPECT_EQ(graphics->NControls(), 21);  // the background and twenty controls
}

TEST_F(PluginTest, TwoInstancesShareNoField) {
  TARNIVO other{InstanceInfo{}};
  const std::vector<uint64_t> otherBefore = DerivedFields(other);
  for (int32_t i = 0; i < kNumParams; ++i) {
    IParam& p = *plugin->GetParam(i);
    p.SetValue(ClampParamValue(p, p.maxValue));
    plugin->HandleParamChange(i);
  }
  EXPECT_NE(DerivedFields(*plugin), otherBefore);
  EXPECT_EQ(DerivedFields(other), otherBefore);
  EXPECT_EQ(other.GetParam(kParamLowGain)->Value(), 0.0);
}

}  // namespace
