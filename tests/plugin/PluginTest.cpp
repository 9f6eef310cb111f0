// A new plug-in object: the mapping agreeing with the fields it starts with, its editor callables, and
// no field shared with another instance.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "platform/framework/IGraphics.h"
#include "plugin/TARNIVO.h"

namespace {

// Every derived field, as raw bits, in declaration order.
std::vector<uint64_t> DerivedFields(const TARNIVO& p) {
  // Values are compared as raw bits, so a NaN equals itself and -0.0 differs from 0.0.
  std::vector<uint64_t> bits;
  auto add = [&](double v) { bits.push_back(std::bit_cast<uint64_t>(v)); };
  // An int goes through uint32_t so a negative value is not sign-extended into the 64 bits.
  auto addInt = [&](int32_t v) { bits.push_back(static_cast<uint32_t>(v)); };
  add(p.trimGain.Load());
  addInt(p.blendLink.Load());
  addInt(p.editorRefreshPending.load() ? 1 : 0);
  for (const auto* f :
       {&p.lowStep, &p.lowFreqHz, &p.midAStep, &p.midAFreqHz, &p.midBStep, &p.midBFreqHz, &p.highStep, &p.highFreqHz})
    addInt(f->Load());
  for (const auto* f : {&p.lowGainDb, &p.lowPot, &p.midAGainDb, &p.midAPot, &p.midBGainDb, &p.midBPot, &p.highGainDb,
                        &p.highPot, &p.lowBlend, &p.midABlend, &p.midBBlend, &p.highBlend, &p.highpassHz, &p.lowpassKhz,
                        &p.inputAmount, &p.driveA, &p.driveN, &p.outputGain})
    add(f->Load());
  addInt(p.powerOn.Load());
  addInt(p.oversampleFactor.Load());
  // The two Q values are plain doubles and are read without Load.
  add(p.midAQ);
  add(p.midBQ);
  addInt(p.latencySamples.Load());
  return bits;
}

class PluginTest : public ::testing::Test {
 protected:
  std::unique_ptr<TARNIVO> plugin = std::make_unique<TARNIVO>(InstanceInfo{});
};

TEST_F(PluginTest, TheMappingOfEveryDefaultChangesNoField) {
  const std::vector<uint64_t> before = DerivedFields(*plugin);
  for (int32_t i = 0; i < kNumParams; ++i) {
    // Mapping each default must reproduce exactly the fields the constructor set.
    plugin->HandleParamChange(i);
    EXPECT_EQ(DerivedFields(*plugin), before) << "after parameter " << i;
  }
}

TEST_F(PluginTest, BothEditorCallablesAreInstalled) {
  ASSERT_TRUE(plugin->GetMakeGraphicsFunc());
  ASSERT_TRUE(plugin->GetLayoutFunc());
  // The returned graphics object is owned here and freed at the end of the test.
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
    // Every parameter goes to its clamped maximum and is mapped, so this instance's fields move
    // away from their defaults.
    p.SetValue(ClampParamValue(p, p.maxValue));
    plugin->HandleParamChange(i);
  }
  EXPECT_NE(DerivedFields(*plugin), otherBefore);
  // The second instance is untouched, so no field is shared between instances.
  EXPECT_EQ(DerivedFields(other), otherBefore);
  EXPECT_EQ(other.GetParam(kParamLowGain)->Value(), 0.0);
}

}  // namespace
