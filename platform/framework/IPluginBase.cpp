#include "platform/framework/IPluginBase.h"

#include <cmath>

namespace {
EditorSizeLimits LimitsOf(const PluginConfig& c) {
  return EditorSizeLimits{c.editorWidth,    c.editorHeight,    c.editorMinWidth,
                          c.editorMaxWidth, c.editorMinHeight, c.editorMaxHeight};
}
}  // namespace

IPluginBase::IPluginBase(const PluginConfig& config)
    : IGEditorDelegate(config.paramCount, LimitsOf(config), config.hasEditor != 0),
      mChannelIoText(config.channelIoText ? config.channelIoText : ""),
      mPluginCode(config.pluginCode),
      mMakerCode(config.makerCode),
      mVersionCode(config.versionCode) {}

IPluginBase::~IPluginBase() = default;

void IPluginBase::HandleParamChange(int32_t) {}

bool IPluginBase::SaveState(IByteChunk& chunk) const { return SerializeParams(chunk); }

int32_t IPluginBase::LoadState(const IByteChunk& chunk, int32_t startPos) { return UnserializeParams(chunk, startPos); }

void IPluginBase::OnParamChange(int32_t paramIdx, ParamSource, int32_t) { HandleParamChange(paramIdx); }

void IPluginBase::NotifyAllParams(ParamSource source) {
  for (int32_t i = 0; i < NParams(); ++i) OnParamChange(i, source, -1);
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const {
  for (int32_t i = 0; i < NParams(); ++i) chunk.Put(GetParam(i)->Value());
  return true;
}

int32_t IPluginBase::UnserializeParams(const IByteChunk& chunk, int32_t startPos) {
  int32_t pos = startPos;
  for (int32_t i = 0; i < NParams() && pos >= 0; ++i) {
    double v = 0.0;
    // A cut value is not taken as 0: an older or damaged chunk would switch the power off or send
    // a filter to its limit.
    pos = chunk.Get(&v, pos);
    if (pos < 0) break;
    // Checked before the clamp, which would turn an infinity into a limit.
    if (!std::isfinite(v)) continue;
    IParam& p = *GetParam(i);
    p.SetValue(ClampParamValue(p, v));
  }
  NotifyAllParams(kParamSourcePreset);
  return pos;
}

bool IPluginBase::CompareParamValues(const IByteChunk& chunk, int32_t startPos) const {
  int32_t pos = startPos;
  for (int32_t i = 0; i < NParams(); ++i) {
    double stored = 0.0;
    pos = chunk.Get(&stored, pos);
    if (pos < 0) return false;
    const float difference = static_cast<float>(stored) - static_cast<float>(GetParam(i)->Value());
    // Written so that a NaN compares unequal.
    if (!(std::fabs(static_cast<double>(difference)) < 1e-5)) return false;
  }
  return true;
}
