// The three paths a parameter change takes to the mapping (host, editor, stored state), what the host
// sees of the parameters, and that a value that is not a finite number never gets stored.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "host/HostController.h"
#include "platform/framework/IGraphics.h"
#include "plugin/TARNIVO.h"

namespace {

using tarnivo::host::HostController;

// Both signs of infinity are tried next to the NaN, since a check for NaN alone would let an
// infinity through.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Each test gets a new plug-in and controller; SetUp initialises the plug-in against that
// controller, so its rate of 48000 and its stereo input and output come from there.
class ParamPathsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(plugin->Initialize(&controller), AAX_SUCCESS); }

  // Calls go through the AAX parameter interface, the same entry points a host uses, and they name
  // parameters by string id rather than by index.
  AAX_IACFEffectParameters_V4& Host() { return *plugin; }
  // The stored plain value, read by index rather than by host id.
  double Value(int32_t index) { return plugin->GetParam(index)->Value(); }
  // The buffer is zero-filled, so it holds an empty string if the call writes nothing; 32 is the
  // longest text asked for.
  std::string ValueString(const char* id, double normalized) {
    char text[64] = {};
    EXPECT_EQ(Host().GetParameterValueString(id, normalized, 32, text, sizeof text), AAX_SUCCESS);
    return text;
  }

  // Members are built in declaration order, so the controller exists before the plug-in, and the
  // plug-in is destroyed first.
  HostController controller{48000.0, AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo};
  std::unique_ptr<TARNIVO> plugin = std::make_unique<TARNIVO>(InstanceInfo{});
};

TEST_F(ParamPathsTest, InitialisingPreparesTheProcessor) {
  EXPECT_EQ(plugin->GetSampleRate(), 48000.0);
  EXPECT_EQ(plugin->CountConnectedChannels(kInput), 2);
  EXPECT_EQ(plugin->CountConnectedChannels(kOutput), 2);
  // Initialising derives nothing: the fields stay as constructed.
  EXPECT_EQ(plugin->latencySamples.Load(), 32);
}

TEST_F(ParamPathsTest, TheHostSeesTwentyParametersAndItsBypass) {
  int32_t count = 0;
  ASSERT_EQ(Host().GetNumberOfParameters(&count), AAX_SUCCESS);
  // 21 is the twenty parameters plus the host's MasterBypass.
  EXPECT_EQ(count, 21);
  for (int32_t i = 0; i < kNumParams; ++i) {
    char id[32] = {};
    ASSERT_EQ(Host().GetParameterIDFromIndex(i, id, sizeof id), AAX_SUCCESS);
    // An id is the index plus one, so index 0 is "1" and "0" is no parameter.
    EXPECT_EQ(std::string(id), std::to_string(i + 1));
  }
  char bypass[32] = {};
  ASSERT_EQ(Host().GetMasterBypassParameter(bypass, sizeof bypass), AAX_SUCCESS);
  EXPECT_STREQ(bypass, "MasterBypass");

  AAX_SParameterInfo info{};
  ASSERT_EQ(Host().GetParameterInfo("1", &info), AAX_SUCCESS);
  EXPECT_STREQ(info.name, "Low Frequency");
  EXPECT_EQ(info.kind, AAX_eParameterKind_Discrete);
  EXPECT_EQ(info.numSteps, 4);
  EXPECT_EQ(info.numValueTexts, 4);
  EXPECT_STREQ(info.valueTexts[3].text, "220Hz");
  // "13" is index 12, the Highpass-Filter, which runs from 20 to 650 Hz.
  ASSERT_EQ(Host().GetParameterInfo("13", &info), AAX_SUCCESS);
  EXPECT_EQ(info.kind, AAX_eParameterKind_Continuous);
  EXPECT_STREQ(info.label, "Hz");
  EXPECT_EQ(info.minValue, 20.0);
  EXPECT_EQ(info.maxValue, 650.0);

  double normalized = 0.0;
  ASSERT_EQ(Host().GetParameterDefaultNormalizedValue("18", &normalized), AAX_SUCCESS);
  EXPECT_EQ(normalized, 1.0);  // Bypass: on by default
  // 335 Hz lies (335 - 20) / 630 = 0.5 along the range, and the squared curve turns that into
  // sqrt(0.5).
  ASSERT_EQ(Host().GetParameterNormalizedFromReal("13", 335.0, &normalized), AAX_SUCCESS);
  EXPECT_NEAR(normalized, 0.7071067811865476, 1e-15);
}

TEST_F(ParamPathsTest, HostTextsShowTheNumberWithTheLabel) {
  // (3.14159 + 18) / 36 maps back to 3.14159 dB on the -18..18 range, shown with one decimal.
  EXPECT_EQ(ValueString("2", (3.14159 + 18.0) / 36.0), "3.1 dB");
  EXPECT_EQ(ValueString("3", 0.5), "50 %");
  // 0.5 squared is 0.25, and 20 + 630 * 0.25 = 177.5 Hz.
  EXPECT_EQ(ValueString("13", 0.5), "178 Hz");  // 177.5 shown without decimals
  EXPECT_EQ(ValueString("14", 1.0), "20.0 kHz");
  // Integer parameters: the number alone, never the editor's value texts.
  EXPECT_EQ(ValueString("19", 1.0), "1");
  // Mid B Frequency spans 0..5, so 0.6 gives 3.
  EXPECT_EQ(ValueString("4", 0.6), "3");
  double normalized = 0.0;
  // On Output's -24..24 range, 12 dB lies (12 + 24) / 48 = 0.75 along it.
  ASSERT_EQ(Host().GetParameterValueFromString("16", &normalized, "12"), AAX_SUCCESS);
  EXPECT_EQ(normalized, 0.75);
}

// One value, one text: the host writes whole numbers as the editor's bubble does, halves away from zero.
TEST_F(ParamPathsTest, HostTextsAreTheEditorsTexts) {
  EXPECT_EQ(ValueString("2", 0.5), "0.0 dB");
  // Each real parameter here has a step of 1 and no decimals, so every half from its minimum
  // upward is a rounding case.
  struct Half {
    ParamIndex param;
    const char* id;
  } const reals[] = {{kParamInput, "15"}, {kParamHighpassFilter, "13"}, {kParamLowBlend, "3"}};
  for (const Half& r : reals) {
    IParam& p = *plugin->GetParam(r.param);
    int32_t halves = 0;
    // For Input this walks 0.5, 1.5, ... 99.5.
    for (double v = p.minValue + 0.5; v < p.maxValue; v += 1.0) {
      const double n = p.ToNormalized(v);
      if (ClampParamValue(p, p.FromNormalized(n)) != v) continue;  // the curve does not give the half back
      ++halves;
      // The editor's text formats v itself, while the host is given only its normalized position
      // n.
      p.SetValue(v);
      std::string editor;
      ParamValueTextWithLabel(p, editor);
      EXPECT_EQ(ValueString(r.id, n), editor) << p.name.Get() << " at " << v;
    }
    // More than ten halves must survive the round trip, or the comparison would prove little.
    EXPECT_GT(halves, 10) << p.name.Get();
  }
  // 0.5 shows as 1, not 0: the half rounds away from zero.
  plugin->GetParam(kParamInput)->SetValue(0.5);
  EXPECT_EQ(ValueString("15", plugin->GetParam(kParamInput)->NormalizedValue()), "1 %");
}

TEST_F(ParamPathsTest, TheHostPathStoresShapesAndDerives) {
  // -18 + 36 * 0.75 = 9 dB, and the host reads back exactly the position it sent.
  ASSERT_EQ(Host().SetParameterNormalizedValue("2", 0.75), AAX_SUCCESS);
  EXPECT_EQ(Value(kParamLowGain), 9.0);
  EXPECT_EQ(plugin->lowGainDb.Load(), 9.0);
  double hostCopy = 0.0;
  ASSERT_EQ(Host().GetParameterNormalizedValue("2", &hostCopy), AAX_SUCCESS);
  EXPECT_EQ(hostCopy, 0.75);

  // 0.5 on the 0..3 range is 1.5, which rounds to step 2, the 110Hz entry.
  ASSERT_EQ(Host().SetParameterNormalizedValue("1", 0.5), AAX_SUCCESS);
  EXPECT_EQ(Value(kParamLowFrequency), 2.0);
  EXPECT_EQ(plugin->lowFreqHz.Load(), 110);

  ASSERT_EQ(Host().SetParameterNormalizedValue("13", 0.5), AAX_SUCCESS);
  // A real parameter keeps 177.5 unrounded.
  EXPECT_EQ(plugin->highpassHz.Load(), 177.5);

  // Oversampling on gives 96 samples of latency instead of 32.
  ASSERT_EQ(Host().SetParameterNormalizedValue("19", 1.0), AAX_SUCCESS);
  EXPECT_EQ(plugin->latencySamples.Load(), 96);

  // The host's own bypass changes no parameter of the plug-in.
  ASSERT_EQ(Host().SetParameterNormalizedValue("MasterBypass", 1.0), AAX_SUCCESS);
  EXPECT_EQ(plugin->powerOn.Load(), 1);
  // Only the ids "1" to "20" are accepted: neither 0, 21, an empty id nor a parameter's name.
  for (const char* unknown : {"0", "21", "", "Low Gain"})
    EXPECT_EQ(Host().SetParameterNormalizedValue(unknown, 0.5), AAX_ERROR_INVALID_PARAMETER_ID) << unknown;
}

TEST_F(ParamPathsTest, TheEditorPathStoresTellsTheHostAndDerives) {
  // 0.75 on Trim's -24..24 range is 12 dB, stored in the field as the linear gain 10^(12/20).
  plugin->ApplyEditorParamValue(kParamTrim, 0.75);
  EXPECT_EQ(Value(kParamTrim), 12.0);
  EXPECT_EQ(plugin->trimGain.Load(), std::pow(10.0, 12.0 / 20.0));
  const auto posted = controller.PostedValues();
  ASSERT_EQ(posted.size(), 1u);
  // Trim is index 16, so the host is told its value under id "17".
  EXPECT_EQ(posted[0].parameterId, "17");
  EXPECT_EQ(posted[0].normalized, 0.75);

  plugin->ApplyEditorParamValue(kParamHighFrequency, 0.3);  // 1.2 rounds to 1
  EXPECT_EQ(plugin->highFreqHz.Load(), 4666);
  // The host is told the rounded step 1 of 4, not the 0.3 the editor sent.
  EXPECT_EQ(controller.PostedValues().back().normalized, 0.25);
  // An index past the last parameter posts nothing.
  plugin->ApplyEditorParamValue(kNumParams, 0.5);
  EXPECT_EQ(controller.PostedValues().size(), 2u);
}

TEST_F(ParamPathsTest, TheStatePathRestoresEveryValueAndDerivesAgain) {
  IByteChunk saved;
  ASSERT_TRUE(plugin->SerializeParams(saved));
  // The state is twenty doubles of 8 bytes each, in index order.
  ASSERT_EQ(saved.Size(), 160u);
  double first = -1.0;
  // The double at byte 8 * index is that parameter's value; Low Blend's default is 50.
  saved.Get(&first, 8 * kParamLowBlend);
  EXPECT_EQ(first, 50.0);

  IByteChunk chunk;
  for (int32_t i = 0; i < kNumParams; ++i) {
    const IParam& p = *plugin->GetParam(i);
    chunk.Put(p.maxValue);
  }
  // The return value is the position after the last byte read, all 160.
  EXPECT_EQ(plugin->UnserializeParams(chunk, 0), 160);
  for (int32_t i = 0; i < kNumParams; ++i) EXPECT_EQ(Value(i), plugin->GetParam(i)->maxValue) << i;
  EXPECT_EQ(plugin->latencySamples.Load(), 96);
  EXPECT_EQ(plugin->highFreqHz.Load(), 10000);

  // Cut inside Bypass's value: the values before it come from the chunk, Bypass and the rest keep theirs.
  IByteChunk shortChunk;
  // Seventeen doubles cover indices 0 to 16, through Trim; the 4-byte int that follows is too
  // short for Bypass's 8 bytes, so the read fails and returns -1.
  for (int32_t i = 0; i < 17; ++i) shortChunk.Put(plugin->GetParam(i)->minValue);
  shortChunk.Put(int32_t{7});
  EXPECT_EQ(plugin->UnserializeParams(shortChunk, 0), -1);
  EXPECT_EQ(Value(kParamTrim), -24.0);
  EXPECT_EQ(Value(kParamBypass), 1.0);
  EXPECT_EQ(plugin->powerOn.Load(), 1);
  // Oversampling and Blend Link keep the maximum of 1 from the full restore above.
  EXPECT_EQ(Value(kParamOversampling), 1.0);
  EXPECT_EQ(Value(kParamBlendLink), 1.0);
}

// A value that is not a finite number would be stored by the clamp as it is and then reach every
// filter fed from that parameter, where nothing would ever clear it.
TEST_F(ParamPathsTest, ANonFiniteValueIsNeverStoredOnAnyPath) {
  // Low Gain is moved to 9 dB first, so an overwrite by a bad value would show.
  ASSERT_EQ(Host().SetParameterNormalizedValue("2", 0.75), AAX_SUCCESS);
  for (double bad : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(Host().SetParameterNormalizedValue("2", bad), AAX_SUCCESS);
    EXPECT_NE(plugin->ApplyHostParamValue("2", bad), AAX_SUCCESS);
    double hostCopy = 0.0;
    // The status is not checked here; only the host copy matters, which must still hold 0.75.
    Host().GetParameterNormalizedValue("2", &hostCopy);
    EXPECT_EQ(hostCopy, 0.75);

    const size_t postedBefore = controller.PostedValues().size();
    // The editor path returns nothing, so its refusal shows in the post count and the stored
    // value.
    plugin->ApplyEditorParamValue(kParamLowGain, bad);
    EXPECT_FALSE(plugin->SetParamFromNormalized(kParamLowGain, bad));
    EXPECT_EQ(controller.PostedValues().size(), postedBefore);

    EXPECT_EQ(Value(kParamLowGain), 9.0);
    EXPECT_EQ(plugin->lowGainDb.Load(), 9.0);
  }

  IByteChunk chunk;
  for (int32_t i = 0; i < kNumParams; ++i)
    chunk.Put(i == kParamLowGain ? kNaN : (i == kParamHighpassFilter ? kInf : 0.0));
  // The bad values are skipped, but the whole chunk is still read.
  EXPECT_EQ(plugin->UnserializeParams(chunk, 0), 160);
  EXPECT_EQ(Value(kParamLowGain), 9.0);
  EXPECT_EQ(plugin->lowGainDb.Load(), 9.0);
  // The Highpass-Filter keeps its value of 20, which is also its default.
  EXPECT_EQ(Value(kParamHighpassFilter), 20.0);
  EXPECT_EQ(plugin->highpassHz.Load(), 20.0);
  EXPECT_EQ(Value(kParamLowBlend), 0.0);  // the finite values around them are restored
  EXPECT_EQ(plugin->lowBlend.Load(), 0.0);
}

}  // namespace
