/*
 * Holds an editor's controls and draws them into a canvas from the drawing layer, sized from the
 * logical width and height times the draw scale and the screen scale. Window pixels reach the
 * pointer handlers through WindowEvents, which divides them by the total scale. A press captures
 * one control until release, while moves drive the captured control, the corner resizer's hover or
 * the mouse-over control. Controls and handlers mark logical areas with SetDirty, and each window
 * frame runs the timer, then DrawDirty repaints the union of marked areas in control order, then
 * the resizer, then the bubble. Images are decoded once per module resource and scaled per frame
 * and total scale as they are drawn.
 */
#include "platform/framework/IGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/framework/IControl.h"
#include "platform/framework/IGEditorDelegate.h"
#include "platform/framework/IParam.h"

// An empty rectangle adds nothing: the empty IRECT() unioned with (10,10,20,20) gives
// (10,10,20,20), which lets mDirty start empty and grow.
IRECT IRECT::Union(const IRECT& o) const {
  if (Empty()) return o;
  if (o.Empty()) return *this;
  return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
}

// Turns the window's pixels into logical units for the pointer, and its frames into drawing.
class IGraphics::WindowEvents final : public drawing::WindowListener {
 public:
  explicit WindowEvents(IGraphics& g) : mG(g) {}
  void OnWindowMouseDown(float x, float y, const IMouseMod& mod, bool doubleClick) override {
    if (doubleClick)
      mG.OnMouseDblClick(X(x), Y(y), mod);
    else
      mG.OnMouseDown(X(x), Y(y), mod);
  }
  void OnWindowMouseUp(float x, float y, const IMouseMod& mod) override { mG.OnMouseUp(X(x), Y(y), mod); }
  void OnWindowMouseMove(float x, float y, const IMouseMod& mod) override { mG.OnMouseMove(X(x), Y(y), mod); }
  void OnWindowMouseLeave() override { mG.OnMouseOut(); }
  void OnWindowWheel(float x, float y, const IMouseMod& mod, int32_t delta) override {
    mG.OnMouseWheel(X(x), Y(y), mod, delta);
  }
  // Runs the timer before drawing, so anything it marks is drawn in this same frame; the returned
  // pixels are what was redrawn.
  drawing::PixelRect OnWindowFrame(double nowMs) override {
    mG.OnTimer(nowMs);
    return mG.DrawDirty();
  }
  // Returns 0 while any area is marked, otherwise the bubble's due time, and -1 when there is no
  // bubble.
  double WindowFrameWantedAt() const override {
    if (mG.IsDirty()) return 0.0;
    return mG.mBubble ? mG.mBubble->TimerDueAt() : -1.0;
  }

 private:
  // Window coordinates are pixels, and dividing by the total scale gives logical units: 300 px at
  // draw scale 1.5 and screen scale 2 is 100.
  float X(float px) const { return static_cast<float>(px / mG.TotalScale()); }
  float Y(float px) const { return static_cast<float>(px / mG.TotalScale()); }
  IGraphics& mG;
};

// The scale range is fixed from the initial scale, so 1.5 gives 0.75 to 3. The screen scale stays
// 1 until OpenWindow or SetScreenScale sets it, so the first canvas is sized at the draw scale
// only.
IGraphics::IGraphics(IGEditorDelegate& delegate, int32_t width, int32_t height, int32_t fps, float scale,
                     drawing::Layer& layer)
    : mDelegate(delegate),
      mLayer(layer),
      mWidth(width),
      mHeight(height),
      mFPS(fps),
      mDrawScale(scale),
      mMinScale(scale * kMinScaleFactor),
      mMaxScale(scale * kMaxScaleFactor) {
  // The listener exists before any window, since OpenWindow hands it to the layer.
  mEvents = std::make_unique<WindowEvents>(*this);
  NewCanvas();
}

// The window goes before the controls it reports to.
IGraphics::~IGraphics() { CloseWindow(); }

// Truncated after each multiplication: width 401 at draw scale 1.25 gives int(501.25) = 501, and
// at screen scale 1.5 int(751.5) = 751.
int32_t IGraphics::PixelWidth() const {
  return static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(static_cast<float>(mWidth) * mDrawScale)) *
                              mScreenScale);
}

int32_t IGraphics::PixelHeight() const {
  return static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(static_cast<float>(mHeight) * mDrawScale)) *
                              mScreenScale);
}

void IGraphics::NewCanvas() {
  // At least 1 by 1 pixel even for a zero size. A window already open is resized to the new
  // canvas, and the whole editor is marked for redrawing.
  mCanvas = mLayer.NewCanvas(std::max(1, PixelWidth()), std::max(1, PixelHeight()));
  if (mWindow) mWindow->Resize(mCanvas->Width(), mCanvas->Height(), mCanvas.get());
  SetAllControlsDirty();
}

drawing::Canvas& IGraphics::GetCanvas() { return *mCanvas; }

// ---- resources ----

namespace {
// "BG.png" at scale 2 is "BG@2x.png" of type "PNG".
void SplitName(const char* name, std::string* base, std::string* ext) {
  // The last dot splits the name: "a.b.png" gives base "a.b" and ".png"; with no dot the extension
  // is empty.
  const char* dot = std::strrchr(name, '.');
  *base = dot ? std::string(name, static_cast<size_t>(dot - name)) : std::string(name);
  *ext = dot ? std::string(dot) : std::string();
}

std::string TypeOf(const std::string& ext) {
  // Drops the dot and capitalises, so ".png" gives "PNG"; an empty extension stays empty.
  std::string type = ext.empty() ? ext : ext.substr(1);
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return type;
}
}  // namespace

// Two caches work together. mImages is per graphics object and keyed by resource name, holding
// that object's frame sizes and scaled frames. The static list is module-wide and keyed by the
// resource's data pointer, holding only the decoded source.
std::shared_ptr<BitmapImage> IGraphics::FindOrDecode(const std::string& resourceName,
                                                     const EmbeddedResource& resource) {
  for (const auto& entry : mImages)
    if (entry.first == resourceName) return entry.second;
  // The resources never change while the module is loaded: each is decoded once, and every editor
  // of every instance draws from the same pixels, never writing to them.
  static std::mutex decodedMutex;
  static std::vector<std::pair<const uint8_t*, std::shared_ptr<drawing::Image>>> decodedImages;
  std::shared_ptr<drawing::Image> decoded;
  {
    std::lock_guard<std::mutex> lock(decodedMutex);
    for (const auto& entry : decodedImages)
      if (entry.first == resource.data) decoded = entry.second;
    if (!decoded) {
      decoded = mLayer.DecodePng(resource.data, resource.size);
      // A decode that fails is not stored, so a later load tries it again.
      if (decoded) decodedImages.emplace_back(resource.data, decoded);
    }
  }
  if (!decoded) return nullptr;
  // Each graphics object gets its own BitmapImage, so its scaled frames follow its own total scale
  // while the decoded source is shared.
  auto image = std::make_shared<BitmapImage>();
  image->source = std::move(decoded);
  mImages.emplace_back(resourceName, image);
  return image;
}

IBitmap IGraphics::LoadImageStrip(const char* name, int32_t nFrames, bool framesAreHorizontal, int32_t targetScale) {
  IBitmap bitmap;
  // A null name or no frames gives the fully empty record, without even the name.
  if (!name || nFrames <= 0) return bitmap;
  std::string base, ext;
  SplitName(name, &base, &ext);
  const std::string type = TypeOf(ext);
  // With no target, the screen scale is rounded up and never goes below 1: 1.25 gives 2.
  if (targetScale <= 0) targetScale = std::max(1, static_cast<int32_t>(std::ceil(mScreenScale)));
  // The asked-for scale first, then the others from the largest down.
  std::vector<int32_t> order{targetScale};
  // For target 2 the order is 2, 4, 3, 1; a target above 4, such as 5, gives 5, 4, 3, 2, 1.
  for (int32_t scale = 4; scale >= 1; --scale)
    if (scale != targetScale) order.push_back(scale);
  for (int32_t scale : order) {
    char resourceName[256];
    std::snprintf(resourceName, sizeof resourceName, "%s@%dx%s", base.c_str(), static_cast<int>(scale), ext.c_str());
    const EmbeddedResource* resource = FindResource(mModule, resourceName, type.c_str());
    if (!resource) continue;
    std::shared_ptr<BitmapImage> image = FindOrDecode(resourceName, *resource);
    if (!image) continue;
    const int32_t pw = image->source->Width();
    const int32_t ph = image->source->Height();
    image->framePixelWidth = framesAreHorizontal ? pw / nFrames : pw;
    image->framePixelHeight = framesAreHorizontal ? ph : ph / nFrames;
    // A strip with more frames than pixels along its axis yields zero-sized frames, so that scale
    // is skipped and the next one tried.
    if (image->framePixelWidth <= 0 || image->framePixelHeight <= 0) continue;
    bitmap.image = image;
    // Logical sizes divide the found scale's pixels: a 300 px wide strip at 3x is 100 units, and
    // so is 301 px.
    bitmap.width = pw / scale;
    bitmap.height = ph / scale;
    bitmap.frames = nFrames;
    bitmap.framesAreHorizontal = framesAreHorizontal;
    bitmap.name = name;
    bitmap.frameWidth = image->framePixelWidth / scale;
    bitmap.frameHeight = image->framePixelHeight / scale;
    bitmap.resourceScale = scale;
    return bitmap;
  }
  // When no scale gives a usable image, only the name is set, and IsValid reports the record as
  // false.
  bitmap.name = name;
  return bitmap;
}

// The resource name is the whole file name in capitals and the type is its capitalised extension:
// "Font.ttf" looks up "FONT.TTF" of type "TTF".
bool IGraphics::RegisterEditorFont(const char* fontName, const char* fileName) {
  if (!fontName || !fileName) return false;
  std::string base, ext;
  SplitName(fileName, &base, &ext);
  std::string resourceName = fileName;
  for (char& c : resourceName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const EmbeddedResource* resource = FindResource(mModule, resourceName.c_str(), TypeOf(ext).c_str());
  // False when the resource is missing or the layer refuses the font.
  return resource && mLayer.LoadFont(fontName, resource->data, resource->size);
}

// ---- attaching ----

void IGraphics::AddBackground(const char* name) {
  // The background is one frame, inserted first so it draws under every control and is hit last,
  // since ControlAt searches from the end.
  IBitmap bitmap = LoadImageStrip(name, 1);
  auto control = std::make_unique<IBitmapControl>(0.0f, 0.0f, bitmap, -1);
  control->SetGraphics(this);
  mControls.insert(mControls.begin(), std::move(control));
  SetAllControlsDirty();
}

void IGraphics::AddCornerResizer(EResizerMode, bool layoutOnResize, const IColor& color, const IColor& mouseOverColor,
                                 const IColor& dragColor, float size) {
  if (mCornerResizer) return;
  mLayoutOnResize = layoutOnResize;
  mCornerResizer = std::make_unique<ICornerResizerControl>(GetBounds(), size, color, mouseOverColor, dragColor);
  mCornerResizer->SetGraphics(this);
  // OnRescale is called here at creation, as it is after every resize and screen scale change.
  mCornerResizer->OnRescale();
}

void IGraphics::AddValueBubble(const IText& text) {
  // A second call replaces the earlier bubble.
  mBubble = std::make_unique<IBubbleControl>(text, IColor{255, 255, 255, 255}, IColor{255, 0, 0, 0}, 5.0f);
  mBubble->SetGraphics(this);
}

IControl* IGraphics::AddControl(std::unique_ptr<IControl> control, int32_t tag, const char* group) {
  if (!control) return nullptr;
  control->SetTagAndGroup(tag, group);
  control->SetGraphics(this);
  mControls.push_back(std::move(control));
  // Only the new control's area is marked, not the whole editor.
  mControls.back()->SetDirty();
  return mControls.back().get();
}

void IGraphics::PopValueBubble(IControl* caller, float x, float y, const char* text, int32_t direction,
                               const IRECT& minContent) {
  // Nothing shows without a bubble or a caller; a null text shows as empty.
  if (!mBubble || !caller) return;
  // With touches, only a control held by exactly one touch or the mouse shows its value.
  if (mMultiTouch && mCaptured != caller) return;
  mBubble->Show(caller, x, y, text ? text : "", direction, minContent);
}

// ---- size ----

void IGraphics::Resize(int32_t width, int32_t height, float scale) {
  // The fields change first because NewCanvas sizes from them, and controls hear OnResize only
  // after the canvas and the resizer are in place.
  mWidth = width;
  mHeight = height;
  mDrawScale = scale;
  NewCanvas();
  if (mCornerResizer) mCornerResizer->OnRescale();
  for (auto& c : mControls) c->OnResize();
  SetAllControlsDirty();
}

void IGraphics::SetScreenScale(float scale) {
  // Zero, negative and NaN scales all fall back to 1, since the test is a plain greater-than.
  mScreenScale = scale > 0.0f ? scale : 1.0f;
  NewCanvas();
  if (mCornerResizer) mCornerResizer->OnRescale();
}

// ---- window ----

void IGraphics::OpenWindow(uintptr_t parent, float hostScale) {
  // Only the first call with a nonzero parent opens a window; later calls just set the screen
  // scale again.
  if (parent != 0 && !mWindow) mWindow = mLayer.OpenWindow(parent, mCanvas.get(), *mEvents, mFPS);
  // NaN or non-positive host scales count as none, and the display's scale is asked for only when
  // a window exists.
  float scale = hostScale > 0.0f ? hostScale : 0.0f;
  if (!(scale > 0.0f) && mWindow) scale = mWindow->DisplayScale();
  if (!(scale > 0.0f)) scale = 1.0f;
  SetScreenScale(scale);
}

// A gesture still open is ended first, so that the host is told and the pointer comes back.
void IGraphics::CloseWindow() {
  // The release is reported as a left-button one at the last known pointer position, since only
  // the left button can hold a control.
  IMouseMod left;
  left.L = true;
  ReleaseCaptured(mLastX, mLastY, left);
  mCursorHidden = false;
  mWindow.reset();
}

uintptr_t IGraphics::WindowHandle() const { return mWindow ? mWindow->Handle() : 0; }

// ---- drawing ----

void IGraphics::SetDirty(const IRECT& area) { mDirty = mDirty.Union(area); }

void IGraphics::SetAllControlsDirty() {
  // One unit past the bounds, so a last partial pixel row and column are covered; ToPixels then
  // clips the area to the canvas.
  mDirty = IRECT(0.0f, 0.0f, static_cast<float>(mWidth) + 1.0f, static_cast<float>(mHeight) + 1.0f);
}

// Rounded outward, then held inside the canvas: left and top are floored, right and bottom ceiled.
// At scale 2 the area 10.3 to 20.2 becomes pixels 20 to 41.
drawing::PixelRect IGraphics::ToPixels(const IRECT& r) const {
  const double t = TotalScale();
  const int32_t l = std::max(0, static_cast<int32_t>(std::floor(r.L * t)));
  const int32_t top = std::max(0, static_cast<int32_t>(std::floor(r.T * t)));
  const int32_t rr = std::min(mCanvas->Width(), static_cast<int32_t>(std::ceil(r.R * t)));
  const int32_t b = std::min(mCanvas->Height(), static_cast<int32_t>(std::ceil(r.B * t)));
  // A rectangle wholly outside the canvas gets zero width or height, never a negative one.
  return drawing::PixelRect{l, top, std::max(0, rr - l), std::max(0, b - top)};
}

drawing::PixelRect IGraphics::DrawDirty() {
  if (mDirty.Empty()) return {};
  const drawing::PixelRect area = ToPixels(mDirty);
  // Cleared before drawing, so an area a control marks while it draws is kept for the next frame.
  mDirty = IRECT();
  if (area.Empty()) return {};
  // What is drawn is the whole pixels of the area, so every control reaching into them draws.
  const double t = TotalScale();
  // At scale 2, pixels 20 to 41 give the logical area 10 to 20.5.
  const IRECT logical(static_cast<float>(area.x / t), static_cast<float>(area.y / t),
                      static_cast<float>((area.x + area.w) / t), static_cast<float>((area.y + area.h) / t));
  mCanvas->SetClip(area);
  // The clipped area is filled opaque black first, so nothing of the previous frame shows where no
  // control draws.
  mCanvas->Fill(IColor{255, 0, 0, 0});
  for (auto& c : mControls)
    if (c->GetRECT().Intersects(logical)) c->Draw(*this);
  if (mCornerResizer && mCornerResizer->GetRECT().Intersects(logical)) mCornerResizer->Draw(*this);
  if (mBubble && mBubble->IsShown()) mBubble->Draw(*this);
  return area;
}

void IGraphics::DrawAll() {
  SetAllControlsDirty();
  DrawDirty();
}

void IGraphics::OnTimer(double nowMs) {
  // Only the bubble takes time.
  if (mBubble) mBubble->OnTimer(nowMs);
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& r, int32_t frame) {
  // Frames count from 1; a frame outside 1 to frames, or an invalid record, draws nothing.
  if (!bitmap.IsValid() || frame < 1 || frame > bitmap.frames) return;
  BitmapImage& image = *bitmap.image;
  const double t = TotalScale();
  // Every scaled frame is dropped when the total scale changes or the frame count differs from the
  // cache, then rebuilt one by one as each is drawn.
  if (image.cachedScale != t || image.scaledFrames.size() != static_cast<size_t>(bitmap.frames)) {
    image.scaledFrames.assign(static_cast<size_t>(bitmap.frames), nullptr);
    image.cachedScale = t;
  }
  // The frame is scaled from the found resource scale to the total scale: a 100 px frame of the 2x
  // image at total scale 1.5 gives k 0.75 and 75 px, never below 1.
  const double k = t / bitmap.resourceScale;
  const int32_t w = std::max(1, static_cast<int32_t>(std::lround(image.framePixelWidth * k)));
  const int32_t h = std::max(1, static_cast<int32_t>(std::lround(image.framePixelHeight * k)));
  std::shared_ptr<drawing::Image>& scaled = image.scaledFrames[static_cast<size_t>(frame - 1)];
  if (!scaled) {
    // Frame n starts (n-1) frame widths in for horizontal strips, and (n-1) frame heights down
    // otherwise.
    const int32_t sx = bitmap.framesAreHorizontal ? (frame - 1) * image.framePixelWidth : 0;
    const int32_t sy = bitmap.framesAreHorizontal ? 0 : (frame - 1) * image.framePixelHeight;
    scaled = mLayer.ScaleImage(*image.source, sx, sy, image.framePixelWidth, image.framePixelHeight, w, h);
    // When the layer cannot scale, the slot stays null and is tried again on the next draw.
    if (!scaled) return;
  }
  // Centred on r's middle in pixels with rounding: middle x 50 at scale 1.5 with w 75 gives
  // floor(75 - 37.5 + 0.5) = 38.
  const int32_t x = static_cast<int32_t>(std::floor(r.MW() * t - w * 0.5 + 0.5));
  const int32_t y = static_cast<int32_t>(std::floor(r.MH() * t - h * 0.5 + 0.5));
  mCanvas->DrawImage(*scaled, x, y);
}

void IGraphics::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3) {
  const float xy[6] = {x1, y1, x2, y2, x3, y3};
  // The coordinates stay logical, and the total scale goes with them to the canvas.
  mCanvas->FillTriangle(xy, TotalScale(), color);
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& r, float radius) {
  mCanvas->FillRoundRect(r, radius, TotalScale(), color);
}

void IGraphics::DrawRoundRect(const IColor& color, const IRECT& r, float radius, float width) {
  mCanvas->StrokeRoundRect(r, radius, width, TotalScale(), color);
}

bool IGraphics::MeasureText(const IText& text, const char* str, float* width, float* height) {
  return mCanvas->MeasureText(text.font.Get(), text.size, str, width, height);
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& r) {
  mCanvas->DrawText(text.font.Get(), text.size, text.fgColor, str, r, TotalScale());
}

void IGraphics::HideMouseCursor(bool hide, float restoreX, float restoreY) {
  if (hide) {
    // The restore point is kept in logical units and turned into pixels only when the cursor comes
    // back, using the scale at that time.
    mCursorRestoreX = restoreX;
    mCursorRestoreY = restoreY;
    mCursorHidden = true;
    if (mWindow) mWindow->HideCursor(true);
  } else if (mCursorHidden) {
    mCursorHidden = false;
    if (mWindow) {
      const double t = TotalScale();
      mWindow->MoveCursorTo(static_cast<float>(mCursorRestoreX * t), static_cast<float>(mCursorRestoreY * t));
      mWindow->HideCursor(false);
    }
  }
}

void IGraphics::SetMouseCursor(drawing::CursorKind kind) {
  if (mWindow) mWindow->SetCursor(kind);
}

// ---- pointer ----

IControl* IGraphics::ControlAt(float x, float y) const {
  // Searches from the last attached control back, so the topmost hittable control whose rectangle
  // holds the point wins.
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
    if ((*it)->IsHittable() && (*it)->GetRECT().Contains(x, y)) return it->get();
  return nullptr;
}

void IGraphics::SetMouseOverControl(IControl* control) {
  // Only the control being left is told; the caller tells the new one.
  if (control == mMouseOverControl) return;
  if (mMouseOverControl) mMouseOverControl->OnMouseOut();
  mMouseOverControl = control;
}

IControl* IGraphics::PressTarget(float x, float y, const IMouseMod& mod) {
  // Every press records the position, and OnMouseMove takes its next delta from it.
  mLastX = x;
  mLastY = y;
  // The corner resizer is checked before any control, so it wins even over a control under it; a
  // right press on it goes nowhere.
  if (mCornerResizer && mCornerResizer->GetRECT().Contains(x, y)) return mod.L ? mCornerResizer.get() : nullptr;
  IControl* c = ControlAt(x, y);
  if (!c) return nullptr;
  // Parameter controls first offer the press to the host, and when the host takes it, no control
  // gets it.
  if (c->GetParamIdx() >= 0 && mDelegate.OfferPressToHost(c->GetParamIdx(), mod)) return nullptr;
  // The context menu of these controls is empty.
  return mod.L ? c : nullptr;
}

// A press while a control is held (another button during a drag) does nothing.
void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod) {
  if (mCaptured) return;
  if (IControl* c = PressTarget(x, y, mod)) {
    // The control is captured before it hears the press, so the whole gesture, release included,
    // goes to it.
    mCaptured = c;
    c->OnMouseDown(x, y, mod);
  }
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
  if (mCaptured) return;
  if (IControl* c = PressTarget(x, y, mod)) {
    mCaptured = c;
    c->OnMouseDblClick(x, y, mod);
  }
}

// Only the left button takes a control, so only its release lets go.
void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod) {
  // Only a release with the right button and not the left is ignored; any other release lets go.
  if (!mod.L && mod.R) return;
  ReleaseCaptured(x, y, mod);
}

void IGraphics::ReleaseCaptured(float x, float y, const IMouseMod& mod) {
  IControl* c = mCaptured;
  // Cleared before the control is told, so a second release, or CloseWindow after it, finds
  // nothing to let go.
  mCaptured = nullptr;
  if (!c) return;
  c->OnMouseUp(x, y, mod);
  // What the plug-in set while the hand held the control shows now.
  c->TakeHeldValue();
}

void IGraphics::OnMouseMove(float x, float y, const IMouseMod& mod) {
  // The delta is measured from the last press or move, whichever came last.
  const float dx = x - mLastX;
  const float dy = y - mLastY;
  mLastX = x;
  mLastY = y;
  if (mCaptured) {
    // While a control is held, it gets every move as a drag and no hover state changes.
    mCaptured->OnMouseDrag(x, y, dx, dy, mod);
    return;
  }
  if (mCornerResizer) {
    const bool over = mCornerResizer->GetRECT().Contains(x, y);
    if (over && !mCornerResizer->IsMouseOver()) mCornerResizer->OnMouseOver(x, y, mod);
    if (!over && mCornerResizer->IsMouseOver()) mCornerResizer->OnMouseOut();
    if (over) {
      // Over the handle no control is hovered, so the one under it is told it was left.
      SetMouseOverControl(nullptr);
      return;
    }
  }
  // With mouse-over off, only the resizer follows the pointer.
  if (!mMouseOver) return;
  IControl* c = ControlAt(x, y);
  if (c && c->GetParamIdx() < 0) c = nullptr;  // never the background
  SetMouseOverControl(c);
  if (c) c->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, int32_t delta) {
  if (mCaptured) return;
  // The wheel is ignored during a hold and goes to the topmost hittable control, with no offer to
  // the host.
  if (IControl* c = ControlAt(x, y)) c->OnMouseWheel(x, y, mod, delta);
}

void IGraphics::OnMouseOut() {
  // A held resizer keeps its hover when the pointer leaves the window, while the hovered control
  // is always let go.
  if (mCornerResizer && mCornerResizer->IsMouseOver() && mCaptured != mCornerResizer.get())
    mCornerResizer->OnMouseOut();
  SetMouseOverControl(nullptr);
}

// ---- text of a value ----

void ParamValueTextWithLabel(const IParam& p, std::string& text, bool useValueTexts) {
  const double v = p.Value();
  text.clear();
  if (p.displayFunction) {
    ParamText out;
    p.displayFunction(v, out);
    text = out.Get();
  } else {
    bool found = false;
    if (useValueTexts) {
      // Value texts match the value by exact equality, the first entry first; an empty matched
      // text falls back to the number.
      for (const IParam::ValueText& vt : p.valueTexts) {
        if (vt.value == v) {
          text = vt.text.Get();
          found = !vt.text.Empty();
          break;
        }
      }
    }
    if (!found) {
      char number[40];
      FormatParamNumber(p, v, number);
      text = number;
    }
  }
  if (useValueTexts) {
    // The label is left off when the value's whole part has a non-empty value text: with "Off" at
    // 0, the value 0 gives "Off" alone.
    const double whole = std::trunc(v);
    for (const IParam::ValueText& vt : p.valueTexts) {
      if (vt.value == whole) {
        if (!vt.text.Empty()) return;
        break;
      }
    }
  }
  // Otherwise a blank and the label follow, so 2.50 with label "dB" gives "2.50 dB".
  if (!p.label.Empty()) {
    text += ' ';
    text += p.label.Get();
  }
}
