// The small value types of the editor: rectangles in logical units, colours, text styles, the
// pressed buttons and keys of a mouse event, and the bitmap records that controls draw from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/framework/FixedText.h"

struct IRECT {
  float L = 0.0f;
  float T = 0.0f;
  float R = 0.0f;
  float B = 0.0f;

  IRECT() = default;
  IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

  float W() const { return R - L; }
  float H() const { return B - T; }
  float MW() const { return (L + R) * 0.5f; }
  float MH() const { return (T + B) * 0.5f; }
  bool Empty() const { return !(R > L) || !(B > T); }
  // Half-open on the right and bottom, so that two rectangles that touch share no point.
  bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
  bool Intersects(const IRECT& o) const { return L < o.R && o.L < R && T < o.B && o.T < B; }
  IRECT Union(const IRECT& o) const;
  friend bool operator==(const IRECT&, const IRECT&) = default;
};

// Components 0 to 255 in the order A, R, G, B; A is the opacity.
struct IColor {
  int32_t A = 255;
  int32_t R = 0;
  int32_t G = 0;
  int32_t B = 0;
  friend bool operator==(const IColor&, const IColor&) = default;
};

struct IText {
  enum Align : int32_t { kAlignNear = 0, kAlignCenter = 1, kAlignFar = 2 };
  enum VAlign : int32_t { kVAlignTop = 0, kVAlignMiddle = 1, kVAlignBottom = 2 };

  FixedText<64> font;
  float size = 14.0f;
  IColor fgColor;
  IColor textEntryBgColor{255, 255, 255, 255};  // only a text-entry field uses these two
  IColor textEntryFgColor;
  float angle = 0.0f;
  Align align = kAlignCenter;
  VAlign valign = kVAlignMiddle;
};

// Buttons and keys held during a mouse event. Ctrl and Shift make a drag or a wheel step fine.
struct IMouseMod {
  bool L = false;
  bool R = false;
  bool S = false;
  bool C = false;
  bool A = false;
  bool Fine() const { return S || C; }
};

namespace drawing {
class Image;
}

// The decoded image behind a bitmap record, shared by every record and control made from the same
// resource, with the frames scaled for one draw scale at a time (see IGraphics::DrawBitmap).
struct BitmapImage;

// A film strip: frames stacked vertically, frame 1 at the top, taken from the 2x resource. The empty
// record (no image, zero frames) stands for a resource that could not be found.
struct IBitmap {
  std::shared_ptr<BitmapImage> image;
  int32_t width = 0;  // of the whole strip, in logical units (pixels of the 2x image / 2, truncated)
  int32_t height = 0;
  int32_t frames = 0;
  bool framesAreHorizontal = false;
  std::string name;
  int32_t frameWidth = 0;  // one frame's pixels / 2, truncated
  int32_t frameHeight = 0;
  int32_t resourceScale = 2;  // the scale the resource was found at

  int32_t FrameWidth() const { return frameWidth; }
  int32_t FrameHeight() const { return frameHeight; }
  bool IsValid() const { return image != nullptr && frames > 0; }
};
