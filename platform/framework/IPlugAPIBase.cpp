/*
 * Turns an editor control's normalised position into a stored parameter value. The value is then
 * passed on to the host and to the plug-in.
 */
#include "platform/framework/IPlugAPIBase.h"

#include <cmath>

IPlugAPIBase::IPlugAPIBase(const PluginConfig& config) : IPluginBase(config) {}

IPlugAPIBase::~IPlugAPIBase() = default;

bool IPlugAPIBase::SetParamFromNormalized(int32_t paramIdx, double normalized) {
  IParam* p = GetParam(paramIdx);
  if (!p || !std::isfinite(normalized)) return false;
  return p->SetValue(ClampParamValue(*p, p->FromNormalized(normalized)));
}

void IPlugAPIBase::ApplyEditorParamValue(int32_t paramIdx, double normalized) {
  if (!SetParamFromNormalized(paramIdx, normalized)) return;
  // The host is told the stored value's position, not the one given, so clamping and step rounding
  // reach it too.
  TellHostParamValue(paramIdx, GetParam(paramIdx)->NormalizedValue());
  OnParamChange(paramIdx, kParamSourceUI, -1);
}

void IPlugAPIBase::TellHostParamValue(int32_t, double) {}
