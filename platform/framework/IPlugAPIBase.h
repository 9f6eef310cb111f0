// The plug-in side of a host binding: the editor path of a parameter change, and telling the host.
#pragma once

#include <cstdint>

#include "platform/framework/IPluginBase.h"

class IPlugAPIBase : public IPluginBase {
 public:
  explicit IPlugAPIBase(const PluginConfig& config);
  ~IPlugAPIBase() override;

  // [editor thread] Stores the value that a normalised position gives (through the shape, then
  // ClampParamValue). False, nothing stored, for an unknown index or a position that is not finite.
  bool SetParamFromNormalized(int32_t paramIdx, double normalized);
  // [editor thread] A control's change: SetParamFromNormalized, then the host is told the stored
  // value's position, then OnParamChange with the source UI.
  void ApplyEditorParamValue(int32_t paramIdx, double normalized) override;

 protected:
  // [editor thread] Tells the host of a value that changed on the plug-in's side. Nothing here.
  virtual void TellHostParamValue(int32_t paramIdx, double normalized);
};
