// The editor drawn offscreen against committed pictures, at scale 1 and 2, with the defaults and with
// moved values. After a change of the artwork or the drawing, the pictures are written anew with
//   TARNIVO_UPDATE_GOLDEN=1 build/release/tests/editor/tarnivo_test_editor_Golden
// and committed once they have been looked at.
#include <cstdlib>

#include "tests/editor/EditorFixture.h"
#include "tests/editor/PictureCompare.h"

namespace editor_test {
namespace {

struct GoldenCase {
  const char* name;
  float scale;
  bool moved;
};
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class Golden : public EditorFixture, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(Golden, MatchesTheCommittedPicture) {
  const GoldenCase& gc = GetParam();
  if (gc.moved) {
    SetValue(kParamLowGain, 9.0);
    SetValue(kParamMidAFrequency, 2.0);
    SetValue(kParamHighFrequency, 4.0);
    SetValue(kParamLowBlend, 0.0);
    SetValue(kParamHighpassFilter, 300.0);
    SetValue(kParamTrim, -12.0);
    SetValue(kParamBypass, 0.0);
    SetValue(kParamOversampling, 1.0);
    SetValue(kParamBlendLink, 1.0);
  }
  IGraphics& g = Open();
  plugin->ApplyEditorSize(1004, 285, gc.scale, true);
  if (gc.moved) Drag(ControlOf(kParamMidBGain), {-12.0f});  // leaves its bubble showing
  g.DrawAll();
  const std::string png = std::string(TARNIVO_GOLDEN_DIR) + "/" + gc.name + ".png";
  if (const char* update = std::getenv("TARNIVO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    ASSERT_TRUE(g.GetCanvas().WritePng(png.c_str()));
    GTEST_SKIP() << "wrote " << png;
  }
  std::string message;
  const Comparison c = CompareWithPng(g.GetCanvas(), png, std::string(TARNIVO_FAIL_DIR) + "/" + gc.name, &message);
  EXPECT_TRUE(c.Passes()) << message << "; the picture and its difference are in " << TARNIVO_FAIL_DIR;
}

INSTANTIATE_TEST_SUITE_P(Pictures, Golden,
                         ::testing::Values(GoldenCase{"defaults-1x", 1.0f, false},
                                           GoldenCase{"defaults-2x", 2.0f, false}, GoldenCase{"moved-1x", 1.0f, true},
                                           GoldenCase{"moved-2x", 2.0f, true}),
                         [](const auto& info) {
                           return std::string(info.param.moved ? "Moved" : "Defaults") +
                                  (info.param.scale == 1.0f ? "1x" : "2x");
                         });

// The comparison itself: one channel of one pixel apart passes in a large picture, three apart fails.
TEST(PictureCompare, ToleratesOnlyTinyDifferences) {
  std::vector<uint32_t> a(2000, 0xFF102030u), b = a;
  EXPECT_EQ(ComparePixels(a.data(), 2000, b.data(), 2000, 2000, 1, nullptr).differing, 0);
  b[7] = 0xFF102032u;
  EXPECT_TRUE(ComparePixels(a.data(), 2000, b.data(), 2000, 2000, 1, nullptr).Passes());
  b[7] = 0xFF102033u;
  EXPECT_FALSE(ComparePixels(a.data(), 2000, b.data(), 2000, 2000, 1, nullptr).Passes());
  b[7] = 0xFF102031u;
  b[8] = 0xFF102031u;
  EXPECT_TRUE(ComparePixels(a.data(), 2000, b.data(), 2000, 2000, 1, nullptr).Passes());  // 0.1 % is 2 pixels
  b[9] = 0xFF112030u;
  EXPECT_FALSE(ComparePixels(a.data(), 2000, b.data(), 2000, 2000, 1, nullptr).Passes());
}

}  // namespace
}  // namespace editor_test
