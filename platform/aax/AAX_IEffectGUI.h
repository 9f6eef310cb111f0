// The editor bridge the host creates through the effect's GUI factory procedure.
#pragma once

#include "platform/aax/ACFUnknown.h"
#include "platform/aax/AAX.h"

class AAX_IACFEffectParameters_V4;

class AAX_IACFEffectGUI : public IACFUnknown {
 public:
  // [main thread] effect: the effect-parameters object of the same instance.
  virtual AAX_Result Initialize(AAX_IACFEffectParameters_V4* effect) = 0;
  virtual AAX_Result Uninitialize() = 0;
  // Size of the view in pixels, as the editor would open.
  virtual AAX_Result GetViewSize(int32_t* width, int32_t* height) const = 0;
  // [editor thread] attach to / detach from the host's view (a native window handle).
  virtual AAX_Result AttachEditorWindow(void* nativeParent) = 0;
  virtual AAX_Result DetachEditorWindow() = 0;

 protected:
  ~AAX_IACFEffectGUI() = default;
};
