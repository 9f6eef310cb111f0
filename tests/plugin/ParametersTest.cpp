// The twenty parameter definitions and the framework's definition, shape and clamp rules they rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin/TARNIVO.h"

namespace {

// One row of expected values: integer selects both the kind and the stepped flag, powCurve whether
// the shape is a power curve of exponent 2, and the k-th text belongs to value k.
struct Definition {
  const char* name;
  bool integer;
  double minValue, maxValue, defaultValue, step;
  const char* label;
  bool powCurve;
  int32_t decimals;
  std::vector<std::string> texts;
};

// Both mid-frequency parameters use the same six texts.
const std::vector<std::string> kMidTexts{".36kHz", ".7kHz", "1.6kHz", "3.6kHz", "4.8kHz", "7.2kHz"};

// Rows follow the parameter index, so row i is host id i + 1.
const Definition kTable[kNumParams] = {
    {"Low Frequency", true, 0, 3, 0, 1, "", false, 0, {"35Hz", "60Hz", "110Hz", "220Hz"}},
    {"Low Gain", false, -18, 18, 0, 0.1, "dB", false, 1, {}},
    {"Low Blend", false, 0, 100, 50, 1, "%", false, 0, {}},
    {"Mid B Frequency", true, 0, 5, 0, 1, "", false, 0, kMidTexts},
    {"Mid B Gain", false, -18, 18, 0, 0.1, "dB", false, 1, {}},
    {"Mid B Blend", false, 0, 100, 50, 1, "%", false, 0, {}},
    {"Mid A Frequency", true, 0, 5, 0, 1, "", false, 0, kMidTexts},
    {"Mid A Gain", false, -18, 18, 0, 0.1, "dB", false, 1, {}},
    {"Mid A Blend", false, 0, 100, 50, 1, "%", false, 0, {}},
    {"High Frequency", true, 0, 4, 0, 1, "", false, 0, {"5kHz", "7kHz", "10kHz", "12.5kHz", "15kHz"}},
    {"High Gain", false, -18, 18, 0, 0.1, "dB", false, 1, {}},
    {"High Blend", false, 0, 100, 50, 1, "%", false, 0, {}},
    {"Highpass-Filter", false, 20, 650, 20, 1, "Hz", true, 0, {}},
    {"Lowpass-Filter", false, 8, 20, 20, 0.1, "kHz", false, 1, {}},
    {"Input", false, 0, 100, 50, 1, "%", false, 0, {}},
    {"Output", false, -24, 24, 0, 0.1, "dB", false, 1, {}},
    {"Trim", false, -24, 24, 0, 0.1, "dB", false, 1, {}},
    {"Bypass", true, 0, 1, 1, 1, "", false, 0, {}},
    {"Oversampling", true, 0, 1, 0, 1, "", false, 0, {"Oversampling Off", "Oversampling On"}},
    {"Blend Link", true, 0, 1, 0, 1, "", false, 0, {"Blend Link Off", "Blend Link On"}},
};

TEST(Parameters, EachDefinitionAsTheTableGivesIt) {
  TARNIVO plugin{InstanceInfo{}};
  ASSERT_EQ(plugin.NParams(), kNumParams);
  for (int32_t i = 0; i < kNumParams; ++i) {
    SCOPED_TRACE(kTable[i].name);
    const IParam& p = *plugin.GetParam(i);
    const Definition& d = kTable[i];
    EXPECT_STREQ(p.name.Get(), d.name);
    EXPECT_EQ(p.kind, d.integer ? IParam::Kind::kInteger : IParam::Kind::kReal);
    // Only integer parameters carry the stepped flag; real ones have no flags.
    EXPECT_EQ(p.flags, d.integer ? IParam::kFlagStepped : 0);
    EXPECT_EQ(p.minValue, d.minValue);
    EXPECT_EQ(p.maxValue, d.maxValue);
    EXPECT_EQ(p.defaultValue, d.defaultValue);
    EXPECT_EQ(p.Value(), d.defaultValue);
    EXPECT_EQ(p.step, d.step);
    EXPECT_STREQ(p.label.Get(), d.label);
    EXPECT_STREQ(p.group.Get(), "");
    EXPECT_EQ(p.unitCode, 21);
    EXPECT_FALSE(p.displayFunction);
    EXPECT_EQ(p.displayPrecision, d.decimals);
    ASSERT_NE(p.shape, nullptr);
    // The cast tells the power-curve shape apart from every other shape.
    const auto* pow = dynamic_cast<const ShapePowCurve*>(p.shape.get());
    EXPECT_EQ(pow != nullptr, d.powCurve);
    if (pow) {
      EXPECT_EQ(pow->Exponent(), 2.0);
    }
    ASSERT_EQ(p.valueTexts.size(), d.texts.size());
    for (size_t k = 0; k < d.texts.size(); ++k) {
      EXPECT_EQ(p.valueTexts[k].value, static_cast<double>(k));
      EXPECT_EQ(p.valueTexts[k].text.Get(), d.texts[k]);
    }
  }
}

TEST(Parameters, ShapesMapPositionsBothWays) {
  TARNIVO plugin{InstanceInfo{}};
  const IParam& highpass = *plugin.GetParam(kParamHighpassFilter);
  EXPECT_EQ(highpass.FromNormalized(0.5), 177.5);  // 20 + 630 * 0.25
  // The inverse map: 335 Hz is (335 - 20) / 630 = 0.5 along the range, and its square root is the
  // position.
  EXPECT_NEAR(highpass.ToNormalized(335.0), std::sqrt(0.5), 1e-15);
  EXPECT_EQ(highpass.FromNormalized(0.0), 20.0);
  EXPECT_EQ(highpass.FromNormalized(1.0), 650.0);
  // A position outside [0, 1] is limited first: the square would otherwise fold -0.5 onto 0.5.
  EXPECT_EQ(highpass.FromNormalized(-0.5), 20.0);
  const IParam& gain = *plugin.GetParam(kParamLowGain);
  // A linear shape: -18 + 36 * 0.25 = -9 dB.
  EXPECT_EQ(gain.FromNormalized(0.25), -9.0);
  EXPECT_EQ(gain.ToNormalized(9.0), 0.75);
  // A value above the maximum maps to position 1, not past it.
  EXPECT_EQ(gain.ToNormalized(40.0), 1.0);
}

TEST(Parameters, ClampRoundsSteppedValuesAndHoldsTheRange) {
  TARNIVO plugin{InstanceInfo{}};
  const IParam& lowFrequency = *plugin.GetParam(kParamLowFrequency);
  // 0.5 * 3 = 1.5, which rounds up to 2, while 0.49 gives 1.47, which rounds to 1.
  EXPECT_EQ(ClampParamValue(lowFrequency, lowFrequency.FromNormalized(0.5)), 2.0);  // 1.5 away from zero
  EXPECT_EQ(ClampParamValue(lowFrequency, lowFrequency.FromNormalized(0.49)), 1.0);
  EXPECT_EQ(ClampParamValue(lowFrequency, 7.0), 3.0);
  // Real parameters keep their value: the step only sets the decimals shown.
  EXPECT_EQ(ClampParamValue(*plugin.GetParam(kParamLowGain), 3.14159), 3.14159);
  // Below the minimum is raised to 8, above the maximum lowered to 24.
  EXPECT_EQ(ClampParamValue(*plugin.GetParam(kParamLowpassFilter), 5.0), 8.0);
  EXPECT_EQ(ClampParamValue(*plugin.GetParam(kParamOutput), 30.0), 24.0);

  IParam symmetric;
  // On a -3..3 range a half rounds away from zero on both sides: -1.5 to -2 and 2.5 to 3.
  DefineIntegerParam(symmetric, "Symmetric", 0, -3, 3, "", 0, "");
  EXPECT_EQ(ClampParamValue(symmetric, -1.5), -2.0);
  EXPECT_EQ(ClampParamValue(symmetric, 2.5), 3.0);
  EXPECT_EQ(ClampParamValue(symmetric, -0.4), 0.0);
}

TEST(Parameters, DefinitionRulesOfTheFramework) {
  IParam p;
  // An undefined parameter has no kind.
  EXPECT_EQ(p.kind, IParam::Kind::kNone);
  // The maximum is at least one step above the minimum; the value starts clamped.
  DefineRealParam(p, "Narrow", 9.0, 1.0, 1.05, 0.1, "x", 0, "g", ShapeLinear(), 21, {});
  EXPECT_EQ(p.kind, IParam::Kind::kReal);
  EXPECT_EQ(p.maxValue, 1.1);
  EXPECT_EQ(p.Value(), 1.1);
  EXPECT_STREQ(p.group.Get(), "g");

  struct StepCase {
    double step;
    int32_t decimals;
  } const steps[] = {{1, 0}, {0.1, 1}, {0.01, 2}, {0.25, 2}, {0.001, 3}, {0.5, 1}, {1e-7, 6}, {5, 0}};
  for (const StepCase& s : steps) {
    IParam q;
    DefineRealParam(q, "q", 0, 0, 100, s.step, "", 0, "", ShapeLinear(), 21, {});
    EXPECT_EQ(q.displayPrecision, s.decimals) << s.step;
  }

  // A kind set before the definition stays.
  IParam r;
  r.kind = IParam::Kind::kInteger;
  // The definition leaves a kind that was set before it.
  DefineRealParam(r, "r", 0, 0, 1, 1, "", 0, "", ShapeLinear(), 21, {});
  EXPECT_EQ(r.kind, IParam::Kind::kInteger);
}

TEST(Parameters, TextsThatDoNotFitAreCutNeverOverrun) {
  const std::string longText(100, 'x');
  IParam p;
  // The name, label and group are each 100 characters, and so is the value text.
  DefineRealParam(p, longText.c_str(), 0, 0, 1, 0.1, longText.c_str(), 0, longText.c_str(), ShapeLinear(), 21, {});
  AddParamValueText(p, 0, longText.c_str());
  // Each text keeps 31 characters, leaving room in its 32-byte buffer for the terminator.
  EXPECT_EQ(std::string(p.name.Get()), std::string(31, 'x'));
  EXPECT_EQ(std::string(p.label.Get()), std::string(31, 'x'));
  EXPECT_EQ(std::string(p.group.Get()), std::string(31, 'x'));
  EXPECT_EQ(std::string(p.valueTexts[0].text.Get()), std::string(31, 'x'));
  EXPECT_EQ(sizeof p.name.text, 32u);
}

}  // namespace
