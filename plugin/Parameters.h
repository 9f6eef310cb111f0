// The host's order of the plug-in's parameters, shared by the parameter table, the change mapping,
// the state chunk and the editor's bindings. Mid B comes before Mid A here, although the signal runs
// through Mid A first.
#pragma once

#include <cstdint>

enum ParamIndex : int32_t {
  kParamLowFrequency = 0,
  kParamLowGain,
  kParamLowBlend,
  kParamMidBFrequency,
  kParamMidBGain,
  kParamMidBBlend,
  kParamMidAFrequency,
  kParamMidAGain,
  kParamMidABlend,
  kParamHighFrequency,
  kParamHighGain,
  kParamHighBlend,
  kParamHighpassFilter,
  kParamLowpassFilter,
  kParamInput,
  kParamOutput,
  kParamTrim,
  kParamBypass,
  kParamOversampling,
  kParamBlendLink,
  kNumParams
};
static_assert(kNumParams == 20);
