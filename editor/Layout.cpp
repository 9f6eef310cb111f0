// The layout callable: the corner handle, the panel, the value bubble, the font and the twenty bitmap
// controls, each bound to its parameter.
#include <vector>

#include "editor/BubbleActions.h"
#include "platform/framework/IControl.h"
#include "plugin/Parameters.h"
#include "plugin/TARNIVO.h"

namespace {

const IColor kFaintBlack{10, 0, 0, 0};
const IColor kBlack{255, 0, 0, 0};
const IColor kWhite{255, 255, 255, 255};

enum class Kind { kKnob, kSwitch };

// One row per control: a knob or a switch, an image strip of frames pictures, the parameter it
// drives, its position, and whether it gets the value-bubble action.
struct ControlRow {
  Kind kind;
  const char* image;
  int32_t frames;
  ParamIndex param;
  float x;
  float y;
  bool bubble;
};

// In attach order, which is drawing order.
const ControlRow kControls[] = {
    {Kind::kKnob, "KNOB.png", 61, kParamInput, 423, 199, true},
    {Kind::kKnob, "KNOB.png", 61, kParamOutput, 518, 199, true},
    {Kind::kKnob, "KNOB.png", 61, kParamLowpassFilter, 677, 199, true},
    {Kind::kKnob, "KNOB.png", 61, kParamHighpassFilter, 264, 199, true},
    {Kind::kKnob, "LKNOB.png", 4, kParamLowFrequency, 100, 43, true},
    {Kind::kKnob, "KNOB.png", 61, kParamLowGain, 215, 41, true},
    {Kind::kKnob, "BKNOB.png", 61, kParamLowBlend, 156, 113, true},
    {Kind::kKnob, "MKNOB.png", 6, kParamMidAFrequency, 307, 41, true},
    {Kind::kKnob, "KNOB.png", 61, kParamMidAGain, 423, 41, true},
    {Kind::kKnob, "BKNOB.png", 61, kParamMidABlend, 365, 113, true},
    {Kind::kKnob, "MKNOB.png", 6, kParamMidBFrequency, 516, 41, true},
    {Kind::kKnob, "KNOB.png", 61, kParamMidBGain, 631, 41, true},
    {Kind::kKnob, "BKNOB.png", 61, kParamMidBBlend, 573, 113, true},
    {Kind::kKnob, "HKNOB.png", 5, kParamHighFrequency, 723, 41, true},
    {Kind::kKnob, "KNOB.png", 61, kParamHighGain, 840, 41, true},
    {Kind::kKnob, "BKNOB.png", 61, kParamHighBlend, 783, 113, true},
    {Kind::kKnob, "SCREW.png", 61, kParamTrim, 490, 190, true},
    {Kind::kSwitch, "OVER.png", 2, kParamOversampling, 83, 213, true},
    {Kind::kSwitch, "BY.png", 2, kParamBypass, 478, 119, false},
    {Kind::kSwitch, "LINK.png", 2, kParamBlendLink, 119, 231, true},
};

// Passed to every knob with kKnobGearing.
constexpr int32_t kKnobDirection = 0;  // vertical drag
constexpr double kKnobGearing = 4.0;

// The value bubble's text, drawn in the font that LayoutEditor registers under the same name.
IText BubbleText() {
  IText t;
  t.font.Set("Roboto-Regular");
  t.size = 14.0f;
  t.fgColor = kBlack;
  t.textEntryBgColor = kWhite;
  t.textEntryFgColor = kBlack;
  t.angle = 0.0f;
  t.align = IText::kAlignCenter;
  t.valign = IText::kVAlignMiddle;
  return t;
}

}  // namespace

void TARNIVO::LayoutEditor(IGraphics* graphics) {
  IGraphics& g = *graphics;
  // The corner handle scales the editor rather than resizing its layout.
  g.AddCornerResizer(EResizerMode::kScale, false, kFaintBlack, kBlack, kBlack, 20.0f);
  g.AddBackground("BG.png");
  g.EnableMouseOver(true);
  g.EnableMultiTouch(IGraphics::HasMultiTouch());
  g.AddValueBubble(BubbleText());
  g.RegisterEditorFont("Roboto-Regular", "Roboto-Regular.ttf");
  // Because of the reserve, no push_back reallocates, so every loaded IBitmap keeps one address
  // for the rest of the layout.
  std::vector<IBitmap> bitmaps;
  bitmaps.reserve(std::size(kControls));
  for (const ControlRow& row : kControls) {
    // The strip's frame count must match the image, for example 61 for KNOB.png and 2 for each
    // switch.
    bitmaps.push_back(g.LoadImageStrip(row.image, row.frames, false, 0));
    const IBitmap& bitmap = bitmaps.back();
    std::unique_ptr<IControl> control;
    if (row.kind == Kind::kKnob)
      control = std::make_unique<IBKnobControl>(row.x, row.y, bitmap, row.param, kKnobDirection, kKnobGearing);
    else
      control = std::make_unique<IBSwitchControl>(row.x, row.y, bitmap, row.param);
    // AddControl takes the unique_ptr and returns the attached control, and the bubble action is
    // set on that pointer.
    IControl* attached = g.AddControl(std::move(control), -1, "");
    // Every row except the bypass switch has bubble set, so 19 of the 20 controls show a small
    // vertical value bubble.
    if (row.bubble) SetControlAction(attached, ShowSmallValueBubbleVertical);
  }
}
