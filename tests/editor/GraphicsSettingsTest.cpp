// Opening, closing and resizing the editor: sizes, scales, what survives a close, and what the host hears.
#include "tests/editor/EditorFixture.h"

namespace editor_test {
namespace {

using GraphicsSettings = EditorFixture;

// First opening with nothing saved: 1004 by 285 at scale 1, limits 0.5 to 2, 60 FPS, and exactly
// one size message to the host.
TEST_F(GraphicsSettings, FirstOpeningIs1004By285AtScaleOne) {
  IGraphics& g = Open();
  EXPECT_EQ(g.Width(), 1004);
  EXPECT_EQ(g.Height(), 285);
  EXPECT_EQ(g.GetDrawScale(), 1.0f);
  EXPECT_EQ(g.GetMinScale(), 0.5f);
  EXPECT_EQ(g.GetMaxScale(), 2.0f);
  EXPECT_EQ(g.FPS(), 60);
  EXPECT_EQ(g.GetScreenScale(), 1.0f);
  EXPECT_EQ(g.GetModuleHandle(), GetStoredModuleHandle());
  EXPECT_EQ(host.events, (std::vector<std::string>{"size 1004x285"}));
  int32_t w = 0, h = 0;
  ASSERT_TRUE(plugin->ReportEditorSize(&w, &h));
  EXPECT_EQ(w, 1004);
  EXPECT_EQ(h, 285);
}

// Resizes to 2x and closes twice. Reopening must draw at 2, which is 2008 by 570 pixels. Controls
// 1 and 20 must keep the logical rects from the first opening, because the layout works in logical
// units whatever the scale.
TEST_F(GraphicsSettings, CloseAndReopenKeepsTheScaleAndRunsTheLayoutAgain) {
  IGraphics* first = &Open();
  const IRECT firstRects[] = {first->GetControl(1)->GetRECT(), first->GetControl(20)->GetRECT()};
  plugin->ApplyEditorSize(1004, 285, 2.0f, true);
  plugin->CloseEditor();
  plugin->CloseEditor();  // a second close does nothing
  EXPECT_EQ(plugin->GetUI(), nullptr);
  EXPECT_EQ(plugin->SavedEditorScale(), 2.0f);
  SetValue(kParamLowGain, 18.0);
  IGraphics& g = Open();
  EXPECT_EQ(g.GetDrawScale(), 2.0f);
  EXPECT_EQ(g.PixelWidth(), 2008);
  EXPECT_EQ(g.PixelHeight(), 570);
  ASSERT_EQ(g.NControls(), 21);
  EXPECT_EQ(g.GetControl(1)->GetRECT(), firstRects[0]);
  EXPECT_EQ(g.GetControl(20)->GetRECT(), firstRects[1]);
  // 18 dB is the top of Low Gain's range, -18 to 18 as the Frames cases show, so the control shows
  // normalized 1.0.
  EXPECT_EQ(ControlOf(kParamLowGain).GetValue(), 1.0);  // the current values, pushed at opening
}

// A saved size and scale, and the width, height and scale the editor must actually open with.
struct StoredSize {
  int32_t width, height;
  float scale;
  int32_t openWidth, openHeight;
  float openScale;
};
void PrintTo(const StoredSize& s, std::ostream* os) {
  *os << s.width << "x" << s.height << " at " << s.scale << " opens " << s.openWidth << "x" << s.openHeight << " at "
      << s.openScale;
}

class StoredSizes : public EditorFixture, public ::testing::WithParamInterface<StoredSize> {};

TEST_P(StoredSizes, AreHeldWithinTheLimitsWhenTheEditorOpens) {
  const StoredSize& s = GetParam();
  plugin->SetSavedEditorSize(s.width, s.height, s.scale);
  IGraphics& g = Open();
  EXPECT_EQ(g.Width(), s.openWidth);
  EXPECT_EQ(g.Height(), s.openHeight);
  EXPECT_EQ(g.GetDrawScale(), s.openScale);
}

// A scale of 3 is clamped to 2 and 0.25 to 0.5. 3000 by 100 at 1.5 opens as 2008 by 142: twice
// 1004 wide and half of 285 truncated. A zero scale or a zero width falls back to 1004 by 285 at
// scale 1.
INSTANTIATE_TEST_SUITE_P(Cases, StoredSizes,
                         ::testing::Values(StoredSize{1004, 285, 3.0f, 1004, 285, 2.0f},
                                           StoredSize{1004, 285, 0.25f, 1004, 285, 0.5f},
                                           StoredSize{3000, 100, 1.5f, 2008, 142, 1.5f},
                                           StoredSize{1004, 285, 0.0f, 1004, 285, 1.0f},
                                           StoredSize{0, 285, 2.0f, 1004, 285, 1.0f}),
                         [](const ::testing::TestParamInfo<StoredSize>& info) {
                           const StoredSize& s = info.param;
                           // The scale becomes a whole percent; for example 0.25 gives
                           // "1004x285At25Percent".
                           return std::to_string(s.width) + "x" + std::to_string(s.height) + "At" +
                                  std::to_string(static_cast<int>(s.scale * 100)) + "Percent";
                         });

TEST_F(GraphicsSettings, PixelSizeTruncatesTwiceAndAResizeToTheCurrentSizeTellsNothing) {
  // The host's screen scale multiplies the pixel size on top of the draw scale.
  plugin->SetHostScreenScale(1.5f);
  IGraphics& g = Open();
  EXPECT_EQ(g.GetScreenScale(), 1.5f);
  plugin->ApplyEditorSize(1004, 285, 0.7f, true);
  // int(int(1004 × 0.7) × 1.5) = int(702 × 1.5) = 1053; int(int(285 × 0.7) × 1.5) = int(199 × 1.5) = 298
  EXPECT_EQ(g.PixelWidth(), 1053);
  EXPECT_EQ(g.PixelHeight(), 298);
  EXPECT_EQ(g.GetCanvas().Width(), 1053);
  EXPECT_EQ(g.GetCanvas().Height(), 298);
  EXPECT_EQ(host.events.back(), "size 1053x298");
  const size_t told = host.events.size();
  // Asking again for the same size and scale sends no message to the host.
  plugin->ApplyEditorSize(1004, 285, 0.7f, true);
  EXPECT_EQ(host.events.size(), told);
  // The resizer keeps 20 pixels on the screen at the new corner.
  const IRECT r = g.GetCornerResizer()->GetRECT();
  EXPECT_FLOAT_EQ(r.R, 1004.0f);
  EXPECT_FLOAT_EQ(r.L, 1004.0f - 20.0f / 0.7f);
}

// Before any opening a resize is ignored: no host message, and the saved scale stays 0.
TEST_F(GraphicsSettings, AClosedEditorResizesNothing) {
  plugin->ApplyEditorSize(1004, 285, 2.0f, true);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(plugin->SavedEditorScale(), 0.0f);
}

// A gesture still open when the editor goes is ended, so that the host does not keep the parameter
// in touch; by closing or by destroying the plug-in with the editor open.
TEST_F(GraphicsSettings, GoingAwayEndsAnOpenGesture) {
  // Index 1 in the gesture strings is Low Gain.
  Open();
  IControl& knob = ControlOf(kParamLowGain);
  Press(knob.GetRECT().MW(), knob.GetRECT().MH());
  // The move starts the gesture; no release follows, so closing must end it.
  plugin->GetUI()->OnMouseMove(knob.GetRECT().MW(), knob.GetRECT().MH() - 12.0f, Left());
  plugin->CloseEditor();
  EXPECT_EQ(host.Gestures(), (std::vector<std::string>{"begin 1", "end 1"}));
  host.events.clear();
  Open();
  Press(ControlOf(kParamLowGain).GetRECT().MW(), ControlOf(kParamLowGain).GetRECT().MH());
  // Destroying the plug-in with a press still held must also end the gesture.
  plugin.reset();
  EXPECT_EQ(host.Gestures(), (std::vector<std::string>{"begin 1", "end 1"}));
  // A fresh plug-in is created so that TearDown has one to call CloseEditor on.
  plugin = std::make_unique<TARNIVO>(InstanceInfo{});
}

}  // namespace
}  // namespace editor_test
