// Reading the embedded pictures back: PNG bytes decoded through cairo, pixels as straight RGBA.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/os/OS.h"

namespace tarnivo::test {

struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// Null when the bytes are not a PNG cairo can read.
inline Surface DecodePng(const uint8_t* data, size_t size) {
  struct Reader {
    const uint8_t* data;
    size_t left;
  } reader{data, size};
  auto read = [](void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (length > r->left) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data, length);
    r->data += length;
    r->left -= length;
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &reader);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  return Surface(s);
}

struct Pixel {
  int r, g, b, a;
};

// One pixel of a decoded picture; opaque pictures decode without an alpha channel.
inline Pixel At(cairo_surface_t* s, int x, int y) {
  const uint8_t* row = cairo_image_surface_get_data(s) + size_t(y) * size_t(cairo_image_surface_get_stride(s));
  uint32_t v;
  std::memcpy(&v, row + 4 * size_t(x), 4);
  const bool opaque = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
  return {int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255), opaque ? 255 : int(v >> 24)};
}

inline int Width(cairo_surface_t* s) { return cairo_image_surface_get_width(s); }
inline int Height(cairo_surface_t* s) { return cairo_image_surface_get_height(s); }

}  // namespace tarnivo::test
