// The editor's pictures and font as the module embeds them: found by name and type, decoded to the
// sizes and frame counts the editor cuts them into, and drawn so that the controls fit the panel.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

#include "platform/os/OS.h"
#include "tests/resources/Pictures.h"

using namespace tarnivo::test;

namespace {

int gModuleTag = 0;

class EmbeddedPictures : public ::testing::Test {
 protected:
  // A program that links the resources plays the module: its own handle finds them.
  static void SetUpTestSuite() { StoreModuleHandle(&gModuleTag); }

  static Surface Load(const char* name) {
    const EmbeddedResource* r = FindResource(&gModuleTag, name, "PNG");
    if (!r) return nullptr;
    return DecodePng(r->data, r->size);
  }
};

// Frames stack vertically, so a strip is one frame wide and its frames' heights tall.
struct Strip {
  const char* name;
  int width, frameHeight, frames;
};
const Strip kStrips[] = {
    {"BG@2X.PNG", 2010, 571, 1},   {"KNOB@2X.PNG", 120, 120, 61}, {"BKNOB@2X.PNG", 120, 120, 61},
    {"LKNOB@2X.PNG", 116, 116, 4}, {"MKNOB@2X.PNG", 120, 120, 6}, {"HKNOB@2X.PNG", 120, 120, 5},
    {"SCREW@2X.PNG", 48, 48, 61},  {"OVER@2X.PNG", 266, 30, 2},   {"BY@2X.PNG", 100, 100, 2},
    {"LINK@2X.PNG", 118, 30, 2},
};

TEST_F(EmbeddedPictures, EveryImageDecodesToItsSizeAndFrames) {
  for (const Strip& s : kStrips) {
    SCOPED_TRACE(s.name);
    Surface picture = Load(s.name);
    ASSERT_TRUE(picture);
    EXPECT_EQ(Width(picture.get()), s.width);
    EXPECT_EQ(Height(picture.get()), s.frameHeight * s.frames);
  }
}

TEST_F(EmbeddedPictures, NamesCompareWithoutCaseAndTypesMustMatch) {
  struct Case {
    const char* name;
    const char* type;
    bool found;
  } const cases[] = {
      {"bg@2x.png", "png", true},          {"Knob@2x.Png", "PNG", true},         {"ROBOTO-REGULAR.TTF", "TTF", true},
      {"roboto-regular.ttf", "ttf", true}, {"BG@2X.PNG", "TTF", false},          {"BG.png", "PNG", false},
      {"BG@1X.PNG", "PNG", false},         {"ROBOTO-REGULAR.TTF", "PNG", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindResource(&gModuleTag, c.name, c.type) != nullptr, c.found) << c.name << " " << c.type;
  EXPECT_EQ(FindResource(nullptr, "BG@2X.PNG", "PNG"), nullptr) << "the host's handle finds nothing of ours";
}

TEST_F(EmbeddedPictures, TheFontIsTheInstalledFileByteForByte) {
  const EmbeddedResource* font = FindResource(&gModuleTag, "ROBOTO-REGULAR.TTF", "TTF");
  ASSERT_NE(font, nullptr);
  std::ifstream in(TARNIVO_FONT_FILE, std::ios::binary);
  ASSERT_TRUE(in) << TARNIVO_FONT_FILE;
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(font->size, file.size());
  EXPECT_TRUE(std::equal(file.begin(), file.end(), font->data));
  // A TrueType file starts with the version 1.0 tag.
  EXPECT_EQ(std::vector<uint8_t>(font->data, font->data + 4), (std::vector<uint8_t>{0, 1, 0, 0}));
}

// Pixels that differ by more than the tolerance in any channel.
int Differences(cairo_surface_t* a, int ax, int ay, cairo_surface_t* b, int bx, int by, int w, int h, int tolerance) {
  int count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Pixel p = At(a, ax + x, ay + y), q = At(b, bx + x, by + y);
      if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance || std::abs(p.b - q.b) > tolerance ||
          std::abs(p.a - q.a) > tolerance)
        ++count;
    }
  return count;
}

int RedPixels(cairo_surface_t* s, int x0, int y0, int w, int h) {
  int count = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const Pixel p = At(s, x, y);
      if (p.r > 120 && p.r > p.g + 70 && p.r > p.b + 70) ++count;
    }
  return count;
}

// The caption switches sit on the captions printed on the panel: at rest they must not show, lit
// they turn the same lettering red.
TEST_F(EmbeddedPictures, CaptionSwitchesRepeatThePanelAndTurnItsLetteringRed) {
  struct Case {
    const char* name;
    int left, top, right, bottom;  // logical units
  } const cases[] = {{"OVER@2X.PNG", 83, 213, 216, 228}, {"LINK@2X.PNG", 119, 231, 178, 246}};
  Surface panel = Load("BG@2X.PNG");
  ASSERT_TRUE(panel);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface strip = Load(c.name);
    ASSERT_TRUE(strip);
    const int w = (c.right - c.left) * 2, h = (c.bottom - c.top) * 2;
    ASSERT_EQ(Width(strip.get()), w);
    EXPECT_EQ(Differences(strip.get(), 0, 0, panel.get(), 2 * c.left, 2 * c.top, w, h, 1), 0);
    EXPECT_EQ(RedPixels(strip.get(), 0, 0, w, h), 0);
    EXPECT_EQ(RedPixels(panel.get(), 2 * c.left, 2 * c.top, w, h), 0);
    // Lit: the lettering is red and everything else is the panel still.
    const int red = RedPixels(strip.get(), 0, h, w, h);
    EXPECT_GT(red, w * h / 40);
    EXPECT_LE(Differences(strip.get(), 0, h, panel.get(), 2 * c.left, 2 * c.top, w, h, 1), red * 2);
  }
}

// Where a knob frame points: the angle of its pointer's centre of mass, clockwise from straight up.
struct Pointer {
  int pixels;
  double angle, radius;
};
template <class Lit>
Pointer FindPointer(cairo_surface_t* s, int frame, int size, Lit lit) {
  double sx = 0, sy = 0;
  int n = 0;
  const double c = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (lit(At(s, x, frame * size + y))) {
        sx += x + 0.5 - c;
        sy += y + 0.5 - c;
        ++n;
      }
  if (n == 0) return {0, 0, 0};
  sx /= n;
  sy /= n;
  return {n, std::atan2(sx, -sy) * 180 / std::numbers::pi, std::hypot(sx, sy)};
}

bool White(const Pixel& p) { return p.a > 230 && p.r > 200 && p.g > 200 && p.b > 200; }

bool SameFrame(cairo_surface_t* s, int a, int b, int size) {
  return Differences(s, 0, a * size, s, 0, b * size, size, size, 0) == 0;
}

TEST_F(EmbeddedPictures, ContinuousKnobsSweepFromSevenToFiveOClock) {
  for (const char* name : {"KNOB@2X.PNG", "BKNOB@2X.PNG"}) {
    SCOPED_TRACE(name);
    Surface strip = Load(name);
    ASSERT_TRUE(strip);
    double previous = -180;
    for (int frame = 0; frame < 61; ++frame) {
      const Pointer p = FindPointer(strip.get(), frame, 120, White);
      ASSERT_GT(p.pixels, 100) << "frame " << frame + 1;
      EXPECT_GT(p.radius, 15) << "frame " << frame + 1;
      EXPECT_GT(p.angle, previous) << "frame " << frame + 1;
      previous = p.angle;
      if (frame > 0) {
        EXPECT_FALSE(SameFrame(strip.get(), frame - 1, frame, 120)) << "frame " << frame + 1;
      }
    }
    // Seven o'clock is 150 degrees left of straight up, five o'clock 150 degrees right.
    EXPECT_NEAR(FindPointer(strip.get(), 0, 120, White).angle, -150, 12);
    EXPECT_NEAR(FindPointer(strip.get(), 30, 120, White).angle, 0, 1);
    EXPECT_NEAR(FindPointer(strip.get(), 60, 120, White).angle, 150, 12);
  }
}

// A stepped knob's every frame points at a tick printed on the panel around it, from the first
// mark at the lower left to the last at the lower right.
TEST_F(EmbeddedPictures, SteppedKnobFramesPointAtThePrintedMarks) {
  struct Case {
    const char* name;
    int frames, size;
    int x, y;  // a knob using the strip, logical units
  } const cases[] = {{"LKNOB@2X.PNG", 4, 116, 100, 43},
                     {"MKNOB@2X.PNG", 6, 120, 307, 41},
                     {"MKNOB@2X.PNG", 6, 120, 516, 41},
                     {"HKNOB@2X.PNG", 5, 120, 723, 41}};
  Surface panel = Load("BG@2X.PNG");
  ASSERT_TRUE(panel);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" at x ") + std::to_string(c.x));
    Surface strip = Load(c.name);
    ASSERT_TRUE(strip);
    const double cx = 2 * c.x + c.size / 2.0, cy = 2 * c.y + c.size / 2.0;
    for (int frame = 0; frame < c.frames; ++frame) {
      const Pointer p = FindPointer(strip.get(), frame, c.size, White);
      ASSERT_GT(p.pixels, 100) << "frame " << frame + 1;
      if (frame == 0) {
        EXPECT_LT(p.angle, -90);
      }
      if (frame == c.frames - 1) {
        EXPECT_GT(p.angle, 90);
      }
      // Light ink somewhere on the ray just outside the knob's frame.
      const double a = p.angle * std::numbers::pi / 180;
      int ink = 0;
      for (double r = c.size / 2.0 + 1; r < c.size / 2.0 + 9; r += 0.5) {
        const Pixel q = At(panel.get(), int(cx + r * std::sin(a)), int(cy - r * std::cos(a)));
        if (q.r > 150 && q.g > 150 && q.b > 140) ++ink;
      }
      EXPECT_GE(ink, 3) << "frame " << frame + 1 << " points at " << p.angle << " degrees";
      if (frame > 0) {
        EXPECT_FALSE(SameFrame(strip.get(), frame - 1, frame, c.size));
      }
    }
  }
}

// The screw's slot carries a red line; its direction (a slot has no head or tail) follows the sweep.
TEST_F(EmbeddedPictures, TrimScrewTurnsOverItsFrames) {
  Surface strip = Load("SCREW@2X.PNG");
  ASSERT_TRUE(strip);
  auto red = [](const Pixel& p) { return p.a > 200 && p.r > 150 && p.g < 90 && p.b < 90; };
  for (int frame : {0, 15, 30, 45, 60}) {
    SCOPED_TRACE("frame " + std::to_string(frame + 1));
    double sxx = 0, syy = 0, sxy = 0;
    int n = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x)
        if (red(At(strip.get(), x, frame * 48 + y))) {
          const double dx = x + 0.5 - 24, dy = y + 0.5 - 24;
          sxx += dx * dx;
          syy += dy * dy;
          sxy += dx * dy;
          ++n;
        }
    ASSERT_GT(n, 20);
    // The line's main axis, clockwise from straight up, folded into -90 to 90 degrees.
    const double axis = 0.5 * std::atan2(-2 * sxy, syy - sxx) * 180 / std::numbers::pi;
    double expected = -150 + 5 * frame;
    while (expected > 90) expected -= 180;
    while (expected < -90) expected += 180;
    double error = std::fabs(axis - expected);
    if (error > 90) error = 180 - error;
    EXPECT_LT(error, 4) << axis;
  }
  for (int frame = 1; frame < 61; ++frame) EXPECT_FALSE(SameFrame(strip.get(), frame - 1, frame, 48)) << frame + 1;
}

TEST_F(EmbeddedPictures, PowerLampIsDarkThenLitRed) {
  Surface strip = Load("BY@2X.PNG");
  ASSERT_TRUE(strip);
  const Pixel dark = At(strip.get(), 50, 50), lit = At(strip.get(), 50, 150);
  EXPECT_GT(lit.r, 200);
  EXPECT_LT(dark.r, 120);
  EXPECT_GT(lit.r, lit.g + 80);
  EXPECT_GT(dark.r, dark.g);
}

}  // namespace
