// The editor in a real X server, driven with real input through XTest: drags, clicks, the corner
// handle, the pointer, and the window's pixels against the offscreen picture of the same state.
// gtest and the editor's headers before Xlib, whose macros (None, Bool) would break them.
#include "tests/editor/EditorFixture.h"
#include "tests/editor/PictureCompare.h"
#include "tests/editor/XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/resource.h>
#include <chrono>

namespace editor_test {
namespace {

XvfbServer gServer;

class X11Editor : public EditorFixture {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(gServer.Start(&error)) << error;
  }
  static void TearDownTestSuite() { gServer.Stop(); }

  void SetUp() override {
    EditorFixture::SetUp();
    display = XOpenDisplay(gServer.Name().c_str());
    ASSERT_NE(display, nullptr);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    parent = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1004, 285, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect, &a);
    XMapWindow(display, parent);
    XSync(display, False);
  }
  void TearDown() override {
    EditorFixture::TearDown();
    if (display) {
      XDestroyWindow(display, parent);
      XCloseDisplay(display);
    }
  }

  // One round of the editor's thread: wait briefly on its connection, then handle and draw.
  void Pump() {
    drawing::Window* w = plugin->GetUI() ? plugin->GetUI()->GetWindow() : nullptr;
    if (!w) return;
    pollfd fd{w->FileDescriptor(), POLLIN, 0};
    const int32_t frame = w->MsUntilNextFrame();
    poll(&fd, 1, frame >= 0 && frame < 5 ? frame : 5);
    w->Pump();
    XSync(display, False);
  }
  bool Until(const std::function<bool()>& done) {
    return WaitFor(done, [this] { Pump(); });
  }
  // Waits until the editor has nothing left to draw.
  void Settle() {
    Until([this] {
      drawing::Window* w = plugin->GetUI()->GetWindow();
      return w->MsUntilNextFrame() < 0;
    });
  }
  Window Child() {
    Window root = 0, up = 0, *children = nullptr;
    unsigned int n = 0;
    XQueryTree(display, parent, &root, &up, &children, &n);
    const Window child = n > 0 ? children[0] : 0;
    if (children) XFree(children);
    return child;
  }
  void OpenInWindow() {
    ASSERT_NE(plugin->OpenEditor(parent), 0u);
    ASSERT_TRUE(Until([this] {
      XWindowAttributes wa{};
      const Window c = Child();
      return c && XGetWindowAttributes(display, c, &wa) && wa.map_state == IsViewable;
    }));
    Settle();
  }
  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display, 0, x, y, CurrentTime);
    XSync(display, False);
    Pump();
  }
  void Button(bool down, unsigned int button = 1) {
    XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
    XSync(display, False);
    Pump();
  }
  // The window's pixels against another instance in the same state drawn offscreen; the number of
  // pixels that differ.
  int DifferingPixels() {
    const Window child = Child();
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(display, child, &wa)) return -1;
    XImage* shown = XGetImage(display, child, 0, 0, static_cast<unsigned>(wa.width), static_cast<unsigned>(wa.height),
                              AllPlanes, ZPixmap);
    if (!shown) return -1;
    if (shown->bits_per_pixel != 32) {
      XDestroyImage(shown);
      return -1;
    }
    TARNIVO other{InstanceInfo{}};
    for (int32_t i = 0; i < kNumParams; ++i) other.GetParam(i)->SetValue(plugin->GetParam(i)->Value());
    other.OpenEditor(0);
    other.ApplyEditorSize(1004, 285, plugin->GetUI()->GetDrawScale(), true);
    IGraphics& offscreen = *other.GetUI();
    offscreen.DrawAll();
    EXPECT_EQ(offscreen.GetCanvas().Width(), wa.width);
    EXPECT_EQ(offscreen.GetCanvas().Height(), wa.height);
    std::vector<uint32_t> window(static_cast<size_t>(wa.width) * wa.height);
    for (int y = 0; y < wa.height; ++y)
      for (int x = 0; x < wa.width; ++x)
        window[static_cast<size_t>(y) * wa.width + x] = 0xFF000000u | XGetPixel(shown, x, y);
    XDestroyImage(shown);
    const Comparison c = ComparePixels(window.data(), wa.width, offscreen.GetCanvas().Pixels(),
                                       offscreen.GetCanvas().Stride(), wa.width, wa.height, nullptr);
    other.CloseEditor();
    return c.differing;
  }
  bool CursorHidden() {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) return false;
    bool blank = true;
    for (int i = 0; i < image->width * image->height; ++i) blank = blank && (image->pixels[i] >> 24) == 0;
    XFree(image);
    return blank;
  }
  unsigned long CursorSerial() {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    const unsigned long serial = image ? image->cursor_serial : 0;
    if (image) XFree(image);
    return serial;
  }
  void PointerAt(int* x, int* y) {
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, x, y, &wx, &wy, &mask);
  }

  Display* display = nullptr;
  Window parent = 0;
};

TEST_F(X11Editor, KnobDragHidesThePointerAndPutsItBackAndTheHostHearsTheGesture) {
  OpenInWindow();
  MoveTo(245, 71);  // the Low gain knob's centre
  Button(true);
  ASSERT_TRUE(Until([this] { return !host.Gestures().empty(); }));
  EXPECT_TRUE(CursorHidden());
  for (int y = 61; y >= 11; y -= 10) MoveTo(245, y);
  ASSERT_TRUE(Until([this] { return std::abs(Normalized(kParamLowGain) - 0.75) < 1e-9; }));
  EXPECT_TRUE(CursorHidden());
  Button(false);
  ASSERT_TRUE(Until([this] { return host.Gestures().size() == 2; }));
  EXPECT_EQ(host.Gestures(), (std::vector<std::string>{"begin 1", "end 1"}));
  int x = 0, y = 0;
  PointerAt(&x, &y);
  EXPECT_EQ(x, 245);
  EXPECT_EQ(y, 71);
  EXPECT_FALSE(CursorHidden());
}

TEST_F(X11Editor, LampClickSwitchesThePowerAndDoubleClicksComeFromTheServer) {
  OpenInWindow();
  MoveTo(503, 144);
  Button(true);
  Button(false);
  ASSERT_TRUE(Until([this] { return Value(kParamBypass) == 0.0; }));
  // The second press within the double-click time counts as one more press on a switch.
  Button(true);
  Button(false);
  ASSERT_TRUE(Until([this] { return Value(kParamBypass) == 1.0; }));
}

TEST_F(X11Editor, CornerDragScalesTheWindowAndTheHandleShowsTheResizePointer) {
  OpenInWindow();
  MoveTo(900, 200);
  const unsigned long arrow = CursorSerial();
  MoveTo(994, 275);
  ASSERT_TRUE(Until([this] { return plugin->GetUI()->GetCornerResizer()->IsMouseOver(); }));
  ASSERT_TRUE(Until([&] { return CursorSerial() != arrow; }));
  Button(true);
  MoveTo(1200, 340);
  MoveTo(1491, 413);
  ASSERT_TRUE(Until([this] { return plugin->GetUI()->GetDrawScale() == 1.5f; }));
  Button(false);
  ASSERT_TRUE(Until([this] {
    XWindowAttributes wa{};
    return XGetWindowAttributes(display, Child(), &wa) && wa.width == 1506 && wa.height == 427;
  }));
  EXPECT_EQ(host.events.back(), "size 1506x427");
}

TEST_F(X11Editor, WindowPixelsEqualTheOffscreenPicture) {
  OpenInWindow();
  MoveTo(245, 71);
  Button(true);
  for (int y = 61; y >= 31; y -= 10) MoveTo(245, y);
  Button(false);
  MoveTo(5, 5);
  IGraphics& g = *plugin->GetUI();
  ASSERT_TRUE(Until([&] { return !g.GetBubbleControl()->IsShown(); }));
  Settle();
  EXPECT_EQ(DifferingPixels(), 0);
}

TEST_F(X11Editor, ARightPressDuringADragEndsNothing) {
  OpenInWindow();
  MoveTo(245, 71);
  Button(true);
  MoveTo(245, 61);
  Button(true, 3);
  MoveTo(250, 51);
  Button(false, 3);
  MoveTo(250, 41);
  ASSERT_TRUE(Until([this] { return std::abs(Normalized(kParamLowGain) - 0.625) < 1e-9; }))
      << "the drag goes on after the right button's press and release";
  EXPECT_TRUE(CursorHidden());
  Button(false);
  ASSERT_TRUE(Until([this] { return host.Gestures().size() >= 2; }));
  EXPECT_EQ(host.Gestures(), (std::vector<std::string>{"begin 1", "end 1"}));
  int x = 0, y = 0;
  PointerAt(&x, &y);
  EXPECT_EQ(x, 245);
  EXPECT_EQ(y, 71);

  // The corner handle goes on scaling the same way.
  MoveTo(994, 275);
  Button(true);
  MoveTo(1100, 320);
  Button(true, 3);
  Button(false, 3);
  MoveTo(1491, 413);
  ASSERT_TRUE(Until([this] { return plugin->GetUI()->GetDrawScale() == 1.5f; }));
  Button(false);
}

TEST_F(X11Editor, ClosingDuringADragEndsTheGestureAndPutsThePointerBack) {
  OpenInWindow();
  MoveTo(245, 71);
  Button(true);
  for (int y = 61; y >= 31; y -= 10) MoveTo(245, y);
  ASSERT_TRUE(Until([this] { return Normalized(kParamLowGain) > 0.6; }));
  plugin->CloseEditor();
  XSync(display, False);
  EXPECT_EQ(host.Gestures(), (std::vector<std::string>{"begin 1", "end 1"}));
  int x = 0, y = 0;
  PointerAt(&x, &y);
  EXPECT_EQ(x, 245);
  EXPECT_EQ(y, 71);
  Button(false);
}

TEST_F(X11Editor, TheCornerHandleRestsAfterAResizeLetGoOutsideTheWindow) {
  OpenInWindow();
  MoveTo(994, 275);
  ASSERT_TRUE(Until([this] { return plugin->GetUI()->GetCornerResizer()->IsMouseOver(); }));
  Button(true);
  // Scale 200 / 275: the window becomes 730 pixels wide, so that the pointer at x 730 is just outside
  // it, while in logical units (1003.75, 275) it is still within the handle's rectangle.
  MoveTo(730, 200);
  ASSERT_TRUE(Until([this] { return plugin->GetUI()->PixelWidth() == 730; }));
  Button(false);
  Settle();
  EXPECT_FALSE(plugin->GetUI()->GetCornerResizer()->IsMouseOver());
  EXPECT_EQ(DifferingPixels(), 0) << "the handle is drawn at rest";
}

TEST_F(X11Editor, WindowsRemovedFromAboveTheEditorShowTheCanvasEverywhere) {
  OpenInWindow();
  // Two windows over separate parts, gone at once: two exposed areas in one round.
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = WhitePixel(display, DefaultScreen(display));
  const Window left = XCreateWindow(display, DefaultRootWindow(display), 40, 30, 200, 120, 0, CopyFromParent,
                                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  const Window right = XCreateWindow(display, DefaultRootWindow(display), 600, 150, 300, 90, 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(display, left);
  XMapRaised(display, right);
  XSync(display, False);
  Settle();
  XDestroyWindow(display, left);
  XDestroyWindow(display, right);
  XSync(display, False);
  for (int i = 0; i < 20; ++i) Pump();
  Settle();
  EXPECT_EQ(DifferingPixels(), 0);
}

// Left alone, the editor sends nothing to the server: no round trip, so its thread never waits on
// an answer. Counted in the thread's voluntary switches (each wait for a reply is one).
TEST_F(X11Editor, AnIdleEditorAsksNothingOfTheServer) {
  OpenInWindow();
  drawing::Window* w = plugin->GetUI()->GetWindow();
  rusage before{}, after{};
  getrusage(RUSAGE_THREAD, &before);
  for (int i = 0; i < 200; ++i) w->Pump();
  getrusage(RUSAGE_THREAD, &after);
  EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 20) << "voluntary switches in 200 idle rounds";
  EXPECT_LT(w->MsUntilNextFrame(), 0);
}

// The display's resolution (Xft.dpi in its resources) gives the screen scale when the host gives
// none, held to the range a host may give.
struct Resolution {
  const char* dpi;
  float scale;
  int32_t pixelWidth;
};
void PrintTo(const Resolution& r, std::ostream* os) {
  *os << "Xft.dpi " << r.dpi << ": scale " << r.scale << ", " << r.pixelWidth << " px wide";
}

class DisplayResolutions : public X11Editor, public ::testing::WithParamInterface<Resolution> {
 protected:
  void TearDown() override {
    X11Editor::TearDown();
    Display* d = XOpenDisplay(gServer.Name().c_str());
    XDeleteProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER);
    XCloseDisplay(d);
  }
};

TEST_P(DisplayResolutions, GiveTheScreenScale) {
  const std::string resources = std::string("Xft.dpi:\t") + GetParam().dpi + "\n";
  XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.c_str()), static_cast<int>(resources.size()));
  XSync(display, False);
  ASSERT_NE(plugin->OpenEditor(parent), 0u);
  EXPECT_EQ(plugin->GetUI()->GetScreenScale(), GetParam().scale);
  EXPECT_EQ(plugin->GetUI()->PixelWidth(), GetParam().pixelWidth);
  EXPECT_EQ(host.events.back(),
            "size " + std::to_string(GetParam().pixelWidth) + "x" + std::to_string(plugin->GetUI()->PixelHeight()));
}

INSTANTIATE_TEST_SUITE_P(Dpi, DisplayResolutions,
                         ::testing::Values(Resolution{"192", 2.0f, 2008}, Resolution{"144", 1.5f, 1506},
                                           Resolution{"1", 0.25f, 251}, Resolution{"9600", 8.0f, 8032}),
                         [](const ::testing::TestParamInfo<Resolution>& info) {
                           return std::string("Dpi") + info.param.dpi;
                         });

TEST_F(X11Editor, TheHostDestroyingItsWindowFirstLeavesAWorkingProcess) {
  OpenInWindow();
  XDestroyWindow(display, parent);
  XSync(display, False);
  parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1004, 285, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  plugin->CloseEditor();  // must neither fail on the window that is gone nor stop the process
  EXPECT_EQ(plugin->GetUI(), nullptr);
  OpenInWindow();
}

TEST_F(X11Editor, AParentThatIsNoWindowOpensNothing) {
  EXPECT_EQ(plugin->OpenEditor(0x7ffffff0u), 0u);
  ASSERT_NE(plugin->GetUI(), nullptr);  // offscreen
  EXPECT_EQ(plugin->GetUI()->GetWindow(), nullptr);
}

// Held still, a drag is as quiet as idle: no frame wanted and no round trip to the server. The loop
// is a host's (the frame's wait, at most its 20 ms idle), so that a frame every 16 ms would show.
TEST_F(X11Editor, ADragHeldStillAsksNothingOfTheServer) {
  OpenInWindow();
  MoveTo(245, 71);
  Button(true);
  MoveTo(245, 61);
  ASSERT_TRUE(Until([this] { return Normalized(kParamLowGain) > 0.52; }));
  for (int i = 0; i < 10; ++i) Pump();
  drawing::Window* w = plugin->GetUI()->GetWindow();
  rusage before{}, after{};
  getrusage(RUSAGE_THREAD, &before);
  int rounds = 0;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
       std::chrono::steady_clock::now() < end; ++rounds) {
    const int32_t frame = w->MsUntilNextFrame();
    pollfd fd{w->FileDescriptor(), POLLIN, 0};
    poll(&fd, 1, frame >= 0 && frame < 20 ? frame : 20);
    w->Pump();
  }
  getrusage(RUSAGE_THREAD, &after);
  EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw - rounds, 5) << "waits for the server in " << rounds << " rounds";
  EXPECT_LT(w->MsUntilNextFrame(), 0);
  Button(false);
  EXPECT_EQ(host.Gestures(), (std::vector<std::string>{"begin 1", "end 1"}));
}

// While the bubble waits to hide, the loop sleeps until its frame: a wait rounded down to nothing
// would spin the last millisecond before each frame.
TEST_F(X11Editor, WhileTheBubbleWaitsToHideTheLoopSleeps) {
  OpenInWindow();
  MoveTo(245, 71);
  Button(true);
  MoveTo(245, 61);
  ASSERT_TRUE(Until([this] { return Normalized(kParamLowGain) > 0.52; }));
  Button(false);
  IGraphics& g = *plugin->GetUI();
  ASSERT_TRUE(g.GetBubbleControl()->IsShown());
  drawing::Window* w = g.GetWindow();
  int rounds = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g.GetBubbleControl()->IsShown() && std::chrono::steady_clock::now() < end) {
    const int32_t frame = w->MsUntilNextFrame();
    ASSERT_GE(frame, 0) << "a frame is wanted while the bubble shows";
    pollfd fd{w->FileDescriptor(), POLLIN, 0};
    poll(&fd, 1, frame);
    w->Pump();
    ++rounds;
  }
  EXPECT_FALSE(g.GetBubbleControl()->IsShown());
  EXPECT_LT(rounds, 100) << "rounds of the loop until the bubble hid";
}

// The wheel as the server reports it: button 4 turns a stepped knob one step up, button 5 one down.
TEST_F(X11Editor, WheelButtonsTurnASteppedKnobAStepANotch) {
  SetValue(kParamLowFrequency, 1.0);
  OpenInWindow();
  const IRECT r = ControlOf(kParamLowFrequency).GetRECT();
  MoveTo(static_cast<int>(r.MW()), static_cast<int>(r.MH()));
  Button(true, 4);
  Button(false, 4);
  ASSERT_TRUE(Until([this] { return Value(kParamLowFrequency) == 2.0; })) << Value(kParamLowFrequency);
  Button(true, 5);
  Button(false, 5);
  Button(true, 5);
  Button(false, 5);
  ASSERT_TRUE(Until([this] { return Value(kParamLowFrequency) == 0.0; })) << Value(kParamLowFrequency);
}

// A double click is two presses: the third quick one is a press again, on a knob a drag with its
// gesture, on the corner handle a resize rather than the return to the first size.
TEST_F(X11Editor, AThirdQuickPressIsAPressAgain) {
  OpenInWindow();
  MoveTo(245, 71);
  for (int i = 0; i < 2; ++i) {
    Button(true);
    Button(false);
  }
  host.events.clear();
  Button(true);
  for (int y = 61; y >= 31; y -= 10) MoveTo(245, y);
  ASSERT_TRUE(Until([this] { return Normalized(kParamLowGain) > 0.6; })) << Normalized(kParamLowGain);
  Button(false);
  ASSERT_TRUE(Until([this] { return host.Gestures().size() >= 2; }));
  EXPECT_EQ(host.Gestures(), (std::vector<std::string>{"begin 1", "end 1"}));

  MoveTo(994, 275);
  for (int i = 0; i < 2; ++i) {
    Button(true);
    Button(false);
  }
  Button(true);
  MoveTo(1200, 340);
  MoveTo(1491, 413);
  ASSERT_TRUE(Until([this] { return plugin->GetUI()->GetDrawScale() == 1.5f; })) << plugin->GetUI()->GetDrawScale();
  Button(false);
}

}  // namespace
}  // namespace editor_test
