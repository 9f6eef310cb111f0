// The editor bridge the host creates through the effect's GUI factory procedure, and the view
// container through which the host hears what the editor does.
#pragma once

#include <cstdint>

#include "platform/aax/AAX.h"
#include "platform/aax/ACFUnknown.h"

class AAX_IACFEffectParameters_V4;

// The host's side of an open editor. The host keeps it alive while the editor is attached.
class AAX_IViewContainer {
 public:
  enum Modifiers : uint32_t { kShift = 1, kControl = 2, kAlt = 4, kRightButton = 8 };

  // [editor thread] The editor asks for a view of this many pixels.
  virtual AAX_Result SetViewSize(int32_t width, int32_t height) = 0;
  // [editor thread] A press on the control of the parameter; *taken true when the host handles it
  // itself, and the editor then does nothing with it.
  virtual AAX_Result HandleParameterMouseDown(const char* parameterId, uint32_t modifiers, bool* taken) = 0;
  // [editor thread] The user starts and ends an edit of the parameter; the values in between come
  // through the controller's PostSetValueRequest.
  virtual AAX_Result BeginParameterEdit(const char* parameterId) = 0;
  virtual AAX_Result EndParameterEdit(const char* parameterId) = 0;

 protected:
  ~AAX_IViewContainer() = default;
};

class AAX_IACFEffectGUI : public IACFUnknown {
 public:
  // [main thread] effect: the effect-parameters object of the same instance.
  virtual AAX_Result Initialize(AAX_IACFEffectParameters_V4* effect) = 0;
  virtual AAX_Result Uninitialize() = 0;
  // Size of the view in pixels, as the editor is or would open.
  virtual AAX_Result GetViewSize(int32_t* width, int32_t* height) const = 0;
  // [editor thread] The view container the editor reports to from the next attach on; null: none.
  virtual AAX_Result SetViewContainer(AAX_IViewContainer* container) = 0;
  // [editor thread] Opens the editor as a child of nativeParent, an X11 window ID carried in the
  // pointer; a null parent opens it offscreen. AAX_ERROR_INVALID_ARGUMENT when no window can be made
  // in the parent (no display, no such window); nothing stays open then.
  virtual AAX_Result AttachEditorWindow(void* nativeParent) = 0;
  // [editor thread] Closes the editor; also when the host has destroyed the parent window already.
  virtual AAX_Result DetachEditorWindow() = 0;
  // [editor thread] The screen scale the host gives, which wins over the display's; 0 lets the
  // display decide again at the next opening.
  virtual AAX_Result SetScreenScale(float scale) = 0;
  // [editor thread] The open editor's draw scale, held within 0.5 to 2.
  virtual AAX_Result SetEditorScale(float scale) = 0;
  // [editor thread] What to wait on: the file descriptor of the editor's display connection (-1
  // offscreen) and the ms until its next frame is due (-1: nothing to draw).
  virtual AAX_Result GetEditorWakeup(int32_t* fd, int32_t* msUntilFrame) const = 0;
  // [editor thread] Handles the editor window's input and draws what is due; *gone true once the
  // window has been destroyed from outside.
  virtual AAX_Result ProcessEditorEvents(bool* gone) = 0;
  // [editor thread] Draws the whole editor as it stands and writes its pixels as a PNG file.
  virtual AAX_Result WriteEditorSnapshot(const char* pngPath) = 0;

 protected:
  ~AAX_IACFEffectGUI() = default;
};

// The reference-counted editor bridge: the interface plus CACFUnknown.
class AAX_IEffectGUI : public AAX_IACFEffectGUI, public CACFUnknown {
 public:
  ACFRESULT QueryInterface(const acfIID& iid, void** ppOut) override {
    if (!ppOut) return ACF_E_INVALIDARG;
    if (iid == IID_IACFUnknown || iid == IID_IAAXEffectGUIV1) {
      *ppOut = static_cast<AAX_IACFEffectGUI*>(this);
      AddRef();
      return ACF_OK;
    }
    *ppOut = nullptr;
    return ACF_E_NOINTERFACE;
  }
  ACF_DECLARE_STANDARD_UNKNOWN()
};
