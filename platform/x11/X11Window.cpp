#include "platform/x11/X11Window.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace drawing {

namespace {

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Catches the errors of one display for the length of a scope and hands every other display's
// errors to the handler that was there before, which is put back at the end.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : mDisplay(display) {
    XSync(mDisplay, False);
    mOuter = sCurrent;
    sCurrent = this;
    mPrevious = XSetErrorHandler(&Handle);
  }
  ~ErrorTrap() {
    XSync(mDisplay, False);
    XSetErrorHandler(mPrevious);
    sCurrent = mOuter;
  }
  // Waits for the server's answer to everything sent so far.
  bool Failed() {
    XSync(mDisplay, False);
    return mFailed;
  }

 private:
  static int Handle(Display* display, XErrorEvent* error) {
    for (ErrorTrap* t = sCurrent; t; t = t->mOuter) {
      if (t->mDisplay == display) {
        t->mFailed = true;
        return 0;
      }
    }
    return sCurrent && sCurrent->mPrevious ? sCurrent->mPrevious(display, error) : 0;
  }

  Display* mDisplay;
  ErrorTrap* mOuter = nullptr;
  XErrorHandler mPrevious = nullptr;
  bool mFailed = false;
  static inline thread_local ErrorTrap* sCurrent = nullptr;
};

IMouseMod ModOf(unsigned int state, unsigned int button) {
  IMouseMod mod;
  mod.L = button == Button1 || (state & Button1Mask);
  mod.R = button == Button3 || (state & Button3Mask);
  mod.S = (state & ShiftMask) != 0;
  mod.C = (state & ControlMask) != 0;
  mod.A = (state & Mod1Mask) != 0;
  return mod;
}

class X11Window final : public Window {
 public:
  static constexpr double kMinDisplayScale = 0.25;
  static constexpr double kMaxDisplayScale = 8.0;
  static constexpr Time kDoubleClickMs = 400;
  static constexpr int kDoubleClickSlop = 4;

  X11Window(Display* display, ::Window window, Canvas* canvas, WindowListener& listener, int32_t fps)
      : mDisplay(display),
        mWindow(window),
        mCanvas(canvas),
        mListener(listener),
        mFrameMs(1000.0 / (fps > 0 ? fps : 60)) {
    // The host may destroy its window at any moment, this very one included.
    ErrorTrap trap(mDisplay);
    mGC = XCreateGC(mDisplay, mWindow, 0, nullptr);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(mDisplay, mWindow, &attributes) || trap.Failed()) mGone = true;
    mVisual = attributes.visual ? attributes.visual : DefaultVisual(mDisplay, DefaultScreen(mDisplay));
    mDepth = attributes.depth ? attributes.depth : 24;
    mRoot = attributes.root;
    mPending = PixelRect{0, 0, canvas->Width(), canvas->Height()};
  }

  ~X11Window() override {
    {
      ErrorTrap trap(mDisplay);
      // The host may have destroyed its window, and ours with it, before it let us go: look for
      // that news alone, and let the trap take the error of a window that went meanwhile.
      XEvent e;
      while (!mGone && XCheckTypedWindowEvent(mDisplay, mWindow, DestroyNotify, &e)) mGone = true;
      if (!mGone) XDestroyWindow(mDisplay, mWindow);
      XFreeGC(mDisplay, mGC);
      if (mResizeCursor) XFreeCursor(mDisplay, mResizeCursor);
      if (mBlankCursor) XFreeCursor(mDisplay, mBlankCursor);
    }
    XCloseDisplay(mDisplay);
  }

  uintptr_t Handle() const override { return mWindow; }

  float DisplayScale() const override {
    const char* resources = XResourceManagerString(mDisplay);
    if (!resources) return 0.0f;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    if (!db) return 0.0f;
    char* type = nullptr;
    XrmValue value{};
    float scale = 0.0f;
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
      const double dpi = std::atof(value.addr);
      // A display may claim any resolution; beyond these the window is too small to use or too big
      // to make. The same range a host may give.
      if (dpi > 0.0) scale = static_cast<float>(std::clamp(dpi / 96.0, kMinDisplayScale, kMaxDisplayScale));
    }
    XrmDestroyDatabase(db);
    return scale;
  }

  void Resize(int32_t width, int32_t height, Canvas* canvas) override {
    mCanvas = canvas;
    if (mGone) return;
    ErrorTrap trap(mDisplay);
    XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
    mPending = PixelRect{0, 0, width, height};
    XFlush(mDisplay);
  }

  void SetCursor(CursorKind kind) override {
    mCursor = kind;
    ErrorTrap trap(mDisplay);
    if (!mHidden) ShowCursorKind();
  }

  void HideCursor(bool hide) override {
    mHidden = hide;
    if (mGone) return;
    ErrorTrap trap(mDisplay);
    if (hide) {
      if (!mBlankCursor) {
        static const char none[1] = {0};
        Pixmap p = XCreateBitmapFromData(mDisplay, mWindow, none, 1, 1);
        XColor black{};
        mBlankCursor = XCreatePixmapCursor(mDisplay, p, p, &black, &black, 0, 0);
        XFreePixmap(mDisplay, p);
      }
      XDefineCursor(mDisplay, mWindow, mBlankCursor);
    } else {
      ShowCursorKind();
    }
    XFlush(mDisplay);
  }

  void MoveCursorTo(float x, float y) override {
    const int px = static_cast<int>(x), py = static_cast<int>(y);
    ErrorTrap trap(mDisplay);
    if (!mGone) XWarpPointer(mDisplay, None, mWindow, 0, 0, 0, 0, px, py);
    // The window went (the host's with it, perhaps unread yet): where it was at the last event.
    if ((mGone || trap.Failed()) && mRoot)
      XWarpPointer(mDisplay, None, mRoot, 0, 0, 0, 0, px + mRootOffsetX, py + mRootOffsetY);
    XFlush(mDisplay);
  }

  int FileDescriptor() const override { return ConnectionNumber(mDisplay); }

  // Rounded up, so that a wait of that long finds the frame due.
  int32_t MsUntilNextFrame() const override {
    const double at = FrameDueAt();
    if (at < 0.0) return -1;
    const double wait = at - NowMs();
    return wait > 0.0 ? static_cast<int32_t>(wait) + 1 : 0;
  }

  // The host may destroy its window (and ours) at any moment, so that a request on ours fails before
  // the news arrives; every request runs under the trap, and a failure asks whether the window is gone.
  bool Pump() override {
    if (mGone) return false;
    // Idle: nothing read and no frame due costs no request, so no round trip to the server.
    if (XEventsQueued(mDisplay, QueuedAfterReading) == 0 && !FrameDue(NowMs())) return true;
    ErrorTrap trap(mDisplay);
    PumpTrapped();
    if (!mGone && trap.Failed()) CheckGone();
    return !mGone;
  }

 private:
  void CheckGone() {
    ErrorTrap trap(mDisplay);
    XWindowAttributes a;
    if (!XGetWindowAttributes(mDisplay, mWindow, &a) || trap.Failed()) mGone = true;
  }

  void PumpTrapped() {
    while (!mGone && XPending(mDisplay)) {
      XEvent e;
      XNextEvent(mDisplay, &e);
      Handle(e);
    }
    if (mGone) return;
    const double now = NowMs();
    if (FrameDue(now)) {
      const PixelRect drawn = mListener.OnWindowFrame(now);
      Show(Union(mPending, drawn));
      mPending = PixelRect{};
      mNextFrame = now + mFrameMs;
    }
  }

  // -1 while nothing waits: an exposed area or what the listener wants, no sooner than the frame rate allows.
  double FrameDueAt() const {
    const double wanted = mPending.Empty() ? mListener.WindowFrameWantedAt() : 0.0;
    return wanted < 0.0 ? -1.0 : std::max(wanted, mNextFrame);
  }
  bool FrameDue(double now) const {
    const double at = FrameDueAt();
    return at >= 0.0 && now >= at;
  }

  static PixelRect Union(const PixelRect& a, const PixelRect& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    const int32_t x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return PixelRect{x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
  }

  void ShowCursorKind() {
    if (mGone) return;
    if (mCursor == CursorKind::kArrow) {
      XUndefineCursor(mDisplay, mWindow);
    } else {
      if (!mResizeCursor) {
        // The themed names first; the core cursor font is always there.
        for (const char* name : {"nwse-resize", "bottom_right_corner", "size_fdiag"}) {
          mResizeCursor = XcursorLibraryLoadCursor(mDisplay, name);
          if (mResizeCursor) break;
        }
        if (!mResizeCursor) mResizeCursor = XCreateFontCursor(mDisplay, XC_bottom_right_corner);
      }
      XDefineCursor(mDisplay, mWindow, mResizeCursor);
    }
    XFlush(mDisplay);
  }

  // Copies the area of the canvas into the window.
  void Show(PixelRect a) {
    const int32_t w = mCanvas->Width(), h = mCanvas->Height();
    a.w = std::min(a.x + a.w, w) - a.x;
    a.h = std::min(a.y + a.h, h) - a.y;
    if (a.Empty() || mGone) return;
    XImage* image = XCreateImage(mDisplay, mVisual, static_cast<unsigned>(mDepth), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint32_t*>(mCanvas->Pixels())),
                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 32, mCanvas->Stride() * 4);
    if (!image) return;
    XPutImage(mDisplay, mWindow, mGC, image, a.x, a.y, a.x, a.y, static_cast<unsigned>(a.w),
              static_cast<unsigned>(a.h));
    image->data = nullptr;  // the canvas's
    XDestroyImage(image);
    XFlush(mDisplay);
  }

  void NoteRootOffset(int x, int y) {
    mRootOffsetX = x;
    mRootOffsetY = y;
  }

  void Handle(const XEvent& e) {
    switch (e.type) {
      case Expose:
        mPending = Union(mPending, PixelRect{e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height});
        break;
      case DestroyNotify:
        if (e.xdestroywindow.window == mWindow) mGone = true;
        break;
      case ButtonPress: {
        const XButtonEvent& b = e.xbutton;
        NoteRootOffset(b.x_root - b.x, b.y_root - b.y);
        if (b.button == Button4 || b.button == Button5) {
          mListener.OnWindowWheel(b.x, b.y, ModOf(b.state, 0), b.button == Button4 ? 120 : -120);
          break;
        }
        if (b.button != Button1 && b.button != Button3) break;
        // Server timestamps: the gap between two presses as the server saw them.
        const bool dbl = b.button == Button1 && mLastPressValid && b.time - mLastPressTime <= kDoubleClickMs &&
                         std::abs(b.x - mLastPressX) <= kDoubleClickSlop &&
                         std::abs(b.y - mLastPressY) <= kDoubleClickSlop;
        mLastPressValid = b.button == Button1 && !dbl;
        mLastPressTime = b.time;
        mLastPressX = b.x;
        mLastPressY = b.y;
        mListener.OnWindowMouseDown(b.x, b.y, ModOf(b.state, b.button), dbl);
        break;
      }
      case ButtonRelease: {
        const XButtonEvent& b = e.xbutton;
        NoteRootOffset(b.x_root - b.x, b.y_root - b.y);
        // The released button alone, so that letting go of another one ends no drag.
        if (b.button == Button1 || b.button == Button3)
          mListener.OnWindowMouseUp(b.x, b.y, ModOf(b.state & ~(Button1Mask | Button3Mask), b.button));
        break;
      }
      case MotionNotify:
        NoteRootOffset(e.xmotion.x_root - e.xmotion.x, e.xmotion.y_root - e.xmotion.y);
        mListener.OnWindowMouseMove(e.xmotion.x, e.xmotion.y, ModOf(e.xmotion.state, 0));
        break;
      case LeaveNotify:
        // Ungrab: a drag was let go outside the window, which may have shrunk away from the pointer.
        if (e.xcrossing.mode == NotifyNormal || e.xcrossing.mode == NotifyUngrab) mListener.OnWindowMouseLeave();
        break;
      default: break;
    }
  }

  Display* mDisplay;
  ::Window mWindow;
  Canvas* mCanvas;
  WindowListener& mListener;
  double mFrameMs;
  double mNextFrame = 0.0;
  GC mGC;
  Visual* mVisual = nullptr;
  int mDepth = 24;
  PixelRect mPending;
  bool mGone = false;
  CursorKind mCursor = CursorKind::kArrow;
  bool mHidden = false;
  Cursor mResizeCursor = 0;
  Cursor mBlankCursor = 0;
  bool mLastPressValid = false;
  Time mLastPressTime = 0;
  int mLastPressX = 0;
  int mLastPressY = 0;
  ::Window mRoot = 0;
  int mRootOffsetX = 0;  // the window's place on the root, as the last pointer event gave it
  int mRootOffsetY = 0;
};

}  // namespace

std::unique_ptr<Window> OpenX11Window(uintptr_t parent, Canvas* canvas, WindowListener& listener, int32_t fps) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  ::Window window = 0;
  {
    ErrorTrap trap(display);
    XWindowAttributes parentAttributes;
    const bool parentExists = XGetWindowAttributes(display, parent, &parentAttributes) != 0 && !trap.Failed();
    if (parentExists) {
      XSetWindowAttributes a{};
      a.background_pixel = BlackPixel(display, DefaultScreen(display));
      a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                     StructureNotifyMask;
      window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(canvas->Width()),
                             static_cast<unsigned>(canvas->Height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel | CWEventMask, &a);
      XMapWindow(display, window);
      if (trap.Failed()) window = 0;
    }
  }
  XWindowAttributes mine{};
  bool usable = false;
  if (window) {
    ErrorTrap trap(display);
    usable = XGetWindowAttributes(display, window, &mine) && !trap.Failed() && (mine.depth == 24 || mine.depth == 32);
  }
  if (!usable) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<X11Window>(display, window, canvas, listener, fps);
}

}  // namespace drawing
