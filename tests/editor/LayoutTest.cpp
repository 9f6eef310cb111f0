// The twenty controls of the layout, the frame a value shows, and every gesture of the mouse table.
#include <cmath>

#include "editor/BubbleActions.h"
#include "tests/editor/EditorFixture.h"

namespace editor_test {
namespace {

// Expected attributes for one control: its parameter, image, frame count and rect. knob says
// whether it is an IBKnobControl, and bubble whether it has an action function.
struct Row {
  int32_t param;
  const char* image;
  int32_t frames;
  IRECT rect;
  bool knob;
  bool bubble;
};

// Listed in attach order: row i is control i + 1 in the graphics, and control 0 is the background.
const Row kRows[] = {
    {kParamInput, "KNOB.png", 61, {423, 199, 483, 259}, true, true},
    {kParamOutput, "KNOB.png", 61, {518, 199, 578, 259}, true, true},
    {kParamLowpassFilter, "KNOB.png", 61, {677, 199, 737, 259}, true, true},
    {kParamHighpassFilter, "KNOB.png", 61, {264, 199, 324, 259}, true, true},
    {kParamLowFrequency, "LKNOB.png", 4, {100, 43, 158, 101}, true, true},
    {kParamLowGain, "KNOB.png", 61, {215, 41, 275, 101}, true, true},
    {kParamLowBlend, "BKNOB.png", 61, {156, 113, 216, 173}, true, true},
    {kParamMidAFrequency, "MKNOB.png", 6, {307, 41, 367, 101}, true, true},
    {kParamMidAGain, "KNOB.png", 61, {423, 41, 483, 101}, true, true},
    {kParamMidABlend, "BKNOB.png", 61, {365, 113, 425, 173}, true, true},
    {kParamMidBFrequency, "MKNOB.png", 6, {516, 41, 576, 101}, true, true},
    {kParamMidBGain, "KNOB.png", 61, {631, 41, 691, 101}, true, true},
    {kParamMidBBlend, "BKNOB.png", 61, {573, 113, 633, 173}, true, true},
    {kParamHighFrequency, "HKNOB.png", 5, {723, 41, 783, 101}, true, true},
    {kParamHighGain, "KNOB.png", 61, {840, 41, 900, 101}, true, true},
    {kParamHighBlend, "BKNOB.png", 61, {783, 113, 843, 173}, true, true},
    {kParamTrim, "SCREW.png", 61, {490, 190, 514, 214}, true, true},
    {kParamOversampling, "OVER.png", 2, {83, 213, 216, 228}, false, true},
    {kParamBypass, "BY.png", 2, {478, 119, 528, 169}, false, false},
    {kParamBlendLink, "LINK.png", 2, {119, 231, 178, 246}, false, true},
};

using Layout = EditorFixture;

TEST_F(Layout, AttachesTheBackgroundThenTwentyControlsInOrder) {
  IGraphics& g = Open();
  ASSERT_EQ(g.NControls(), 21);
  auto* background = dynamic_cast<IBitmapControl*>(g.GetControl(0));
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->GetParamIdx(), -1);
  EXPECT_EQ(background->GetRECT(), IRECT(0, 0, 1005, 285));
  EXPECT_EQ(background->GetBitmap().frames, 1);
  for (int32_t i = 0; i < 20; ++i) {
    SCOPED_TRACE(kRows[i].image);
    auto* c = dynamic_cast<IBitmapControl*>(g.GetControl(i + 1));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetParamIdx(), kRows[i].param);
    EXPECT_EQ(c->GetRECT(), kRows[i].rect);
    EXPECT_EQ(c->GetBitmap().name, kRows[i].image);
    EXPECT_EQ(c->GetBitmap().frames, kRows[i].frames);
    EXPECT_EQ(dynamic_cast<IBKnobControl*>(c) != nullptr, kRows[i].knob);
    // Every control has an action function except Bypass, the only row with bubble false.
    EXPECT_EQ(static_cast<bool>(c->GetActionFunction()), kRows[i].bubble);
    EXPECT_EQ(c->GetTag(), -1);
    EXPECT_EQ(c->GetGroup(), "");
    // Each control is checked against the corner resizer and against every earlier row, so no two
    // controls overlap.
    EXPECT_FALSE(c->GetRECT().Intersects(g.GetCornerResizer()->GetRECT()));
    for (int32_t j = 0; j < i; ++j) EXPECT_FALSE(c->GetRECT().Intersects(kRows[j].rect)) << j;
  }
  // The resizer is a 20 by 20 square in the bottom-right corner at scale 1.
  EXPECT_EQ(g.GetCornerResizer()->GetRECT(), IRECT(984, 265, 1004, 285));
  ASSERT_NE(g.GetBubbleControl(), nullptr);
  EXPECT_TRUE(g.MouseOverEnabled());
  EXPECT_FALSE(g.MultiTouchEnabled());
  EXPECT_FALSE(g.LayoutOnResize());
}

struct FrameCase {
  int32_t param;
  double value;
  int32_t frame;
};
void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << "parameter " << c.param << " at " << c.value << ": frame " << c.frame;
}

class Frames : public EditorFixture, public ::testing::WithParamInterface<FrameCase> {};

// Frames are counted from 1. Low Gain has 61: -18 dB is frame 1, 0 dB frame 31, 18 dB frame 61.
// -0.6 dB lies just below the middle and gives 30. Mid A Frequency 2 of 5 steps gives frame 3 of
// 6, and Low Frequency 3 of 3 gives frame 4 of 4.
TEST_P(Frames, FollowTheValue) {
  SetValue(GetParam().param, GetParam().value);
  Open();
  auto& c = dynamic_cast<IBitmapControl&>(ControlOf(GetParam().param));
  EXPECT_EQ(c.FrameForValue(c.GetValue()), GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(Cases, Frames,
                         ::testing::Values(FrameCase{kParamLowGain, 0.0, 31}, FrameCase{kParamLowGain, -18.0, 1},
                                           FrameCase{kParamLowGain, 18.0, 61}, FrameCase{kParamMidAFrequency, 2.0, 3},
                                           FrameCase{kParamLowFrequency, 3.0, 4}, FrameCase{kParamBypass, 1.0, 2},
                                           FrameCase{kParamBypass, 0.0, 1}, FrameCase{kParamLowGain, -0.6, 30}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           // The test name uses the parameter index and the expected frame.
                           return "Param" + std::to_string(info.param.param) + "Frame" +
                                  std::to_string(info.param.frame);
                         });

// A plain drag of 60 units up moves the knob by 0.25, from 0.5 to 0.75, so a full sweep takes 240
// units.
TEST_F(Layout, KnobDragMovesByTheGearingAndTellsTheHostBeginAndEnd) {
  Open();
  IControl& knob = ControlOf(kParamLowGain);
  Drag(knob, {-30.0f, -30.0f});
  EXPECT_NEAR(Normalized(kParamLowGain), 0.75, 1e-9);
  EXPECT_EQ(host.Gestures(), (std::vector<std::string>{"begin 1", "end 1"}));
  IMouseMod fine = Left();
  fine.C = true;
  // With C held, the same 60 units move only 0.025, a tenth as much. Then S alone, 60 units down,
  // takes the same 0.025 back.
  Drag(knob, {-60.0f}, fine);
  EXPECT_NEAR(Normalized(kParamLowGain), 0.775, 1e-9);
  fine.C = false;
  fine.S = true;
  Drag(knob, {60.0f}, fine);
  EXPECT_NEAR(Normalized(kParamLowGain), 0.75, 1e-9);
  // 200 units up would be 0.83, but the value stops at 1. The 100 units down then count from 1,
  // giving 1 - 100/240.
  Drag(knob, {-200.0f, 100.0f});  // stops at 1 on the way up, then comes down from there
  EXPECT_NEAR(Normalized(kParamLowGain), 1.0 - 100.0 / 240.0, 1e-9);
  // A full sweep of the screw takes 96 units.
  Drag(ControlOf(kParamTrim), {-48.0f});
  // 48 units up take Trim from 0.5 to 1.0.
  EXPECT_NEAR(Normalized(kParamTrim), 1.0, 1e-9);
}

// Sixty moves of 4 units, 240 in all, sweep Low Frequency (0 to 3) once. The action sees every
// move, each time a whole step. The first move is still at 0, and the whole sweep passes 0, 1, 2,
// 3 in order, since std::unique removes only repeats that follow each other.
TEST_F(Layout, SteppedKnobPassesOnlyThroughWholeSteps) {
  Open();
  IControl& knob = ControlOf(kParamLowFrequency);
  std::vector<double> seen;
  knob.SetActionFunction([&](IControl*) { seen.push_back(Value(kParamLowFrequency)); });
  Drag(knob, std::vector<float>(60, -4.0f));
  for (double v : seen) EXPECT_EQ(v, std::round(v));
  EXPECT_EQ(seen.front(), 0.0);
  EXPECT_EQ(seen.back(), 3.0);
  EXPECT_EQ(seen.size(), 60u);  // every movement, also at the end of the range
  std::vector<double> distinct(seen.begin(), seen.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(distinct, (std::vector<double>{0, 1, 2, 3}));
}

// One notch of 120 moves Output by 0.01 normalized; with S held, by 0.001. 119 is less than one
// notch and changes nothing. Six events of 360, 18 notches, stop High Frequency at 4. The wheel
// never sends gestures.
TEST_F(Layout, WheelNotches) {
  IGraphics& g = Open();
  const IRECT out = ControlOf(kParamOutput).GetRECT();
  g.OnMouseWheel(out.MW(), out.MH(), IMouseMod{}, 120);
  EXPECT_NEAR(Normalized(kParamOutput), 0.51, 1e-12);
  g.OnMouseWheel(out.MW(), out.MH(), IMouseMod{}, -240);
  EXPECT_NEAR(Normalized(kParamOutput), 0.49, 1e-12);
  IMouseMod fine;
  fine.S = true;
  g.OnMouseWheel(out.MW(), out.MH(), fine, 120);
  EXPECT_NEAR(Normalized(kParamOutput), 0.491, 1e-12);
  g.OnMouseWheel(out.MW(), out.MH(), IMouseMod{}, 119);  // no whole notch
  EXPECT_NEAR(Normalized(kParamOutput), 0.491, 1e-12);
  const IRECT high = ControlOf(kParamHighFrequency).GetRECT();
  for (int32_t i = 0; i < 6; ++i) g.OnMouseWheel(high.MW(), high.MH(), IMouseMod{}, 360);
  EXPECT_EQ(Value(kParamHighFrequency), 4.0);
  g.OnMouseWheel(high.MW(), high.MH(), IMouseMod{}, -120);
  EXPECT_EQ(Value(kParamHighFrequency), 3.0);
  EXPECT_TRUE(host.Gestures().empty());
}

TEST_F(Layout, SwitchesToggleAndADoubleClickIsOneMorePress) {
  IGraphics& g = Open();
  const IRECT lamp = ControlOf(kParamBypass).GetRECT();
  Click(lamp.MW(), lamp.MH());
  // The click takes Bypass from 1 to 0, its frame 1. There is no bubble, since Bypass has no
  // action function.
  EXPECT_EQ(Value(kParamBypass), 0.0);
  EXPECT_EQ(dynamic_cast<IBitmapControl&>(ControlOf(kParamBypass)).FrameForValue(ControlOf(kParamBypass).GetValue()),
            1);
  EXPECT_FALSE(g.GetBubbleControl()->IsShown());
  EXPECT_EQ(host.Gestures(), (std::vector<std::string>{"begin 17", "end 17"}));

  const IRECT over = ControlOf(kParamOversampling).GetRECT();
  Click(over.MW(), over.MH());
  EXPECT_EQ(Value(kParamOversampling), 1.0);
  EXPECT_EQ(g.GetBubbleControl()->GetText(), "Oversampling On");
  int32_t changes = 0;
  ControlOf(kParamOversampling).SetActionFunction([&](IControl*) { ++changes; });
  // A press and release takes Oversampling from 1 to 0. The double click counts as one more press
  // and takes it back to 1. The release after it changes nothing, so the action runs twice.
  Press(over.MW(), over.MH());
  Release(over.MW(), over.MH());
  DoubleClick(over.MW(), over.MH());
  Release(over.MW(), over.MH());
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(Value(kParamOversampling), 1.0);
}

// A double click on a knob and a right-button drag of 60 units leave Low Gain at 0.5 and send no
// gestures.
TEST_F(Layout, DoubleClickOnAKnobRightPressAndAPressTheHostTakesChangeNothing) {
  Open();
  const IRECT r = ControlOf(kParamLowGain).GetRECT();
  DoubleClick(r.MW(), r.MH());
  Release(r.MW(), r.MH());
  IMouseMod right;
  right.R = true;
  Press(r.MW(), r.MH(), right);
  plugin->GetUI()->OnMouseMove(r.MW(), r.MH() - 60.0f, right);
  Release(r.MW(), r.MH() - 60.0f, right);
  EXPECT_EQ(Normalized(kParamLowGain), 0.5);
  EXPECT_TRUE(host.Gestures().empty());

  // Once the host takes presses, a click or drag is only offered to the host. Bypass stays at 1,
  // Low Gain stays at 0.5, and the last event is the offer for Low Gain.
  host.takesPresses = true;
  const IRECT lamp = ControlOf(kParamBypass).GetRECT();
  Click(lamp.MW(), lamp.MH());
  Drag(ControlOf(kParamLowGain), {-60.0f});
  EXPECT_EQ(Value(kParamBypass), 1.0);
  EXPECT_EQ(Normalized(kParamLowGain), 0.5);
  EXPECT_TRUE(host.Gestures().empty());
  EXPECT_EQ(host.events.back(), "offer 1");
}

TEST_F(Layout, CornerResizerFollowsThePointerAndADoubleClickResets) {
  IGraphics& g = Open();
  // Pressed at (994, 275) at scale 1; the pointer moves to 1.5 times that distance on the screen.
  Press(994.0f, 275.0f);
  // The press at (994, 275) falls inside the resizer's 984 to 1004 by 265 to 285.
  EXPECT_TRUE(g.GetCornerResizer()->IsDragging());
  g.OnMouseMove(994.0f * 1.5f, 275.0f * 1.6f, Left());
  // The pointer went 1.5 times as far across and 1.6 times as far down; the scale follows the
  // smaller ratio, 1.5.
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.5f);
  // Now in the logical units of scale 1.5: on the screen 0.8 of the press distance across.
  g.OnMouseMove(994.0f * 0.8f / 1.5f, 275.0f * 2.0f / 1.5f, Left());
  EXPECT_NEAR(g.GetDrawScale(), 0.8f, 1e-6);
  // A move far inside would shrink below the limit, so the scale stops at 0.5.
  g.OnMouseMove(10.0f, 10.0f, Left());
  EXPECT_EQ(g.GetDrawScale(), 0.5f);
  Release(10.0f, 10.0f);
  EXPECT_EQ(g.Width(), 1004);
  EXPECT_EQ(g.Height(), 285);
  // At scale 0.5 the size is 502 by 142 pixels, with 142.5 truncated. The resizer spans 40 logical
  // units, still 20 pixels on the screen.
  EXPECT_EQ(g.PixelWidth(), 502);
  EXPECT_EQ(g.PixelHeight(), 142);
  EXPECT_EQ(g.GetCornerResizer()->GetRECT(), IRECT(964, 245, 1004, 285));
  // A double click inside the resizer resets the scale to 1 and the resizer to its 20-unit square.
  DoubleClick(980.0f, 260.0f);
  Release(980.0f, 260.0f);
  EXPECT_EQ(g.GetDrawScale(), 1.0f);
  EXPECT_EQ(g.GetCornerResizer()->GetRECT(), IRECT(984, 265, 1004, 285));
}

// A value pushed from the plug-in moves the knob at once: 9 dB is 0.75. While the knob is held,
// pushes are kept back and the latest one is shown at release. No push runs the action function or
// shows the bubble.
TEST_F(Layout, PushesFromThePluginMoveControlsWithoutActionsAndNotWhileHeld) {
  Open();
  IControl& knob = ControlOf(kParamLowGain);
  int32_t actions = 0;
  knob.SetActionFunction([&](IControl*) { ++actions; });
  SetValue(kParamLowGain, 9.0);
  plugin->PushParamToEditor(kParamLowGain);
  EXPECT_EQ(knob.GetValue(), 0.75);
  Press(knob.GetRECT().MW(), knob.GetRECT().MH());
  SetValue(kParamLowGain, -18.0);
  plugin->PushParamToEditor(kParamLowGain);
  EXPECT_EQ(knob.GetValue(), 0.75);
  Release(knob.GetRECT().MW(), knob.GetRECT().MH());
  EXPECT_EQ(knob.GetValue(), 0.0) << "what the plug-in set while the knob was held shows once it is let go";
  // The latest value counts: one set and then taken back while held leaves the knob where it is.
  Press(knob.GetRECT().MW(), knob.GetRECT().MH());
  SetValue(kParamLowGain, 9.0);
  plugin->PushParamToEditor(kParamLowGain);
  SetValue(kParamLowGain, -18.0);
  plugin->PushParamToEditor(kParamLowGain);
  Release(knob.GetRECT().MW(), knob.GetRECT().MH());
  EXPECT_EQ(knob.GetValue(), 0.0);
  EXPECT_EQ(actions, 0);
  EXPECT_FALSE(plugin->GetUI()->GetBubbleControl()->IsShown());
}

// 12 units up move 0.05, taking Low Gain from 0.5 to 0.55.
TEST_F(Layout, ADragGoesOnFromAValueTheHostSetWhileTheKnobWasHeld) {
  IGraphics& g = Open();
  IControl& knob = ControlOf(kParamLowGain);
  const float x = knob.GetRECT().MW(), y = knob.GetRECT().MH();
  Press(x, y);
  g.OnMouseMove(x, y - 12.0f, Left());  // 0.05 up
  EXPECT_DOUBLE_EQ(Normalized(kParamLowGain), 0.55);
  SetValue(kParamLowGain, 9.0);  // the host's automation, or a restored state
  plugin->PushParamToEditor(kParamLowGain);
  g.OnMouseMove(x, y - 24.0f, Left());
  // The next 12 units count from the pushed 0.75 and give 0.8.
  EXPECT_DOUBLE_EQ(Normalized(kParamLowGain), 0.8) << "from 9 dB (0.75), not from where the hand was";
  Release(x, y - 24.0f);
  EXPECT_DOUBLE_EQ(knob.GetValue(), 0.8);
}

// One notch a step, from the bottom to the top and back, for every stepped knob.
struct SteppedKnob {
  // Parameter index of a stepped knob.
  int32_t param;
  // Highest whole value; the range runs from 0 to steps.
  int32_t steps;
};
void PrintTo(const SteppedKnob& k, std::ostream* os) { *os << "parameter " << k.param << ", " << k.steps << " steps"; }

class SteppedWheel : public EditorFixture, public ::testing::WithParamInterface<SteppedKnob> {};

// Starting from 0, each notch up adds one until steps is reached; the extra notch stays at the
// top. The notches down then mirror this to 0.
TEST_P(SteppedWheel, MovesOnePositionANotch) {
  const SteppedKnob k = GetParam();
  IGraphics& g = Open();
  const IRECT r = ControlOf(k.param).GetRECT();
  SetValue(k.param, 0.0);
  plugin->PushParamToEditor(k.param);
  for (int32_t up = 1; up <= k.steps + 1; ++up) {
    g.OnMouseWheel(r.MW(), r.MH(), IMouseMod{}, 120);
    EXPECT_EQ(Value(k.param), std::min(up, k.steps)) << "after " << up << " notches up";
  }
  for (int32_t down = 1; down <= k.steps + 1; ++down) {
    g.OnMouseWheel(r.MW(), r.MH(), IMouseMod{}, -120);
    EXPECT_EQ(Value(k.param), std::max(k.steps - down, 0)) << "after " << down << " notches down";
  }
}

INSTANTIATE_TEST_SUITE_P(Knobs, SteppedWheel,
                         ::testing::Values(SteppedKnob{kParamLowFrequency, 3}, SteppedKnob{kParamMidAFrequency, 5},
                                           SteppedKnob{kParamMidBFrequency, 5}, SteppedKnob{kParamHighFrequency, 4}),
                         [](const ::testing::TestParamInfo<SteppedKnob>& info) {
                           // Named by parameter index only, which is unique across the four cases.
                           return "Param" + std::to_string(info.param.param);
                         });

// Low Blend is set to 30 with the link on. Only after an audio block has been processed and the
// idle tick has run do Mid A and High Blend show 0.3 normalized. The bubble stays hidden, since no
// one touched those knobs.
TEST_F(Layout, BlendLinkReachesTheKnobsAtTheIdleTickWithoutABubble) {
  IGraphics& g = Open();
  SetValue(kParamBlendLink, 1.0);
  plugin->HandleParamChange(kParamBlendLink);
  SetValue(kParamLowBlend, 30.0);
  plugin->HandleParamChange(kParamLowBlend);
  plugin->PrepareForHost(48000.0, 2, 2);
  std::vector<float> silence(64, 0.0f);
  const float* in[2] = {silence.data(), silence.data()};
  float* out[2] = {silence.data(), silence.data()};
  plugin->ProcessHostBlock(in, 2, out, 2, 64);
  plugin->EditorIdleTick();
  EXPECT_NEAR(ControlOf(kParamMidABlend).GetValue(), 0.3, 1e-12);
  EXPECT_NEAR(ControlOf(kParamHighBlend).GetValue(), 0.3, 1e-12);
  EXPECT_FALSE(g.GetBubbleControl()->IsShown());
}

// The graphics are built first and the module handle is cleared before opening, so the pictures
// are not found. Every bitmap has 0 frames, and each rect shrinks to its top-left corner, for
// Bypass (478, 119, 478, 119). FrameForValue then gives 0, and DrawAll must still run.
TEST_F(Layout, MissingImagesGiveEmptyRecordsAndTheEditorStillWorks) {
  IGraphics* g = plugin->BuildGraphics();
  g->SetModuleHandle(nullptr);
  plugin->OpenEditor(0);
  ASSERT_EQ(g->NControls(), 21);
  auto& lamp = dynamic_cast<IBitmapControl&>(ControlOf(kParamBypass));
  EXPECT_EQ(lamp.GetBitmap().frames, 0);
  EXPECT_EQ(lamp.GetRECT(), IRECT(478, 119, 478, 119));
  EXPECT_EQ(lamp.FrameForValue(1.0), 0);
  g->DrawAll();
  // Nothing to press on a control without a size, but a switch that is pressed still toggles.
  lamp.OnMouseDown(478, 119, Left());
  // Pressing and releasing the Bypass control directly still toggles it from 1 to 0.
  lamp.OnMouseUp(478, 119, Left());
  EXPECT_EQ(Value(kParamBypass), 0.0);
  IControl& knob = ControlOf(kParamLowGain);
  knob.OnMouseDown(0, 0, Left());
  knob.OnMouseDrag(0, -10, 0, -10, Left());
  knob.OnMouseUp(0, -10, Left());
  // Dragging a knob whose rect has no size must still leave a finite value.
  EXPECT_TRUE(std::isfinite(Value(kParamLowGain)));
}

}  // namespace
}  // namespace editor_test
