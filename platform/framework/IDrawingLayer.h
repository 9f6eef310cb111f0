// What the graphics object needs from the machine's drawing and window layer, and nothing more: decoded
// images, a pixel canvas to draw into, fonts, and a window that shows the canvas and reports the
// pointer. platform/x11 implements it; with no window the same canvas gives an offscreen picture.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/framework/IGraphicsStructs.h"

namespace drawing {

// A rectangle of whole pixels.
struct PixelRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class Image {
 public:
  virtual ~Image() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
};

// 32-bit pixels, premultiplied alpha, one uint32_t per pixel with A in the top byte.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // Limits every later operation to the area, until the next call.
  virtual void SetClip(const PixelRect& area) = 0;
  // Sets the pixels of the clip area to the colour, not blending.
  virtual void Fill(const IColor& color) = 0;
  // Blends the whole image 1:1 with its top-left corner at the pixel.
  virtual void DrawImage(const Image& image, int32_t x, int32_t y) = 0;
  // Vector drawing in logical units, multiplied by scale.
  virtual void FillTriangle(const float* xy, double scale, const IColor& color) = 0;
  virtual void FillRoundRect(const IRECT& r, float radius, double scale, const IColor& color) = 0;
  virtual void StrokeRoundRect(const IRECT& r, float radius, float width, double scale, const IColor& color) = 0;
  // The text's extent in logical units at size; false when the font is unknown (the extent is then 0).
  virtual bool MeasureText(const char* font, float size, const char* text, float* width, float* height) = 0;
  // The text centred in r (logical units).
  virtual void DrawText(const char* font, float size, const IColor& color, const char* text, const IRECT& r,
                        double scale) = 0;
  virtual const uint32_t* Pixels() const = 0;
  virtual int32_t Stride() const = 0;  // in pixels
  // Writes the pixels as a PNG file; false with errno-style failure when it cannot.
  virtual bool WritePng(const char* path) const = 0;
};

enum class CursorKind { kArrow, kResizeDiagonal };

// What a window reports, in its own pixels; the graphics object turns them into logical units.
class WindowListener {
 public:
  virtual void OnWindowMouseDown(float x, float y, const IMouseMod& mod, bool doubleClick) = 0;
  // mod names the button let go of, not those still held.
  virtual void OnWindowMouseUp(float x, float y, const IMouseMod& mod) = 0;
  virtual void OnWindowMouseMove(float x, float y, const IMouseMod& mod) = 0;
  virtual void OnWindowMouseLeave() = 0;
  virtual void OnWindowWheel(float x, float y, const IMouseMod& mod, int32_t delta) = 0;
  // The area to show next: drawn into the canvas by the listener, which returns it (empty: nothing).
  virtual PixelRect OnWindowFrame(double nowMs) = 0;
  // When the listener next wants a frame, on the clock of OnWindowFrame's nowMs: -1 for none, a
  // time not after now for at once. A drag held still wants none, so that it costs what idle does.
  virtual double WindowFrameWantedAt() const = 0;

 protected:
  ~WindowListener() = default;
};

class Window {
 public:
  virtual ~Window() = default;
  // The native handle: an X11 window ID.
  virtual uintptr_t Handle() const = 0;
  // The display's scale (Xft.dpi / 96), or 0 when the display does not say.
  virtual float DisplayScale() const = 0;
  // The window takes the new size and shows the new canvas from now on.
  virtual void Resize(int32_t width, int32_t height, Canvas* canvas) = 0;
  virtual void SetCursor(CursorKind kind) = 0;
  virtual void HideCursor(bool hide) = 0;
  virtual void MoveCursorTo(float x, float y) = 0;
  // A file descriptor to wait on for input, and the time in ms until the next frame is due (-1 none).
  virtual int FileDescriptor() const = 0;
  virtual int32_t MsUntilNextFrame() const = 0;
  // Handles what input is there and shows a frame when one is due. False once the window is gone
  // (destroyed by its parent's owner).
  virtual bool Pump() = 0;
};

class Layer {
 public:
  virtual ~Layer() = default;
  // Null when the data is not a PNG image.
  virtual std::shared_ptr<Image> DecodePng(const uint8_t* data, size_t size) = 0;
  // The area of the image resampled to width × height pixels, edges held (no bleed from outside).
  virtual std::shared_ptr<Image> ScaleImage(const Image& image, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                                            int32_t width, int32_t height) = 0;
  // Makes the font known under name; false when the data is no font.
  virtual bool LoadFont(const char* name, const uint8_t* data, size_t size) = 0;
  virtual std::unique_ptr<Canvas> NewCanvas(int32_t width, int32_t height) = 0;
  // A child of the native parent, showing canvas, redrawn at most fps times a second; null when there is no display or
  // no such parent.
  virtual std::unique_ptr<Window> OpenWindow(uintptr_t parent, Canvas* canvas, WindowListener& listener,
                                             int32_t fps) = 0;
};

}  // namespace drawing
