// The graphics object: the editor's size, draw scale and screen scale, its controls (the background
// first), the one corner resizer and the one value bubble drawn after them, the pointer's path to the
// controls, and drawing into a canvas of the machine's drawing layer, in a window or offscreen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/IDrawingLayer.h"
#include "platform/framework/IGraphicsStructs.h"
#include "platform/os/OS.h"

class IControl;
class IBubbleControl;
class ICornerResizerControl;
class IGEditorDelegate;
class IParam;

// A bitmap decoded once per graphics object and resource, with its frames scaled for the scale they
// were last drawn at.
struct BitmapImage {
  std::shared_ptr<drawing::Image> source;  // the 2x resource
  int32_t framePixelWidth = 0;             // one frame of the source
  int32_t framePixelHeight = 0;
  double cachedScale = 0.0;  // the scale of the frames below
  std::vector<std::shared_ptr<drawing::Image>> scaledFrames;
};

enum class EResizerMode : int32_t { kScale = 0, kSize = 1 };

class IGraphics {
 public:
  static constexpr float kMinScaleFactor = 0.5f;  // times the initial scale
  static constexpr float kMaxScaleFactor = 2.0f;

  // [editor thread] width and height in logical units; scale is the initial draw scale.
  IGraphics(IGEditorDelegate& delegate, int32_t width, int32_t height, int32_t fps, float scale, drawing::Layer& layer);
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }
  float GetDrawScale() const { return mDrawScale; }
  float GetScreenScale() const { return mScreenScale; }
  float GetMinScale() const { return mMinScale; }
  float GetMaxScale() const { return mMaxScale; }
  int32_t FPS() const { return mFPS; }
  // Pixels per logical unit: draw scale times screen scale.
  double TotalScale() const { return static_cast<double>(mDrawScale) * mScreenScale; }
  // int(int(width × scale) × screen scale), and the same for the height.
  int32_t PixelWidth() const;
  int32_t PixelHeight() const;
  IRECT GetBounds() const { return IRECT(0.0f, 0.0f, static_cast<float>(mWidth), static_cast<float>(mHeight)); }
  IGEditorDelegate& GetDelegate() const { return mDelegate; }

  void SetModuleHandle(HMODULE module) { mModule = module; }
  HMODULE GetModuleHandle() const { return mModule; }

  // Layout settings.
  void EnableMouseOver(bool enable) { mMouseOver = enable; }
  bool MouseOverEnabled() const { return mMouseOver; }
  void EnableMultiTouch(bool enable) { mMultiTouch = enable; }
  bool MultiTouchEnabled() const { return mMultiTouch; }
  bool LayoutOnResize() const { return mLayoutOnResize; }
  // No digitizer on this machine reports touches.
  static bool HasMultiTouch() { return false; }

  // [editor thread] The image resource named "%s@%dx%s" (base, scale, extension) in the module, the
  // display's scale rounded up searched first, then the others; the empty record when none is there.
  IBitmap LoadImageStrip(const char* name, int32_t nFrames, bool framesAreHorizontal = false, int32_t targetScale = 0);
  // [editor thread] The font resource (file name in capitals, type TTF) registered under fontName.
  bool RegisterEditorFont(const char* fontName, const char* fileName);

  void AddBackground(const char* name);
  // A second resizer is ignored: the graphics object keeps the first.
  void AddCornerResizer(EResizerMode mode, bool layoutOnResize, const IColor& color, const IColor& mouseOverColor,
                        const IColor& dragColor, float size);
  void AddValueBubble(const IText& text);
  // Takes the control; tag and group are kept on it. Attach order is drawing order.
  IControl* AddControl(std::unique_ptr<IControl> control, int32_t tag = -1, const char* group = "");

  int32_t NControls() const { return static_cast<int32_t>(mControls.size()); }
  IControl* GetControl(int32_t i) const { return mControls[static_cast<size_t>(i)].get(); }
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  IBubbleControl* GetBubbleControl() const { return mBubble.get(); }

  // [editor thread] Shows the text in the value bubble, anchored at (x, y) in logical units.
  // direction 0 opens upward, 1 to the right; minContent gives the least width and height.
  void PopValueBubble(IControl* caller, float x, float y, const char* text, int32_t direction, const IRECT& minContent);

  // [editor thread] Takes the new size and scale (already held in their ranges by the delegate):
  // a new canvas, shown by the window at its new size, the resizer at the new corner, every control
  // told and redrawn.
  void Resize(int32_t width, int32_t height, float scale);
  void SetScreenScale(float scale);

  // [editor thread] The window, a child of parent; offscreen when parent is 0 or no window opens.
  // The screen scale comes from hostScale when it is positive, else from the display, else 1.
  void OpenWindow(uintptr_t parent, float hostScale);
  // [editor thread] Ends the gesture of a held control (the host hears its end, the pointer comes
  // back), then closes the window.
  void CloseWindow();
  drawing::Window* GetWindow() const { return mWindow.get(); }
  uintptr_t WindowHandle() const;

  // Marks the area (logical units) for the next frame.
  void SetDirty(const IRECT& area);
  void SetAllControlsDirty();
  bool IsDirty() const { return !mDirty.Empty(); }
  // Draws what is marked into the canvas and returns its pixels (empty when nothing was marked).
  drawing::PixelRect DrawDirty();
  // Draws everything.
  void DrawAll();
  drawing::Canvas& GetCanvas();
  // [editor thread] Time for things that go by themselves (the bubble hiding); ms since any epoch.
  void OnTimer(double nowMs);

  // Pointer events in logical units; the window reports them.
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseMove(float x, float y, const IMouseMod& mod);  // a drag while a button is held
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, int32_t delta);
  void OnMouseOut();
  // The control that the pointer holds, or null.
  IControl* CapturedControl() const { return mCaptured; }

  // For controls: drawing in logical units.
  // The frame (1 to the record's frames) centred in r, from the 2x image scaled for the total scale.
  void DrawBitmap(const IBitmap& bitmap, const IRECT& r, int32_t frame);
  void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3);
  void FillRoundRect(const IColor& color, const IRECT& r, float radius);
  void DrawRoundRect(const IColor& color, const IRECT& r, float radius, float width);
  bool MeasureText(const IText& text, const char* str, float* width, float* height);
  void DrawText(const IText& text, const char* str, const IRECT& r);
  // For controls: the pointer.
  void HideMouseCursor(bool hide, float restoreX = 0.0f, float restoreY = 0.0f);
  void SetMouseCursor(drawing::CursorKind kind);

 private:
  class WindowEvents;
  IControl* ControlAt(float x, float y) const;
  // The control a press or double click goes to: the corner handle first, then the topmost control,
  // once the host has declined it; null for a right press, which has no menu here.
  IControl* PressTarget(float x, float y, const IMouseMod& mod);
  // Lets go of the held control as a release of the left button would.
  void ReleaseCaptured(float x, float y, const IMouseMod& mod);
  void SetMouseOverControl(IControl* control);
  drawing::PixelRect ToPixels(const IRECT& r) const;
  void NewCanvas();
  std::shared_ptr<BitmapImage> FindOrDecode(const std::string& resourceName, const EmbeddedResource& resource);

  IGEditorDelegate& mDelegate;
  drawing::Layer& mLayer;
  int32_t mWidth;
  int32_t mHeight;
  int32_t mFPS;
  float mDrawScale;
  float mMinScale;
  float mMaxScale;
  float mScreenScale = 1.0f;
  HMODULE mModule = nullptr;
  bool mMouseOver = false;
  bool mMultiTouch = false;
  bool mLayoutOnResize = false;

  std::vector<std::unique_ptr<IControl>> mControls;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  std::unique_ptr<IBubbleControl> mBubble;
  IControl* mCaptured = nullptr;
  IControl* mMouseOverControl = nullptr;
  std::vector<std::pair<std::string, std::shared_ptr<BitmapImage>>> mImages;  // decoded by resource name

  std::unique_ptr<drawing::Canvas> mCanvas;
  std::unique_ptr<WindowEvents> mEvents;
  std::unique_ptr<drawing::Window> mWindow;
  IRECT mDirty;         // logical units
  float mLastX = 0.0f;  // the pointer's last position, logical units
  float mLastY = 0.0f;
  float mCursorRestoreX = 0.0f;
  float mCursorRestoreY = 0.0f;
  bool mCursorHidden = false;
};

// Writes the parameter's display text: a display callable's, else its value text, else the number
// with displayPrecision decimals; then a blank and the label unless a value text stands for it.
void ParamValueTextWithLabel(const IParam& param, std::string& text, bool useValueTexts = true);
