/*
 * Keeps the life of the graphics object. BuildGraphics makes it through the make-graphics
 * callable; OpenEditor opens its window, sizes it, lays it out and pushes every parameter;
 * CloseEditor saves its size and deletes it. Size changes are held within the limits, applied to
 * the graphics object and reported to the host through ResizeEditorWindow, which calls the host
 * only when the pixel size changed. The gesture calls reach the host only while one is connected
 * and the parameter exists.
 */
#include "platform/framework/IGEditorDelegate.h"

#include <algorithm>

#include "platform/framework/IControl.h"
#include "platform/framework/IGraphics.h"

IGEditorDelegate::IGEditorDelegate(int32_t nParams, const EditorSizeLimits& limits, bool hasEditor)
    : IEditorDelegate(nParams), mSizeLimits(limits), mHasEditor(hasEditor) {}

IGEditorDelegate::~IGEditorDelegate() { mGraphics.reset(); }

IGraphics* IGEditorDelegate::BuildGraphics() {
  // Builds at most once; a new object is not yet laid out, so the next OpenEditor runs the layout.
  if (!mGraphics && mMakeGraphicsFunc) {
    mGraphics.reset(mMakeGraphicsFunc());
    mLaidOut = false;
  }
  return mGraphics.get();
}

void IGEditorDelegate::RunLayout() {
  if (!mGraphics || !mLayoutFunc) return;
  // This is the flag OpenEditor checks to return an editor that is already open as it stands.
  mLaidOut = true;
  mLayoutFunc(mGraphics.get());
}

uintptr_t IGEditorDelegate::OpenEditor(uintptr_t parent) {
  if (!mHasEditor) return 0;
  // A graphics object that was built but not laid out goes on to open its window and lay out.
  if (mGraphics && mLaidOut) return mGraphics->WindowHandle();
  if (!mGraphics) {
    if (!BuildGraphics()) return 0;
    // The saved size is applied only when all three values are nonzero, and before the window
    // opens, so that the window opens at that size.
    if (mSavedEditorWidth != 0 && mSavedEditorHeight != 0 && mSavedEditorScale != 0.0f)
      ApplyEditorSize(mSavedEditorWidth, mSavedEditorHeight, mSavedEditorScale, true);
  }
  mGraphics->OpenWindow(parent, mHostScreenScale);
  // The screen scale is known only now; the host hears the size it gives.
  ResizeEditorWindow(mGraphics->PixelWidth(), mGraphics->PixelHeight());
  // Layout runs before the push so that the controls it adds receive their values.
  RunLayout();
  PushAllParamsToEditor();
  return mGraphics->WindowHandle();
}

void IGEditorDelegate::CloseEditor() {
  // mClosing makes a nested call, during CloseWindow or the reset, return at once.
  if (mClosing || !mGraphics) return;
  mClosing = true;
  // The size is taken before the object is deleted.
  SetSavedEditorSize(mGraphics->Width(), mGraphics->Height(), mGraphics->GetDrawScale());
  mGraphics->CloseWindow();
  mGraphics.reset();
  mLaidOut = false;
  mClosing = false;
}

void IGEditorDelegate::ApplyEditorSize(int32_t width, int32_t height, float scale, bool platformResize) {
  IGraphics* g = mGraphics.get();
  if (!g) return;
  const EditorSizeLimits& l = mSizeLimits;
  // std::min and std::max keep the clamp range ordered even when the limits are swapped: a
  // minWidth of 800 and a maxWidth of 400 hold the width to 400 .. 800.
  width = std::clamp(width, std::min(l.minWidth, l.maxWidth), std::max(l.minWidth, l.maxWidth));
  height = std::clamp(height, std::min(l.minHeight, l.maxHeight), std::max(l.minHeight, l.maxHeight));
  // Written so that a scale that is not a number ends at the lower limit rather than passing through.
  if (!(scale >= g->GetMinScale())) scale = g->GetMinScale();
  if (scale > g->GetMaxScale()) scale = g->GetMaxScale();
  if (width == g->Width() && height == g->Height() && scale == g->GetDrawScale()) return;
  // The window follows the canvas in any case: this layer owns the child window, so a host that
  // resizes its view itself (platformResize false) changes nothing here.
  (void)platformResize;
  g->Resize(width, height, scale);
  ResizeEditorWindow(g->PixelWidth(), g->PixelHeight());
}

void IGEditorDelegate::ResizeEditorWindow(int32_t width, int32_t height) {
  // Repeating a size does not call the host again.
  if (width == mViewWidth && height == mViewHeight) return;
  mViewWidth = width;
  mViewHeight = height;
  if (mEditorHost) mEditorHost->ResizeView(width, height);
}

bool IGEditorDelegate::ReportEditorSize(int32_t* width, int32_t* height) const {
  if (mViewWidth <= 0 || mViewHeight <= 0) return false;
  *width = mViewWidth;
  *height = mViewHeight;
  return true;
}

void IGEditorDelegate::ApplyEditorParamValue(int32_t paramIdx, double normalized) {
  // The normalised value is turned into a real value and passed through ClampParamValue before it
  // is stored; an invalid index is ignored.
  if (IParam* p = GetParam(paramIdx)) p->SetValue(ClampParamValue(*p, p->FromNormalized(normalized)));
}

void IGEditorDelegate::PushParamToEditor(int32_t paramIdx) {
  const IParam* p = GetParam(paramIdx);
  if (!mGraphics || !p) return;
  const double normalized = p->NormalizedValue();
  // SetValueFromDelegate holds the value back from a control the pointer is holding.
  for (int32_t i = 0; i < mGraphics->NControls(); ++i) {
    IControl* c = mGraphics->GetControl(i);
    if (c->GetParamIdx() == paramIdx) c->SetValueFromDelegate(normalized);
  }
}

bool IGEditorDelegate::OfferPressToHost(int32_t paramIdx, const IMouseMod& mod) {
  return mEditorHost && GetParam(paramIdx) && mEditorHost->OfferPressToHost(paramIdx, mod);
}

void IGEditorDelegate::BeginInformHostOfParamChange(int32_t paramIdx) {
  if (mEditorHost && GetParam(paramIdx)) mEditorHost->BeginGesture(paramIdx);
}

void IGEditorDelegate::EndInformHostOfParamChange(int32_t paramIdx) {
  if (mEditorHost && GetParam(paramIdx)) mEditorHost->EndGesture(paramIdx);
}

void IGEditorDelegate::SetHostScreenScale(float scale) {
  // A negative value or a NaN is stored as 0; zero leaves the open editor at its current screen
  // scale.
  mHostScreenScale = scale > 0.0f ? scale : 0.0f;
  if (!mGraphics || !(mHostScreenScale > 0.0f) || mHostScreenScale == mGraphics->GetScreenScale()) return;
  mGraphics->SetScreenScale(mHostScreenScale);
  ResizeEditorWindow(mGraphics->PixelWidth(), mGraphics->PixelHeight());
}
