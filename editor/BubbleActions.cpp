/*
 * Shows a control's parameter value in a bubble beside it. Each of the four exported actions calls
 * ShowBubble with a direction and a least content height of 30 or 20. ShowBubble finds the
 * parameter through the control's delegate, works out the anchor from the control's rectangle,
 * formats the value with its label and asks the control's UI to pop the bubble.
 */
#include "editor/BubbleActions.h"

#include <string>

#include "platform/framework/IControl.h"
#include "platform/framework/IGEditorDelegate.h"

namespace {

enum Direction : int32_t { kVertical = 0, kHorizontal = 1 };

void ShowBubble(IControl* control, Direction direction, float minHeight) {
  IGEditorDelegate* delegate = control ? control->GetDelegate() : nullptr;
  const int32_t i = control ? control->GetParamIdx() : -1;
  // With no control, no delegate, or an index outside 0 to NParams()-1, nothing is shown and
  // nothing is reported.
  if (!delegate || i < 0 || i >= delegate->NParams()) return;
  const IParam& param = *delegate->GetParam(i);
  const IRECT& r = control->GetRECT();
  // For a rectangle L=10, R=50, T=20, B=40, the vertical anchor is (30, 20) and the horizontal one
  // is (50, 30).
  const float x = direction == kVertical ? (r.L + r.R) * 0.5f : r.R;
  const float y = direction == kVertical ? r.T : (r.T + r.B) * 0.5f;
  std::string text;
  ParamValueTextWithLabel(param, text, true);
  // The last argument is the least content size: 50 wide and minHeight high.
  control->GetUI()->PopValueBubble(control, x, y, text.c_str(), direction, IRECT(0.0f, 0.0f, 50.0f, minHeight));
}

}  // namespace

void ShowValueBubbleHorizontal(IControl* control) { ShowBubble(control, kHorizontal, 30.0f); }
void ShowSmallValueBubbleHorizontal(IControl* control) { ShowBubble(control, kHorizontal, 20.0f); }
void ShowValueBubbleVertical(IControl* control) { ShowBubble(control, kVertical, 30.0f); }
void ShowSmallValueBubbleVertical(IControl* control) { ShowBubble(control, kVertical, 20.0f); }
