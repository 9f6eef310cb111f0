#include "host/EditorView.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace tarnivo::host {

namespace {
Display* D(void* display) { return static_cast<Display*>(display); }

// Catches the errors of the view's display for the length of a scope (the window may be destroyed
// from outside at any moment), and hands every other display's to the handler that was there.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : mDisplay(display) {
    XSync(mDisplay, False);
    sFailed = false;
    sTrapped = mDisplay;
    mOuter = XSetErrorHandler(&Handle);
    sOuter = mOuter;
  }
  ~ErrorTrap() {
    XSync(mDisplay, False);
    XSetErrorHandler(mOuter);
    sTrapped = nullptr;
  }
  bool Failed() {
    XSync(mDisplay, False);
    return sFailed;
  }

 private:
  static int Handle(Display* display, XErrorEvent* error) {
    if (display == sTrapped) {
      sFailed = true;
      return 0;
    }
    return sOuter ? sOuter(display, error) : 0;
  }
  Display* mDisplay;
  XErrorHandler mOuter = nullptr;
  static inline Display* sTrapped = nullptr;
  static inline XErrorHandler sOuter = nullptr;
  static inline bool sFailed = false;
};

// Minimum and maximum the size itself, so that a window manager neither stretches the window round
// the panel nor clips the panel.
void HoldToSize(Display* display, Window window, int32_t width, int32_t height) {
  XSizeHints hints{};
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = width > 0 ? width : 1;
  hints.min_height = hints.max_height = height > 0 ? height : 1;
  XSetWMNormalHints(display, window, &hints);
}

std::function<void()> gDisplayLost;
[[noreturn]] int DisplayLost(Display*) {
  if (gDisplayLost) gDisplayLost();
  _exit(1);
}
}  // namespace

void EditorView::OnDisplayLost(std::function<void()> last) {
  gDisplayLost = std::move(last);
  XSetIOErrorHandler(&DisplayLost);
}

std::unique_ptr<EditorView> EditorView::Open(HostController& controller, int32_t width, int32_t height,
                                             std::string* error) {
  // Without DISPLAY there is nothing to try (and a failed XOpenDisplay keeps what it allocated).
  const char* name = std::getenv("DISPLAY");
  Display* display = name && name[0] ? XOpenDisplay(nullptr) : nullptr;
  if (!display) {
    *error = (name && name[0] ? "the X display '" + std::string(name) + "' (DISPLAY) could not be opened"
                              : std::string("no X display: DISPLAY is not set")) +
             "; use --snapshot OUT.png to draw the editor without one";
    return nullptr;
  }
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(
      display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width > 0 ? width : 1),
      static_cast<unsigned>(height > 0 ? height : 1), 0, BlackPixel(display, screen), BlackPixel(display, screen));
  XStoreName(display, window, "TARNIVO");
  HoldToSize(display, window, width, height);
  XClassHint hint{const_cast<char*>("tarnivo-host"), const_cast<char*>("TARNIVO")};
  XSetClassHint(display, window, &hint);
  Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteAtom, 1);
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  XFlush(display);
  return std::unique_ptr<EditorView>(new EditorView(controller, display, window, deleteAtom));
}

EditorView::EditorView(HostController& controller, void* display, unsigned long window, unsigned long deleteAtom)
    : mController(controller), mDisplay(display), mWindow(window), mDeleteAtom(deleteAtom) {}

int EditorView::Depth() const { return DefaultDepth(D(mDisplay), DefaultScreen(D(mDisplay))); }

EditorView::~EditorView() {
  Display* display = D(mDisplay);
  // The window may be gone already (closed from outside) with the news still unread: look for it,
  // and let a trap take the error of a window that went meanwhile.
  XSync(display, False);
  XEvent e;
  while (!mClosed && XCheckTypedWindowEvent(display, mWindow, DestroyNotify, &e)) mClosed = true;
  {
    ErrorTrap trap(display);
    if (!mClosed) XDestroyWindow(display, mWindow);
  }
  XCloseDisplay(display);
}

int EditorView::FileDescriptor() const { return ConnectionNumber(D(mDisplay)); }

bool EditorView::Pump() {
  while (!mClosed && XPending(D(mDisplay))) {
    XEvent e;
    XNextEvent(D(mDisplay), &e);
    if (e.type == ClientMessage && static_cast<unsigned long>(e.xclient.data.l[0]) == mDeleteAtom) return false;
    if (e.type == DestroyNotify && e.xdestroywindow.window == mWindow) mClosed = true;
  }
  return !mClosed;
}

bool EditorView::Gone() {
  if (!mClosed) {
    ErrorTrap trap(D(mDisplay));
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(D(mDisplay), mWindow, &attributes) || trap.Failed()) mClosed = true;
  }
  return mClosed;
}

AAX_Result EditorView::SetViewSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return AAX_ERROR_INVALID_ARGUMENT;
  if (!mClosed) {
    ErrorTrap trap(D(mDisplay));
    HoldToSize(D(mDisplay), mWindow, width, height);
    XResizeWindow(D(mDisplay), mWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (trap.Failed()) mClosed = true;  // destroyed from outside, the news not yet read
  }
  return AAX_SUCCESS;
}

AAX_Result EditorView::HandleParameterMouseDown(const char*, uint32_t, bool* taken) {
  if (!taken) return AAX_ERROR_NULL_ARGUMENT;
  *taken = false;  // this host has no menus of its own on a control
  return AAX_SUCCESS;
}

AAX_Result EditorView::BeginParameterEdit(const char* parameterId) {
  mController.BeginEdit(parameterId);
  return AAX_SUCCESS;
}

AAX_Result EditorView::EndParameterEdit(const char* parameterId) {
  mController.EndEdit(parameterId);
  return AAX_SUCCESS;
}

}  // namespace tarnivo::host
