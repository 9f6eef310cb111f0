/*
 * Sets the name, default, range, step, unit label and shape of each of the plug-in's twenty host
 * parameters. Continuous controls use DefineLinear, which gives a linear shape and no flags.
 * Selectors and switches use DefineStepped, which makes an integer parameter from 0 to maxValue
 * with its display texts in value order.
 */
#include "plugin/TARNIVO.h"

namespace {
constexpr int32_t kUnitCode = IParam::kDefaultUnitCode;

void DefineLinear(IParam& p, const char* name, double defaultValue, double minValue, double maxValue, double step,
                  const char* label) {
  DefineRealParam(p, name, defaultValue, minValue, maxValue, step, label, IParam::kFlagsNone, "", ShapeLinear(),
                  kUnitCode, {});
}

void DefineStepped(IParam& p, const char* name, int32_t defaultValue, int32_t maxValue,
                   std::initializer_list<const char*> texts) {
  DefineIntegerParam(p, name, defaultValue, 0, maxValue, "", IParam::kFlagsNone, "");
  double value = 0.0;
  // Text k goes to value k (0, 1, 2, ...). Bypass's empty list attaches no text.
  for (const char* text : texts) AddParamValueText(p, value++, text);
}
}  // namespace

void TARNIVO::DefineParameters() {
  auto param = [this](ParamIndex index) -> IParam& { return *GetParam(index); };
  // Value 3 of the mid selectors reads 3.6kHz while the band works at 3200 Hz.
  const auto midTexts = {".36kHz", ".7kHz", "1.6kHz", "3.6kHz", "4.8kHz", "7.2kHz"};

  // Values 0 to 3 index ParamMapping's kLowTable, so value 2 works at 110 Hz.
  DefineStepped(param(kParamLowFrequency), "Low Frequency", 0, 3, {"35Hz", "60Hz", "110Hz", "220Hz"});
  DefineLinear(param(kParamLowGain), "Low Gain", 0.0, -18.0, 18.0, 0.1, "dB");
  DefineLinear(param(kParamLowBlend), "Low Blend", 50.0, 0.0, 100.0, 1.0, "%");
  DefineStepped(param(kParamMidBFrequency), "Mid B Frequency", 0, 5, midTexts);
  DefineLinear(param(kParamMidBGain), "Mid B Gain", 0.0, -18.0, 18.0, 0.1, "dB");
  DefineLinear(param(kParamMidBBlend), "Mid B Blend", 50.0, 0.0, 100.0, 1.0, "%");
  DefineStepped(param(kParamMidAFrequency), "Mid A Frequency", 0, 5, midTexts);
  DefineLinear(param(kParamMidAGain), "Mid A Gain", 0.0, -18.0, 18.0, 0.1, "dB");
  DefineLinear(param(kParamMidABlend), "Mid A Blend", 50.0, 0.0, 100.0, 1.0, "%");
  DefineStepped(param(kParamHighFrequency), "High Frequency", 0, 4, {"5kHz", "7kHz", "10kHz", "12.5kHz", "15kHz"});
  DefineLinear(param(kParamHighGain), "High Gain", 0.0, -18.0, 18.0, 0.1, "dB");
  DefineLinear(param(kParamHighBlend), "High Blend", 50.0, 0.0, 100.0, 1.0, "%");
  // DesignFilters subtracts 18 Hz before designing, so 650 becomes a 632 Hz corner.
  DefineRealParam(param(kParamHighpassFilter), "Highpass-Filter", 20.0, 20.0, 650.0, 1.0, "Hz", IParam::kFlagsNone, "",
                  ShapePowCurve(2.0), kUnitCode, {});
  // Kilohertz: DesignFilters multiplies by 1000, so the default 20 designs at 20000 Hz.
  DefineLinear(param(kParamLowpassFilter), "Lowpass-Filter", 20.0, 8.0, 20.0, 0.1, "kHz");
  // The default 50 puts both drives at -16 dB: 0.5 × (-80) + 24 for circuit N, and 0.5 × 80 - 56
  // for circuit A.
  DefineLinear(param(kParamInput), "Input", 50.0, 0.0, 100.0, 1.0, "%");
  DefineLinear(param(kParamOutput), "Output", 0.0, -24.0, 24.0, 0.1, "dB");
  DefineLinear(param(kParamTrim), "Trim", 0.0, -24.0, 24.0, 0.1, "dB");
  // The plug-in's power switch, 1 processing; the host's own bypass is a separate host parameter.
  DefineStepped(param(kParamBypass), "Bypass", 1, 1, {});
  // Value 1 sets the factor to 2 and the oversampled latency; value 0 sets no oversampling and the
  // plain latency.
  DefineStepped(param(kParamOversampling), "Oversampling", 0, 1, {"Oversampling Off", "Oversampling On"});
  DefineStepped(param(kParamBlendLink), "Blend Link", 0, 1, {"Blend Link Off", "Blend Link On"});
}
