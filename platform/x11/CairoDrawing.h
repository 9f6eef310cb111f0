// The Cairo half of the layer: images, canvases and fonts, all on image surfaces.
#pragma once

#include <cairo.h>

#include "platform/framework/IDrawingLayer.h"

namespace drawing {

class CairoImage final : public Image {
 public:
  explicit CairoImage(cairo_surface_t* surface) : mSurface(surface) {}
  ~CairoImage() override { cairo_surface_destroy(mSurface); }
  int32_t Width() const override { return cairo_image_surface_get_width(mSurface); }
  int32_t Height() const override { return cairo_image_surface_get_height(mSurface); }
  cairo_surface_t* Surface() const { return mSurface; }

 private:
  cairo_surface_t* mSurface;
};

std::shared_ptr<Image> CairoDecodePng(const uint8_t* data, size_t size);
std::shared_ptr<Image> CairoScaleImage(const Image& image, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                                       int32_t width, int32_t height);
bool CairoLoadFont(const char* name, const uint8_t* data, size_t size);
// Throws std::bad_alloc when Cairo cannot make the surface (no memory, or a size it cannot hold).
std::unique_ptr<Canvas> CairoNewCanvas(int32_t width, int32_t height);

}  // namespace drawing
