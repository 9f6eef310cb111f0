#include <cmath>
#include <cstddef>
#include <iterator>

#include "plugin/Config.h"
#include "plugin/TARNIVO.h"

namespace {

struct StepAndFrequency {
  int32_t step;
  int32_t hz;
};

constexpr StepAndFrequency kLowTable[] = {{1, 35}, {2, 60}, {3, 110}, {4, 220}};
// Step 4 works at 3200 Hz although its text reads 3.6kHz.
constexpr StepAndFrequency kMidTable[] = {{1, 360}, {2, 700}, {3, 1600}, {4, 3200}, {5, 4800}, {6, 7200}};
// Two thirds of the frequencies the texts name, cut to whole hertz.
constexpr StepAndFrequency kHighTable[] = {{1, 3333}, {2, 4666}, {3, 6666}, {4, 8333}, {5, 10000}};

// The two differences, the division, the multiplication, the addition: in this order.
double MapRange(double v, double inMin, double inMax, double outMin, double outMax) {
  const double offset = v - inMin;
  const double inSpan = inMax - inMin;
  const double outSpan = outMax - outMin;
  return offset / inSpan * outSpan + outMin;
}

double DbToFactor(double db) { return std::pow(10.0, db / 20.0); }

// Truncation toward zero; NaN and values outside the 32-bit range convert to nothing.
bool ToInt32(double v, int32_t* out) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

void ApplyStep(double v, const StepAndFrequency* table, size_t n, RelaxedAtomic<int32_t>& step,
               RelaxedAtomic<int32_t>& hz) {
  int32_t i = 0;
  if (!ToInt32(v, &i) || i < 0 || static_cast<size_t>(i) >= n) return;
  step.Store(table[i].step);
  hz.Store(table[i].hz);
}

// 0 and 1 select the two values; anything else leaves the field alone.
void ApplySwitch(double v, RelaxedAtomic<int32_t>& field, int32_t off, int32_t on) {
  int32_t i = 0;
  if (!ToInt32(v, &i)) return;
  if (i == 0) field.Store(off);
  if (i == 1) field.Store(on);
}

// A band's three parameters and the fields they write. The gain's pot runs from potAtCut at -18 dB
// to potAtBoost at +18 dB.
struct BandRow {
  ParamIndex frequency;
  const StepAndFrequency* steps;
  size_t stepCount;
  RelaxedAtomic<int32_t> TARNIVO::*step;
  RelaxedAtomic<int32_t> TARNIVO::*hz;
  ParamIndex gain;
  RelaxedAtomic<double> TARNIVO::*gainDb;
  RelaxedAtomic<double> TARNIVO::*pot;
  double potAtCut;
  double potAtBoost;
  ParamIndex blend;
  RelaxedAtomic<double> TARNIVO::*blendField;
};

}  // namespace

void TARNIVO::HandleParamChange(int32_t paramIdx) {
  if (static_cast<uint32_t>(paramIdx) >= static_cast<uint32_t>(kNumParams)) return;
  static constexpr BandRow kBands[] = {
      {kParamLowFrequency, kLowTable, std::size(kLowTable), &TARNIVO::lowStep, &TARNIVO::lowFreqHz, kParamLowGain,
       &TARNIVO::lowGainDb, &TARNIVO::lowPot, 0.01, 0.99, kParamLowBlend, &TARNIVO::lowBlend},
      {kParamMidAFrequency, kMidTable, std::size(kMidTable), &TARNIVO::midAStep, &TARNIVO::midAFreqHz, kParamMidAGain,
       &TARNIVO::midAGainDb, &TARNIVO::midAPot, 0.99, 0.01, kParamMidABlend, &TARNIVO::midABlend},
      {kParamMidBFrequency, kMidTable, std::size(kMidTable), &TARNIVO::midBStep, &TARNIVO::midBFreqHz, kParamMidBGain,
       &TARNIVO::midBGainDb, &TARNIVO::midBPot, 0.99, 0.01, kParamMidBBlend, &TARNIVO::midBBlend},
      {kParamHighFrequency, kHighTable, std::size(kHighTable), &TARNIVO::highStep, &TARNIVO::highFreqHz, kParamHighGain,
       &TARNIVO::highGainDb, &TARNIVO::highPot, 0.0, 1.0, kParamHighBlend, &TARNIVO::highBlend},
  };
  const double v = GetParam(paramIdx)->Value();
  const auto index = static_cast<ParamIndex>(paramIdx);
  for (const BandRow& band : kBands) {
    if (index == band.frequency) {
      ApplyStep(v, band.steps, band.stepCount, this->*band.step, this->*band.hz);
      return;
    }
    if (index == band.gain) {
      (this->*band.gainDb).Store(v);
      (this->*band.pot).Store(MapRange(v, -18.0, 18.0, band.potAtCut, band.potAtBoost));
      return;
    }
    if (index == band.blend) {
      (this->*band.blendField).Store(v);
      return;
    }
  }
  switch (index) {
    case kParamHighpassFilter: highpassHz.Store(v); break;
    case kParamLowpassFilter: lowpassKhz.Store(v); break;
    case kParamInput:
      inputAmount.Store(v);
      driveN.Store(DbToFactor(MapRange(v, 0.0, 100.0, 24.0, -56.0)));
      driveA.Store(DbToFactor(MapRange(v, 0.0, 100.0, -56.0, 24.0)));
      break;
    case kParamOutput: outputGain.Store(DbToFactor(v)); break;
    case kParamTrim: trimGain.Store(DbToFactor(v)); break;
    case kParamBypass: ApplySwitch(v, powerOn, 0, 1); break;
    case kParamOversampling: {
      int32_t i = 0;
      if (!ToInt32(v, &i)) break;
      if (i == 0) {
        oversampleFactor.Store(0);
        latencySamples.Store(kLatencySamples);
      } else if (i == 1) {
        oversampleFactor.Store(2);
        latencySamples.Store(kOversampledLatencySamples);
      }
      break;
    }
    case kParamBlendLink: ApplySwitch(v, blendLink, 0, 1); break;
    // Every other one is named, so that a new parameter without a mapping is a warning.
    case kParamLowFrequency:
    case kParamLowGain:
    case kParamLowBlend:
    case kParamMidBFrequency:
    case kParamMidBGain:
    case kParamMidBBlend:
    case kParamMidAFrequency:
    case kParamMidAGain:
    case kParamMidABlend:
    case kParamHighFrequency:
    case kParamHighGain:
    case kParamHighBlend:  // the bands' rows, above
    case kNumParams: break;
  }
}
