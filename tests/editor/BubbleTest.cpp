// The value bubble: its texts, where it opens, and when it does not.
#include "editor/BubbleActions.h"
#include "tests/editor/EditorFixture.h"

namespace editor_test {
namespace {

struct TextCase {
  int32_t param;
  double value;
  const char* text;
};
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << "parameter " << c.param << " at " << c.value << ": \"" << c.text << "\"";
}

class BubbleTexts : public EditorFixture, public ::testing::WithParamInterface<TextCase> {};

TEST_P(BubbleTexts, AreThoseOfTheParameter) {
  IParam& p = *plugin->GetParam(GetParam().param);
  p.SetValue(GetParam().value);  // as stored, without the clamp, so that -0 stays -0
  std::string text = "left over";
  ParamValueTextWithLabel(p, text, true);
  EXPECT_EQ(text, GetParam().text);
  // And through the action the layout gives the controls.
  Open();
  ShowSmallValueBubbleVertical(&ControlOf(GetParam().param));
  EXPECT_EQ(plugin->GetUI()->GetBubbleControl()->GetText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BubbleTexts,
    ::testing::Values(TextCase{kParamLowFrequency, 0, "35Hz"}, TextCase{kParamHighFrequency, 3, "12.5kHz"},
                      TextCase{kParamLowGain, -3.42, "-3.4 dB"}, TextCase{kParamMidABlend, 49.6, "50 %"},
                      TextCase{kParamHighpassFilter, 650, "650 Hz"}, TextCase{kParamLowpassFilter, 12.5, "12.5 kHz"},
                      TextCase{kParamOutput, 0, "0.0 dB"}, TextCase{kParamTrim, -24, "-24.0 dB"},
                      TextCase{kParamOversampling, 1, "Oversampling On"},
                      TextCase{kParamOversampling, 0, "Oversampling Off"},
                      TextCase{kParamBlendLink, 0, "Blend Link Off"}, TextCase{kParamBlendLink, 1, "Blend Link On"},
                      TextCase{kParamLowGain, 0.0, "0.0 dB"}, TextCase{kParamLowGain, -0.0, "0.0 dB"},
                      TextCase{kParamLowGain, -0.04, "-0.0 dB"}, TextCase{kParamLowBlend, 49.5, "50 %"},
                      TextCase{kParamLowBlend, 0.4, "0 %"}, TextCase{kParamHighpassFilter, 20, "20 Hz"},
                      TextCase{kParamHighpassFilter, 64.5, "65 Hz"}, TextCase{kParamMidAFrequency, 2, "1.6kHz"},
                      TextCase{kParamMidBFrequency, 3, "3.6kHz"}, TextCase{kParamLowGain, 3.14159, "3.1 dB"}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
      return "Param" + std::to_string(info.param.param) + "_" + std::to_string(info.index);
    });

TEST(ParamText, FlagsAndEmptyValueTexts) {
  IParam p;
  DefineRealParam(p, "x", 0.0, -10.0, 10.0, 0.01, "u", IParam::kFlagNegateDisplay | IParam::kFlagSignDisplay, "",
                  ShapeLinear(), IParam::kDefaultUnitCode, {});
  AddParamValueText(p, 2.0, "");
  AddParamValueText(p, 3.0, "three");
  std::string text;
  p.SetValue(1.5);
  ParamValueTextWithLabel(p, text);
  EXPECT_EQ(text, "-1.50 u");
  p.SetValue(2.0);  // an empty value text: the number and the label
  ParamValueTextWithLabel(p, text);
  EXPECT_EQ(text, "-2.00 u");
  p.SetValue(3.5);  // whole part 3 has a text: no label
  ParamValueTextWithLabel(p, text);
  EXPECT_EQ(text, "-3.50");
  p.SetValue(0.0);
  ParamValueTextWithLabel(p, text);
  EXPECT_EQ(text, "0.00 u");
}

// A plain control at the rectangle of the examples, bound to Low Gain.
class Placement : public EditorFixture {
 protected:
  IControl& AddPlain(const IRECT& r) {
    class Plain final : public IControl {
     public:
      using IControl::IControl;
      void Draw(IGraphics&) override {}
    };
    return *Open().AddControl(std::make_unique<Plain>(r, kParamLowGain));
  }
  IBubbleControl& Bubble() { return *plugin->GetUI()->GetBubbleControl(); }
};

// Where each action opens its bubble, and where it flips at the editor's top and right edges.
struct PlacementCase {
  const char* name;
  void (*action)(IControl*);
  IRECT control;
  int32_t direction;
  float minWidth, minHeight;
  char edge;  // the bubble's edge on the anchor or the control: 'T', 'B', 'L' or 'R'
  float edgeAt;
  float centre;  // across the direction: the middle x of a vertical bubble, the middle y of a horizontal one
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placements : public Placement, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placements, FollowTheAnchorAndFlipAtTheEdge) {
  const PlacementCase& c = GetParam();
  c.action(&AddPlain(c.control));
  const IRECT r = Bubble().GetRECT();
  EXPECT_EQ(Bubble().GetDirection(), c.direction);
  const float edge = c.edge == 'T' ? r.T : c.edge == 'B' ? r.B : c.edge == 'L' ? r.L : r.R;
  EXPECT_FLOAT_EQ(edge, c.edgeAt);
  EXPECT_FLOAT_EQ(c.direction == 0 ? r.MW() : r.MH(), c.centre);
  EXPECT_GE(Bubble().GetContentRECT().W(), c.minWidth);
  EXPECT_GE(Bubble().GetContentRECT().H(), c.minHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, Placements,
    ::testing::Values(
        // Anchor (130, 80): above it; at the top the bubble goes below the control.
        PlacementCase{"VerticalAbove", ShowSmallValueBubbleVertical, {100, 80, 160, 140}, 0, 50, 20, 'B', 80, 130},
        PlacementCase{
            "VerticalBelowAtTheTop", ShowSmallValueBubbleVertical, {100, 20, 160, 80}, 0, 50, 20, 'T', 80, 130},
        PlacementCase{
            "LargeVerticalBelowAtTheTop", ShowValueBubbleVertical, {100, 20, 160, 80}, 0, 50, 30, 'T', 80, 130},
        // Anchor (160, 70): to its right; at the right edge the bubble goes left of the control.
        PlacementCase{"HorizontalRight", ShowValueBubbleHorizontal, {100, 40, 160, 100}, 1, 50, 30, 'L', 160, 70},
        PlacementCase{"SmallHorizontalLeftAtTheRightEdge",
                      ShowSmallValueBubbleHorizontal,
                      {900, 40, 990, 100},
                      1,
                      50,
                      20,
                      'R',
                      900,
                      70}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST_F(Placement, NoParameterNoBubble) {
  IControl& c = AddPlain(IRECT(100, 40, 160, 100));
  class Unbound final : public IControl {
   public:
    using IControl::IControl;
    void Draw(IGraphics&) override {}
  };
  IControl& none = *plugin->GetUI()->AddControl(std::make_unique<Unbound>(IRECT(0, 0, 10, 10), -1));
  IControl& beyond = *plugin->GetUI()->AddControl(std::make_unique<Unbound>(IRECT(0, 0, 10, 10), kNumParams));
  ShowSmallValueBubbleVertical(&none);
  ShowValueBubbleHorizontal(&beyond);
  EXPECT_FALSE(Bubble().IsShown());
  ShowSmallValueBubbleVertical(&c);
  EXPECT_TRUE(Bubble().IsShown());
}

TEST_F(Placement, HidesAMomentAfterTheGestureAndNotWhileHeld) {
  Open();
  IControl& knob = ControlOf(kParamLowGain);
  Press(knob.GetRECT().MW(), knob.GetRECT().MH());
  EXPECT_FALSE(Bubble().IsShown());  // a press without a move shows nothing
  plugin->GetUI()->OnMouseMove(knob.GetRECT().MW(), knob.GetRECT().MH() - 1.0f, Left());
  EXPECT_EQ(Bubble().GetText(), "0.1 dB");
  plugin->GetUI()->OnTimer(0.0);
  plugin->GetUI()->OnTimer(10000.0);
  EXPECT_TRUE(Bubble().IsShown());
  Release(knob.GetRECT().MW(), knob.GetRECT().MH() - 1.0f);
  plugin->GetUI()->OnTimer(20000.0);
  EXPECT_TRUE(Bubble().IsShown());
  plugin->GetUI()->OnTimer(20000.0 + IBubbleControl::kHideAfterMs);
  EXPECT_FALSE(Bubble().IsShown());
}

}  // namespace
}  // namespace editor_test
