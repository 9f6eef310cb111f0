// The value-bubble actions: a control's action that shows its parameter's value beside it. They differ
// only in the anchor, the direction and the least content size.
#pragma once

class IControl;

// [editor thread] Anchored at the control's right edge, opening to the right.
void ShowValueBubbleHorizontal(IControl* control);
void ShowSmallValueBubbleHorizontal(IControl* control);
// [editor thread] Anchored at the middle of the control's top edge, opening upward.
void ShowValueBubbleVertical(IControl* control);
void ShowSmallValueBubbleVertical(IControl* control);
