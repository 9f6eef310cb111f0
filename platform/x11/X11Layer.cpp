/*
 * Supplies the drawing layer as one stateless object whose every operation forwards to the Cairo
 * routines for images, fonts and canvases, or to the Xlib window opener.
 */
#include "platform/x11/X11Layer.h"

#include "platform/x11/CairoDrawing.h"
#include "platform/x11/X11Window.h"

namespace drawing {

namespace {
class Layer11 final : public Layer {
 public:
  std::shared_ptr<Image> DecodePng(const uint8_t* data, size_t size) override { return CairoDecodePng(data, size); }
  std::shared_ptr<Image> ScaleImage(const Image& image, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                                    int32_t width, int32_t height) override {
    return CairoScaleImage(image, srcX, srcY, srcW, srcH, width, height);
  }
  bool LoadFont(const char* name, const uint8_t* data, size_t size) override { return CairoLoadFont(name, data, size); }
  std::unique_ptr<Canvas> NewCanvas(int32_t width, int32_t height) override { return CairoNewCanvas(width, height); }
  // Returns null when no display opens or the parent is not a window, so a caller must check
  // before use.
  std::unique_ptr<Window> OpenWindow(uintptr_t parent, Canvas* canvas, WindowListener& listener, int32_t fps) override {
    return OpenX11Window(parent, canvas, listener, fps);
  }
};
}  // namespace

Layer& X11Layer() {
  // A function-local static: built on the first call, once per process even when first calls race,
  // and holding no state of its own.
  static Layer11 layer;
  return layer;
}

}  // namespace drawing
