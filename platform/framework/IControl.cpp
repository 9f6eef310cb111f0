/*
 * Implements the editor's controls: base value handling, bitmap knobs and switches, a bubble that
 * points at a control, and a corner resizer. A control holds a position from 0 to 1. User input
 * goes through SetValueFromUserInput to the delegate and to every other control on the same
 * parameter. Values from the delegate go through SetValueFromDelegate, which holds them back while
 * the control is captured. Knobs and switches bracket their changes with Begin and
 * EndInformHostOfParamChange.
 */
#include "platform/framework/IControl.h"

#include <algorithm>
#include <cmath>

#include "platform/framework/IGEditorDelegate.h"

namespace {
double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
}  // namespace

// ---- IControl ----

IControl::IControl(const IRECT& rect, int32_t paramIdx) : mRect(rect), mParamIdx(paramIdx) {}

// Null while the control has no graphics.
IGEditorDelegate* IControl::GetDelegate() const { return mGraphics ? &mGraphics->GetDelegate() : nullptr; }

void IControl::SetDirty() {
  if (mGraphics) mGraphics->SetDirty(mRect);
}

void IControl::SetValue(double normalized) {
  // A position that is not a number is no position; the control keeps its own.
  if (std::isnan(normalized)) return;
  // An infinite position becomes 0 or 1; an unchanged value is not marked dirty again.
  normalized = Clamp01(normalized);
  if (normalized == mValue) return;
  mValue = normalized;
  SetDirty();
}

void IControl::SetValueFromDelegate(double normalized) {
  // While the control is captured, a delegate value is set aside instead of moving it, so the
  // user's drag is not pulled away; the drag or TakeHeldValue picks it up later.
  if (mGraphics && mGraphics->CapturedControl() == this) {
    if (std::isnan(normalized)) return;
    // The hand's own value: an echo, or a value set meanwhile taken back; the latest one counts.
    if (Clamp01(normalized) == mValue) {
      mHeldValueWaits = false;
      return;
    }
    mHeldValue = Clamp01(normalized);
    mHeldValueWaits = true;
    return;
  }
  // When the control is not held, any waiting value is dropped and the new one applies at once.
  mHeldValueWaits = false;
  SetValue(normalized);
}

bool IControl::TakeValueSetWhileHeld(double* normalized) {
  // Each held value is handed out once; the flag is cleared before the value is returned.
  if (!mHeldValueWaits) return false;
  mHeldValueWaits = false;
  *normalized = mHeldValue;
  return true;
}

void IControl::TakeHeldValue() {
  double v = 0.0;
  if (TakeValueSetWhileHeld(&v)) SetValue(v);
}

void IControl::SetValueFromUserInput(double normalized) {
  // The stored, clamped value is what goes to the delegate and the other controls, not the raw
  // argument: 1.3 sends 1.0. A control without a parameter, with an index below 0, runs only its
  // action.
  SetValue(normalized);
  IGEditorDelegate* delegate = GetDelegate();
  if (delegate && mParamIdx >= 0) {
    delegate->ApplyEditorParamValue(mParamIdx, mValue);
    for (int32_t i = 0; i < mGraphics->NControls(); ++i) {
      IControl* other = mGraphics->GetControl(i);
      // Other controls get SetValue, not SetValueFromUserInput, so their actions do not run and
      // nothing echoes back to the delegate.
      if (other != this && other->GetParamIdx() == mParamIdx) other->SetValue(mValue);
    }
  }
  if (mAction) mAction(this);
}

void SetControlAction(IControl* control, IActionFunction action) {
  if (control) control->SetActionFunction(std::move(action));
}

// ---- IBitmapControl ----

IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int32_t paramIdx)
    : IControl(IRECT(x, y, x + static_cast<float>(bitmap.FrameWidth()), y + static_cast<float>(bitmap.FrameHeight())),
               paramIdx),
      mBitmap(bitmap) {}

int32_t IBitmapControl::FrameForValue(double normalized) const {
  const int32_t n = mBitmap.frames;
  // Frames are numbered from 1, and 0 means there is no image. The value is rounded to the nearest
  // frame: with 5 frames, 0.6 gives 0.6 * 4 + 0.5 = 2.9, truncated to 2, plus 1 is frame 3. The
  // clamp keeps out-of-range values on the first or last frame.
  if (n <= 0) return 0;
  if (n == 1) return 1;
  const int32_t frame = static_cast<int32_t>(normalized * (n - 1) + 0.5) + 1;
  return std::clamp(frame, 1, n);
}

void IBitmapControl::Draw(IGraphics& g) { g.DrawBitmap(mBitmap, mRect, FrameForValue(GetValue())); }

// ---- IBKnobControl ----

IBKnobControl::IBKnobControl(float x, float y, const IBitmap& bitmap, int32_t paramIdx, int32_t direction,
                             double gearing)
    : IBitmapControl(x, y, bitmap, paramIdx), mDirection(direction), mGearing(gearing) {}

int32_t IBKnobControl::Steps() const {
  const IGEditorDelegate* delegate = GetDelegate();
  const IParam* p = delegate ? delegate->GetParam(GetParamIdx()) : nullptr;
  // The count of step intervals across the range, or 0 for a continuous parameter or with no
  // delegate. A range of 0 to 10 with step 2.5 gives 4, so positions snap to 0, 0.25, 0.5, 0.75
  // and 1.
  if (!p || !p->IsStepped() || !(p->step > 0.0)) return 0;
  return static_cast<int32_t>(std::lround((p->maxValue - p->minValue) / p->step));
}

void IBKnobControl::OnMouseDown(float x, float y, const IMouseMod&) {
  if (IGEditorDelegate* delegate = GetDelegate()) delegate->BeginInformHostOfParamChange(GetParamIdx());
  mGraphics->HideMouseCursor(true, x, y);
  // The drag starts from the control's current value.
  mDragValue = GetValue();
  mDragging = true;
  mPressX = x;
  mPressY = y;
}

void IBKnobControl::OnMouseDrag(float, float, float dx, float dy, const IMouseMod& mod) {
  if (!mDragging) return;
  const double gearing = mod.Fine() ? mGearing * kFineGearingFactor : mGearing;
  // A vertical knob (direction 0) rises as the mouse moves up, since screen y grows downward.
  const double move = mDirection == 0 ? -static_cast<double>(dy) : static_cast<double>(dx);
  const double extent = mDirection == 0 ? mRect.H() : mRect.W();
  if (!(extent > 0.0)) return;  // a knob without an image has no size to drag over
  // A restore or the host moved the parameter meanwhile: the drag goes on from there.
  double since = 0.0;
  if (TakeValueSetWhileHeld(&since)) mDragValue = since;
  // Moving the full extent at gearing 1 sweeps the whole range. For example, an extent of 100,
  // gearing 2 and dy of -50 adds 50 / 200 = 0.25.
  mDragValue = Clamp01(mDragValue + move / (extent * gearing));
  const int32_t steps = Steps();
  // mDragValue keeps the unsnapped position, so moves smaller than a step add up; only the value
  // sent on is rounded to the nearest step.
  SetValueFromUserInput(steps > 0 ? std::round(mDragValue * steps) / steps : mDragValue);
}

void IBKnobControl::OnMouseUp(float, float, const IMouseMod&) {
  // A mouse-up without a drag started here ends no host gesture.
  if (!mDragging) return;
  mDragging = false;
  mGraphics->HideMouseCursor(false);
  if (IGEditorDelegate* delegate = GetDelegate()) delegate->EndInformHostOfParamChange(GetParamIdx());
}

void IBKnobControl::OnMouseWheel(float, float, const IMouseMod& mod, int32_t delta) {
  // One notch per 120 units of delta; a smaller delta truncates to 0 notches.
  const int32_t notches = delta / 120;
  const int32_t steps = Steps();
  double v = GetValue();
  if (steps > 0) {
    // A stepped knob moves exactly one step per wheel event, whatever the notch count: with 4
    // steps, value 0.5 and delta 240, step 2 becomes 3, giving 0.75.
    const int32_t step = static_cast<int32_t>(std::lround(v * steps)) + (notches > 0) - (notches < 0);
    v = static_cast<double>(std::clamp(step, 0, steps)) / steps;
  } else {
    // A continuous knob moves 1% per notch, or 0.1% with the fine modifier; SetValue clamps the
    // result.
    v += notches * (mod.Fine() ? 0.001 : 0.01);
  }
  SetValueFromUserInput(v);
}

// ---- IBSwitchControl ----

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int32_t paramIdx)
    : IBitmapControl(x, y, bitmap, paramIdx) {}

void IBSwitchControl::OnMouseDown(float, float, const IMouseMod&) {
  if (IGEditorDelegate* delegate = GetDelegate()) delegate->BeginInformHostOfParamChange(GetParamIdx());
  mPressed = true;
  // Dividing by the frame count as it stands would fail for a missing image.
  const int32_t positions = std::max(mBitmap.frames, 2);
  // Advances one position and wraps to 0 past the last. With 3 frames the value goes 0, 0.5, 1.0,
  // then 0; the 1.001 allows for rounding in the sums. With 0 or 1 frames it toggles between 0 and
  // 1.
  double v = GetValue() + 1.0 / (positions - 1);
  if (v > 1.001) v = 0.0;
  SetValueFromUserInput(v);
}

void IBSwitchControl::OnMouseUp(float, float, const IMouseMod&) {
  if (!mPressed) return;
  mPressed = false;
  if (IGEditorDelegate* delegate = GetDelegate()) delegate->EndInformHostOfParamChange(GetParamIdx());
}

// A double-click counts as one more press, so it advances again and begins another host gesture.
void IBSwitchControl::OnMouseDblClick(float x, float y, const IMouseMod& mod) { OnMouseDown(x, y, mod); }

// ---- IBubbleControl ----

IBubbleControl::IBubbleControl(const IText& text, const IColor& fill, const IColor& outline, float roundness)
    : IControl(IRECT(), -1), mStyle(text), mFill(fill), mOutline(outline), mRoundness(roundness) {}

// The outline and the text's antialiasing reach a little beyond the rectangle.
void IBubbleControl::MarkArea() {
  mGraphics->SetDirty(IRECT(mRect.L - 2.0f, mRect.T - 2.0f, mRect.R + 2.0f, mRect.B + 2.0f));
}

void IBubbleControl::Show(IControl* caller, float x, float y, const char* text, int32_t direction,
                          const IRECT& minContent) {
  // The old area is marked first, so a moved bubble leaves no trace behind.
  if (mShown) MarkArea();
  mCaller = caller;
  mText = text;
  mDirection = direction;
  mAnchorX = x;
  mAnchorY = y;
  float tw = 0.0f, th = 0.0f;
  mGraphics->MeasureText(mStyle, mText.c_str(), &tw, &th);
  const float cw = std::max(tw, minContent.W());
  const float ch = std::max(th, minContent.H());
  const float bw = cw + 2.0f * kMargin;
  const float bh = ch + 2.0f * kMargin;
  const IRECT& c = caller->GetRECT();
  if (direction == 0) {
    // Direction 0 puts the body above the anchor, with the arrow below it, when it fits under the
    // top edge; otherwise the body goes below the caller's bottom edge.
    mArrowBelow = y - kArrow - bh >= 0.0f;
    const float top = mArrowBelow ? y - kArrow - bh : c.B + kArrow;
    mBody = IRECT(x - bw * 0.5f, top, x + bw * 0.5f, top + bh);
    // mRect spans body and arrow together: from the body's top down to the anchor's y, or from the
    // caller's bottom down to the body's bottom.
    mRect = IRECT(mBody.L, mArrowBelow ? mBody.T : c.B, mBody.R, mArrowBelow ? y : mBody.B);
  } else {
    const float limit = static_cast<float>(mGraphics->Width()) - kMargin - kArrow;
    // Otherwise the body goes right of the anchor if it stays within the width less margin and
    // arrow, and left of the caller if it does not.
    mArrowLeft = x + kArrow + bw <= limit;
    const float left = mArrowLeft ? x + kArrow : c.L - kArrow - bw;
    mBody = IRECT(left, y - bh * 0.5f, left + bw, y + bh * 0.5f);
    mRect = IRECT(mArrowLeft ? x : mBody.L, mBody.T, mArrowLeft ? mBody.R : c.L, mBody.B);
  }
  mContent = IRECT(mBody.L + kMargin, mBody.T + kMargin, mBody.R - kMargin, mBody.B - kMargin);
  mShown = true;
  // Each new showing cancels a hide count that is still running.
  mHideAt = -1.0;
  MarkArea();
}

void IBubbleControl::Hide() {
  if (!mShown) return;
  MarkArea();
  mShown = false;
  mCaller = nullptr;
}

void IBubbleControl::OnTimer(double nowMs) {
  // While the caller is captured, the count stays stopped. Otherwise the first tick after showing
  // or release starts a count of kHideAfterMs, and a later tick past that time hides the bubble.
  if (!mShown || (mCaller && mGraphics->CapturedControl() == mCaller)) {
    mHideAt = -1.0;
    return;
  }
  if (mHideAt < 0.0)
    mHideAt = nowMs + kHideAfterMs;
  else if (nowMs >= mHideAt)
    Hide();
}

double IBubbleControl::TimerDueAt() const {
  if (!mShown) return -1.0;
  // Held: one timer at once to stop a count still running, so that the count starts anew on release.
  if (mCaller && mGraphics->CapturedControl() == mCaller) return mHideAt < 0.0 ? -1.0 : 0.0;
  // Returns when the next OnTimer is wanted: -1 for never, 0 for at once, otherwise the hide time.
  // Not held and with no count yet, it asks for at once so the count can start.
  return mHideAt < 0.0 ? 0.0 : mHideAt;
}

void IBubbleControl::Draw(IGraphics& g) {
  if (!mShown) return;
  // The arrow: a triangle from the body's edge to the anchor's side of the control.
  if (mDirection == 0) {
    const float tipY = mArrowBelow ? mRect.B : mRect.T;
    // The arrow's base sits one unit inside the body, and the body is drawn after it over the
    // join.
    const float baseY = mArrowBelow ? mBody.B - 1.0f : mBody.T + 1.0f;
    g.FillTriangle(mOutline, mAnchorX - kArrow, baseY, mAnchorX + kArrow, baseY, mAnchorX, tipY);
  } else {
    const float tipX = mArrowLeft ? mRect.L : mRect.R;
    const float baseX = mArrowLeft ? mBody.L + 1.0f : mBody.R - 1.0f;
    g.FillTriangle(mOutline, baseX, mAnchorY - kArrow, baseX, mAnchorY + kArrow, tipX, mAnchorY);
  }
  g.FillRoundRect(mFill, mBody, mRoundness);
  g.DrawRoundRect(mOutline, mBody, mRoundness, 1.0f);
  g.DrawText(mStyle, mText.c_str(), mContent);
}

// ---- ICornerResizerControl ----

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                                             const IColor& mouseOverColor, const IColor& dragColor)
    : IControl(IRECT(), -1),
      mInitialBounds(graphicsBounds),
      mSize(size),
      mColor(color),
      mMouseOverColor(mouseOverColor),
      mDragColor(dragColor) {}

void ICornerResizerControl::OnRescale() {
  SetDirty();
  const float w = static_cast<float>(mGraphics->Width());
  const float h = static_cast<float>(mGraphics->Height());
  // The size is divided by the draw scale: at scale 2, a size of 20 covers 10 units. The area is
  // marked dirty before and after, so both the old and the new corner repaint.
  const float s = mSize / mGraphics->GetDrawScale();
  mRect = IRECT(w - s, h - s, w, h);
  SetDirty();
}

void ICornerResizerControl::Draw(IGraphics& g) {
  const IColor& color = mDragging ? mDragColor : (mMouseOver ? mMouseOverColor : mColor);
  g.FillTriangle(color, mRect.L, mRect.B, mRect.R, mRect.T, mRect.R, mRect.B);
}

void ICornerResizerControl::OnMouseOver(float, float, const IMouseMod&) {
  mMouseOver = true;
  mGraphics->SetMouseCursor(drawing::CursorKind::kResizeDiagonal);
  SetDirty();
}

void ICornerResizerControl::OnMouseOut() {
  mMouseOver = false;
  mGraphics->SetMouseCursor(drawing::CursorKind::kArrow);
  SetDirty();
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod&) {
  mDragging = true;
  mPressX = x;
  mPressY = y;
  SetDirty();
}

void ICornerResizerControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&) {
  if (!mDragging) return;
  const float s = mGraphics->GetDrawScale();
  // The new scale is the current scale times the ratio of mouse to press position, with the
  // smaller ratio of the two axes deciding. Width and height are passed on unchanged.
  const float scale = std::min(s * y / mPressY, s * x / mPressX);
  mGraphics->GetDelegate().ApplyEditorSize(mGraphics->Width(), mGraphics->Height(), scale, true);
}

void ICornerResizerControl::OnMouseUp(float x, float y, const IMouseMod&) {
  if (!mDragging) return;
  mDragging = false;
  mMouseOver = GetRECT().Contains(x, y);
  if (!mMouseOver) mGraphics->SetMouseCursor(drawing::CursorKind::kArrow);
  // Every control's OnRescale runs once, when the drag ends, and then everything is repainted.
  for (int32_t i = 0; i < mGraphics->NControls(); ++i) mGraphics->GetControl(i)->OnRescale();
  mGraphics->SetAllControlsDirty();
}

void ICornerResizerControl::OnMouseDblClick(float, float, const IMouseMod&) {
  mDragging = false;
  // A double-click restores the initial bounds at scale 1.
  mGraphics->GetDelegate().ApplyEditorSize(static_cast<int32_t>(mInitialBounds.W()),
                                           static_cast<int32_t>(mInitialBounds.H()), 1.0f, true);
}
