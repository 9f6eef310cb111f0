// The editor's controls: the base with its rectangle, parameter binding, value and action, the bitmap
// controls (static, knob, switch), the value bubble and the corner resizer. All of them live on the
// editor thread and belong to the graphics object they are attached to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/framework/IGraphics.h"
#include "platform/framework/IGraphicsStructs.h"

class IControl;
using IActionFunction = std::function<void(IControl*)>;

class IControl {
 public:
  // paramIdx < 0: bound to no parameter.
  IControl(const IRECT& rect, int32_t paramIdx);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  virtual void Draw(IGraphics& g) = 0;
  // The pointer at (x, y) in the editor's logical coordinates; a drag also gives how far it moved since the
  // last move (dx, dy), a wheel turn its signed steps (delta).
  virtual void OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
  virtual void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
  virtual void OnMouseDrag(float /*x*/, float /*y*/, float /*dx*/, float /*dy*/, const IMouseMod& /*mod*/) {}
  virtual void OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
  virtual void OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, int32_t /*delta*/) {}
  virtual void OnMouseOver(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
  virtual void OnMouseOut() {}
  // The editor's size or scale changed; these controls keep their logical rectangles.
  virtual void OnResize() {}
  // The scale settled: images are drawn for it from now on.
  virtual void OnRescale() {}
  // Whether the pointer reaches this control at all.
  virtual bool IsHittable() const { return true; }

  const IRECT& GetRECT() const { return mRect; }
  void SetRECT(const IRECT& r) { mRect = r; }
  int32_t GetParamIdx() const { return mParamIdx; }
  int32_t GetTag() const { return mTag; }
  const std::string& GetGroup() const { return mGroup; }
  void SetTagAndGroup(int32_t tag, const char* group) {
    mTag = tag;
    mGroup = group ? group : "";
  }
  IGraphics* GetUI() const { return mGraphics; }
  IGEditorDelegate* GetDelegate() const;
  // [editor thread] The graphics object sets itself when the control is attached.
  void SetGraphics(IGraphics* g) { mGraphics = g; }

  // The normalised value, 0 to 1.
  double GetValue() const { return mValue; }
  // Sets the value without telling anyone but the screen.
  void SetValue(double normalized);
  // A value from the plug-in: taken when it differs; no action. While the pointer holds the control
  // the value waits, so that the knob does not jump under the hand, until TakeHeldValue.
  void SetValueFromDelegate(double normalized);
  // [editor thread] Shows the value the plug-in set while the control was held; the graphics object
  // calls it when the pointer lets go.
  void TakeHeldValue();
  // The control-changed step: the value, held to 0 .. 1, goes to the plug-in (and so to the host),
  // then to the other controls of the parameter, then the action runs.
  void SetValueFromUserInput(double normalized);

  void SetActionFunction(IActionFunction action) { mAction = std::move(action); }
  const IActionFunction& GetActionFunction() const { return mAction; }

  void SetDirty();

 protected:
  // The value the plug-in set while the control was held, handed out once; false when none came.
  bool TakeValueSetWhileHeld(double* normalized);

  IRECT mRect;
  IGraphics* mGraphics = nullptr;

 private:
  int32_t mParamIdx;
  int32_t mTag = -1;
  std::string mGroup;
  double mValue = 0.0;
  double mHeldValue = 0.0;
  bool mHeldValueWaits = false;
  IActionFunction mAction;
};

// Stores the callable as the control's action.
void SetControlAction(IControl* control, IActionFunction action);

// A film strip bound (or not) to a parameter: the frame for value v of N frames is
// int(v × (N − 1) + 0.5) + 1, held to 1 .. N, drawn centred in the rectangle. The rectangle is one
// frame in logical units from (x, y). A record with zero frames draws nothing.
class IBitmapControl : public IControl {
 public:
  IBitmapControl(float x, float y, const IBitmap& bitmap, int32_t paramIdx = -1);
  void Draw(IGraphics& g) override;
  bool IsHittable() const override { return GetParamIdx() >= 0; }
  // 0 with no frames.
  int32_t FrameForValue(double normalized) const;
  const IBitmap& GetBitmap() const { return mBitmap; }

 protected:
  IBitmap mBitmap;
};

// A knob turned by dragging: the value moves by −dy / (height × gearing), gearing ten times finer with
// Ctrl or Shift; stepped parameters take the nearest step of the unrounded drag value. The pointer is
// hidden during the drag and comes back where the press began.
class IBKnobControl : public IBitmapControl {
 public:
  static constexpr float kFineGearingFactor = 10.0f;

  // direction 0: vertical drag.
  IBKnobControl(float x, float y, const IBitmap& bitmap, int32_t paramIdx, int32_t direction = 0, double gearing = 4.0);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dx, float dy, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, int32_t delta) override;

 private:
  // The number of whole steps of a stepped parameter, or 0 when it moves freely.
  int32_t Steps() const;
  int32_t mDirection;
  double mGearing;
  bool mDragging = false;
  double mDragValue = 0.0;
  float mPressX = 0.0f;
  float mPressY = 0.0f;
};

// A switch: every press steps the value by 1 / (N − 1) and wraps to 0 past 1; a double click is one
// more press. A record of fewer than two frames steps as two, so that it still toggles.
class IBSwitchControl : public IBitmapControl {
 public:
  IBSwitchControl(float x, float y, const IBitmap& bitmap, int32_t paramIdx = -1);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;

 private:
  bool mPressed = false;
};

// The value bubble: the text of the control being moved, beside it, until a moment after the gesture.
class IBubbleControl : public IControl {
 public:
  static constexpr float kMargin = 4.0f;  // between text and outline
  static constexpr float kArrow = 6.0f;   // the arrow's length towards the anchor
  static constexpr double kHideAfterMs = 800.0;

  IBubbleControl(const IText& text, const IColor& fill, const IColor& outline, float roundness);
  void Draw(IGraphics& g) override;
  bool IsHittable() const override { return false; }

  // [editor thread] See IGraphics::PopValueBubble.
  void Show(IControl* caller, float x, float y, const char* text, int32_t direction, const IRECT& minContent);
  void Hide();
  // Counts down once the caller is let go.
  void OnTimer(double nowMs);
  bool IsShown() const { return mShown; }
  // When OnTimer has something to do: -1 while hidden or while its caller is held (and the count
  // stopped), at once (0) to start or stop the count, else the time to hide.
  double TimerDueAt() const;
  const std::string& GetText() const { return mText; }
  int32_t GetDirection() const { return mDirection; }
  // The content area within the outline, logical units.
  const IRECT& GetContentRECT() const { return mContent; }

 private:
  void MarkArea();
  IText mStyle;
  IColor mFill;
  IColor mOutline;
  float mRoundness;
  bool mShown = false;
  std::string mText;
  int32_t mDirection = 0;
  IControl* mCaller = nullptr;
  IRECT mBody;
  IRECT mContent;
  float mAnchorX = 0.0f;
  float mAnchorY = 0.0f;
  bool mArrowBelow = true;  // vertical: the arrow under the body, pointing down at the anchor
  bool mArrowLeft = true;   // horizontal: the arrow on the body's left, pointing at the anchor
  double mHideAt = -1.0;    // ms; -1 while the caller is held or no time has been seen
};

// The corner handle: a triangle in the bottom-right corner that keeps 20 pixels on the screen, turns
// the pointer into the diagonal resize pointer, and changes the draw scale by dragging.
class ICornerResizerControl : public IControl {
 public:
  ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color, const IColor& mouseOverColor,
                        const IColor& dragColor);
  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dx, float dy, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnRescale() override;
  bool IsDragging() const { return mDragging; }
  bool IsMouseOver() const { return mMouseOver; }

 private:
  IRECT mInitialBounds;
  float mSize;
  IColor mColor;
  IColor mMouseOverColor;
  IColor mDragColor;
  bool mMouseOver = false;
  bool mDragging = false;
  float mPressX = 0.0f;
  float mPressY = 0.0f;
};
