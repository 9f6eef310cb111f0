// Compares a canvas with a stored picture: exact first, else at most a channel difference of 2 on at
// most 0.1 % of the pixels. A failed comparison writes the picture and a difference image beside the
// test's build, to be looked at.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/framework/IDrawingLayer.h"

namespace editor_test {

struct Comparison {
  bool sameSize = false;
  int64_t differing = 0;  // pixels with any channel apart
  int32_t largest = 0;    // the largest channel difference
  int64_t pixels = 0;
  bool Passes() const { return sameSize && (differing == 0 || (largest <= 2 && differing * 1000 <= pixels)); }
};

inline int32_t Channel(uint32_t p, int shift) { return static_cast<int32_t>((p >> shift) & 0xFF); }

// Pixels as rows of 32-bit words: width, height, stride in words.
inline Comparison ComparePixels(const uint32_t* a, int32_t aStride, const uint32_t* b, int32_t bStride, int32_t w,
                                int32_t h, uint32_t* diff) {
  Comparison c;
  c.sameSize = true;
  c.pixels = static_cast<int64_t>(w) * h;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t pa = a[y * aStride + x], pb = b[y * bStride + x];
      int32_t most = 0;
      for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(Channel(pa, shift) - Channel(pb, shift)));
      if (most > 0) ++c.differing;
      c.largest = std::max(c.largest, most);
      if (diff) diff[y * w + x] = most == 0 ? 0xFF000000u : 0xFF000000u | (std::min(255, most * 32) << 16);
    }
  }
  return c;
}

// Compares the canvas with the PNG file; on failure writes <failName>.png and <failName>-diff.png.
inline Comparison CompareWithPng(const drawing::Canvas& canvas, const std::string& png, const std::string& failName,
                                 std::string* message) {
  Comparison c;
  cairo_surface_t* stored = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(stored) != CAIRO_STATUS_SUCCESS) {
    *message = "cannot read " + png;
  } else if (cairo_image_surface_get_width(stored) != canvas.Width() ||
             cairo_image_surface_get_height(stored) != canvas.Height()) {
    *message = png + " has another size";
  } else {
    cairo_surface_flush(stored);
    const int32_t w = canvas.Width(), h = canvas.Height();
    cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    c = ComparePixels(canvas.Pixels(), canvas.Stride(),
                      reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(stored)),
                      cairo_image_surface_get_stride(stored) / 4, w, h,
                      reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(diff)));
    cairo_surface_mark_dirty(diff);
    if (!c.Passes()) cairo_surface_write_to_png(diff, (failName + "-diff.png").c_str());
    cairo_surface_destroy(diff);
    *message = std::to_string(c.differing) + " of " + std::to_string(c.pixels) + " pixels differ, by up to " +
               std::to_string(c.largest);
  }
  cairo_surface_destroy(stored);
  if (!c.Passes()) canvas.WritePng((failName + ".png").c_str());
  return c;
}

}  // namespace editor_test
