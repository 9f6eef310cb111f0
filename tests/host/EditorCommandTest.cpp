// tarnivo-host editor as a script uses it: a snapshot without a display, the refusal without either,
// and in a window the lines for a knob drag, then SIGTERM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/editor/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace editor_test {
namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;  // standard output and error together, or error alone when output is elsewhere
  std::string text;

  // Reads what has come; false at the end of the output.
  bool Read(int timeoutMs) {
    pollfd fd{out, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(out, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<size_t>(n));
    return true;
  }
  // The exit code; -1 for a child that ended otherwise, or that was still there after the time
  // (it is then killed).
  int Wait(double seconds = 30.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        text += "[still running: killed]";
        return -1;
      }
      Read(20);
    }
    while (Read(0)) {
      pollfd fd{out, POLLIN, 0};
      if (poll(&fd, 1, 0) <= 0) break;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Standard output: with the error (kShared), closed (kClosed), or to its own pipe whose read end
// is handed back (kOwnPipe).
enum class Output { kShared, kClosed, kOwnPipe };

Child Start(std::vector<std::string> args, bool withDisplay, Output output = Output::kShared, int* ownOut = nullptr) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  int own[2] = {-1, -1};
  if (output == Output::kOwnPipe) {
    EXPECT_EQ(pipe(own), 0);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output == Output::kShared) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (output == Output::kClosed) posix_spawn_file_actions_addclose(&actions, 1);
  if (output == Output::kOwnPipe) {
    posix_spawn_file_actions_adddup2(&actions, own[1], 1);
    posix_spawn_file_actions_addclose(&actions, own[0]);
  }
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  args.insert(args.begin(), TARNIVO_HOST);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (withDisplay || std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  Child child;
  EXPECT_EQ(posix_spawn(&child.pid, TARNIVO_HOST, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (output == Output::kOwnPipe) {
    close(own[1]);
    *ownOut = own[0];
  }
  child.out = fds[0];
  return child;
}

std::string TempPath(const std::string& name) {
  std::string path = std::string(TARNIVO_FAIL_DIR) + "/" + name;
  std::remove(path.c_str());
  return path;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(EditorCommand, SnapshotNeedsNoDisplay) {
  const std::string out = std::string(TARNIVO_FAIL_DIR) + "/snapshot-2x.png";
  std::remove(out.c_str());
  Child c = Start({"editor", "--set", "Low Gain=9", "--scale", "2", "--snapshot", out}, false);
  ASSERT_EQ(c.Wait(), 0) << c.text;
  std::ifstream png(out, std::ios::binary);
  char header[24] = {};
  png.read(header, sizeof header);
  ASSERT_TRUE(png.good());
  auto be32 = [&](int at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(header[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(header[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(header[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(header[at + 3]));
  };
  EXPECT_EQ(be32(16), 2008u);
  EXPECT_EQ(be32(20), 570u);
}

TEST(EditorCommand, WithoutADisplayOrASnapshotItRefusesClearly) {
  Child c = Start({"editor"}, false);
  EXPECT_EQ(c.Wait(), 2);
  EXPECT_NE(c.text.find("no X display: DISPLAY is not set; use --snapshot OUT.png"), std::string::npos) << c.text;
  // A display that is named but not there is named back.
  const char* before = std::getenv("DISPLAY");
  const std::string kept = before ? before : "";
  setenv("DISPLAY", ":4077", 1);
  Child absent = Start({"editor"}, true);
  EXPECT_EQ(absent.Wait(), 2);
  EXPECT_NE(absent.text.find("the X display ':4077' (DISPLAY) could not be opened; use --snapshot"), std::string::npos)
      << absent.text;
  if (before)
    setenv("DISPLAY", kept.c_str(), 1);
  else
    unsetenv("DISPLAY");
  Child bad = Start({"editor", "--scale", "3", "--snapshot", "x.png"}, false);
  EXPECT_EQ(bad.Wait(), 2);
  EXPECT_NE(bad.text.find("--scale takes 0.5 to 2"), std::string::npos) << bad.text;
}

// The editor draws 32-bit pixels: a display of fewer bits per pixel is told so, not merely failed.
TEST(EditorCommand, ADisplayOfTooFewBitsPerPixelIsNamedAsTheReason) {
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error, 16)) << error;
  Child c = Start({"editor"}, true);
  EXPECT_EQ(c.Wait(), 2);
  EXPECT_NE(c.text.find("the editor could not open its window: it needs a display of 24 or 32 bits per pixel, and "
                        "this one's screen has 16"),
            std::string::npos)
      << c.text;
}

// The top-level window named "TARNIVO" once it and the editor inside it show.
Window FindEditorWindow(Display* d) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &up, &children, &n);
  for (unsigned int i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes wa{};
    if (XFetchName(d, children[i], &name) && name && std::string(name) == "TARNIVO" &&
        XGetWindowAttributes(d, children[i], &wa) && wa.map_state == IsViewable) {
      Window r2 = 0, p2 = 0, *inner = nullptr;
      unsigned int m = 0;
      XQueryTree(d, children[i], &r2, &p2, &inner, &m);
      XWindowAttributes ca{};
      if (m > 0 && XGetWindowAttributes(d, inner[0], &ca) && ca.map_state == IsViewable) found = children[i];
      if (inner) XFree(inner);
    }
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

// An editor session in a private X server, the window found, and gestures made with XTest.
class EditorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    d = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    if (d) XCloseDisplay(d);
  }
  bool WaitForWindow(Child& c) {
    return WaitFor([&] { return (window = FindEditorWindow(d)) != 0; }, [&] { c.Read(10); });
  }
  // A drag on the Low gain knob; no release when open is true.
  void DragLowGain(bool open = false) {
    XTestFakeMotionEvent(d, 0, 245, 71, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    for (int y = 61; y >= 11; y -= 10) XTestFakeMotionEvent(d, 0, 245, y, CurrentTime);
    if (!open) XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
  }

  XvfbServer server;
  Display* d = nullptr;
  Window window = 0;
};

TEST_F(EditorSession, ClosingTheWindowEndsTheSessionCleanly) {
  // The host window's news and the editor's race each other; a few rounds see both orders.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::string state = TempPath("closed-window.state");
    Child c = Start({"editor", "--save-state", state}, true);
    ASSERT_TRUE(WaitForWindow(c)) << c.text;
    XDestroyWindow(d, window);
    XSync(d, False);
    EXPECT_EQ(c.Wait(), 0) << c.text;
    EXPECT_EQ(c.text.find("BadWindow"), std::string::npos) << c.text;
    EXPECT_TRUE(Exists(state));
  }
}

TEST_F(EditorSession, AskedToCloseDuringADragItEndsTheGesture) {
  Child c = Start({"editor"}, true);
  ASSERT_TRUE(WaitForWindow(c)) << c.text;
  DragLowGain(true);
  ASSERT_TRUE(WaitFor([&] { return c.text.find("value Low Gain 9.0 dB") != std::string::npos; }, [&] { c.Read(10); }))
      << c.text;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  XSendEvent(d, window, False, NoEventMask, &e);
  XSync(d, False);
  EXPECT_EQ(c.Wait(), 0) << c.text;
  EXPECT_NE(c.text.find("value Low Gain 9.0 dB\nend Low Gain\n"), std::string::npos) << c.text;
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

TEST_F(EditorSession, ClosedStandardOutputLeavesTheConnectionAlone) {
  const std::string state = TempPath("closed-output.state");
  Child c = Start({"editor", "--save-state", state}, true, Output::kClosed);
  ASSERT_TRUE(WaitForWindow(c)) << c.text;
  DragLowGain();
  // The corner handle: the host window follows the panel only while the connection is sound.
  XTestFakeMotionEvent(d, 0, 994, 275, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeMotionEvent(d, 0, 1491, 413, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(WaitFor(
      [&] {
        XWindowAttributes wa{};
        return XGetWindowAttributes(d, window, &wa) && wa.width == 1506;
      },
      [&] { c.Read(10); }));
  kill(c.pid, SIGTERM);
  EXPECT_EQ(c.Wait(10.0), 0) << c.text;
  EXPECT_TRUE(Exists(state));
}

TEST_F(EditorSession, AReaderThatGoesAwayEndsNeitherTheSessionNorItsState) {
  const std::string state = TempPath("reader-gone.state");
  int out = -1;
  Child c = Start({"editor", "--save-state", state}, true, Output::kOwnPipe, &out);
  ASSERT_TRUE(WaitForWindow(c)) << c.text;
  DragLowGain();
  char first[6] = {};
  ASSERT_EQ(read(out, first, 5), 5);
  EXPECT_STREQ(first, "begin");
  close(out);  // as head -1 does
  DragLowGain();
  XSync(d, False);
  // Still there, still drawing its window.
  usleep(300 * 1000);
  EXPECT_NE(FindEditorWindow(d), 0u);
  kill(c.pid, SIGTERM);
  EXPECT_EQ(c.Wait(), 0) << c.text;
  EXPECT_TRUE(Exists(state));
}

TEST_F(EditorSession, ALostDisplaySavesTheStateAndSaysSo) {
  const std::string state = TempPath("display-lost.state");
  Child c = Start({"editor", "--save-state", state}, true);
  ASSERT_TRUE(WaitForWindow(c)) << c.text;
  XCloseDisplay(d);
  d = nullptr;
  server.Stop();
  EXPECT_EQ(c.Wait(), 1) << c.text;
  EXPECT_NE(c.text.find("the connection to the display was lost"), std::string::npos) << c.text;
  EXPECT_TRUE(Exists(state));
}

// A place the state cannot be written to is found before the editor opens, and nothing is drawn.
TEST(EditorCommand, AnUnwritableSaveStateIsRefusedFirst) {
  const std::string snapshot = TempPath("unwritable.png");
  Child c = Start({"editor", "--snapshot", snapshot, "--save-state", "/sys/tarnivo.state"}, false);
  EXPECT_EQ(c.Wait(), 2) << c.text;
  EXPECT_NE(c.text.find("--save-state: cannot write in '/sys'"), std::string::npos) << c.text;
  EXPECT_FALSE(Exists(snapshot));
}

TEST(EditorCommand, InAWindowItPrintsTheGestureAndEndsOnSigterm) {
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  Display* d = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(d, nullptr);
  Child c = Start({"editor"}, true);
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = FindEditorWindow(d)) != 0; }, [&] { c.Read(10); }));
  // No window manager: the window stands at the root's origin.
  XTestFakeMotionEvent(d, 0, 245, 71, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  for (int y = 61; y >= 11; y -= 10) XTestFakeMotionEvent(d, 0, 245, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  ASSERT_TRUE(WaitFor([&] { return c.text.find("end Low Gain") != std::string::npos; }, [&] { c.Read(10); })) << c.text;
  kill(c.pid, SIGTERM);
  EXPECT_EQ(c.Wait(), 0) << c.text;
  EXPECT_EQ(c.text.find("begin Low Gain\n"), 0u) << c.text;
  EXPECT_NE(c.text.find("value Low Gain 9.0 dB\nend Low Gain\n"), std::string::npos) << c.text;
  XCloseDisplay(d);
}

// A drag that the display, the window's client or a close cuts short: the gesture is ended before
// the tool exits, and on a close the pointer is back where the press began.
class CutShortDrag : public EditorSession {
 protected:
  void StartDragging(Child& c) {
    ASSERT_TRUE(WaitForWindow(c)) << c.text;
    DragLowGain(true);
    ASSERT_TRUE(WaitFor([&] { return c.text.find("value Low Gain 9.0 dB") != std::string::npos; }, [&] { c.Read(10); }))
        << c.text;
  }
  void PointerAt(int* x, int* y) {
    ::Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, x, y, &wx, &wy, &mask);
  }
};

TEST_F(CutShortDrag, ALostDisplayOrAKilledClientEndsTheGestureFirst) {
  for (const bool killClient : {false, true}) {
    SCOPED_TRACE(killClient ? "client killed" : "display lost");
    if (!d) {
      std::string error;
      ASSERT_TRUE(server.Start(&error)) << error;
      d = XOpenDisplay(server.Name().c_str());
      ASSERT_NE(d, nullptr);
    }
    const std::string state = TempPath("cut-short.state");
    Child c = Start({"editor", "--save-state", state}, true);
    StartDragging(c);
    if (killClient) {
      XKillClient(d, window);
      XTestFakeButtonEvent(d, 1, False, CurrentTime);
      XSync(d, False);
    } else {
      XCloseDisplay(d);
      d = nullptr;
      server.Stop();
    }
    EXPECT_EQ(c.Wait(), 1) << c.text;
    EXPECT_NE(c.text.find("value Low Gain 9.0 dB\nend Low Gain\n"), std::string::npos) << c.text;
    EXPECT_TRUE(Exists(state)) << c.text;
  }
}

TEST_F(CutShortDrag, TheWindowDestroyedDuringADragPutsThePointerBack) {
  Child c = Start({"editor"}, true);
  StartDragging(c);
  XDestroyWindow(d, window);
  XSync(d, False);
  EXPECT_EQ(c.Wait(), 0) << c.text;
  EXPECT_NE(c.text.find("value Low Gain 9.0 dB\nend Low Gain\n"), std::string::npos) << c.text;
  int x = 0, y = 0;
  PointerAt(&x, &y);
  EXPECT_EQ(x, 245);
  EXPECT_EQ(y, 71);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

// Stepped and switched values read as the bubble and the state command show them; continuous ones
// as numbers with their unit.
TEST_F(EditorSession, ValueLinesGiveTheValueTexts) {
  Child c = Start({"editor", "--set", "Low Frequency=60Hz"}, true);
  ASSERT_TRUE(WaitForWindow(c)) << c.text;
  XTestFakeMotionEvent(d, 0, 129, 72, CurrentTime);  // the Low frequency knob
  XTestFakeButtonEvent(d, 4, True, CurrentTime);
  XTestFakeButtonEvent(d, 4, False, CurrentTime);
  XTestFakeMotionEvent(d, 0, 150, 220, CurrentTime);  // the oversampling switch
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  ASSERT_TRUE(WaitFor([&] { return c.text.find("end Oversampling\n") != std::string::npos; }, [&] { c.Read(10); }))
      << c.text;
  DragLowGain();
  ASSERT_TRUE(WaitFor([&] { return c.text.find("end Low Gain\n") != std::string::npos; }, [&] { c.Read(10); }))
      << c.text;
  kill(c.pid, SIGTERM);
  EXPECT_EQ(c.Wait(), 0) << c.text;
  EXPECT_NE(c.text.find("value Low Frequency 110Hz\n"), std::string::npos) << c.text;
  EXPECT_NE(c.text.find("begin Oversampling\nvalue Oversampling Oversampling On\nend Oversampling\n"),
            std::string::npos)
      << c.text;
  EXPECT_NE(c.text.find("value Low Gain 9.0 dB\n"), std::string::npos) << c.text;
}

// A window manager may neither stretch nor shrink the window away from the panel: its normal hints
// hold it to the editor's size, and follow every resize.
TEST_F(EditorSession, SizeHintsHoldTheWindowToTheEditorsSize) {
  Child c = Start({"editor"}, true);
  ASSERT_TRUE(WaitForWindow(c)) << c.text;
  auto hinted = [&](int w, int h) {
    XSizeHints hints{};
    long supplied = 0;
    return XGetWMNormalHints(d, window, &hints, &supplied) && (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
           hints.min_width == w && hints.max_width == w && hints.min_height == h && hints.max_height == h;
  };
  EXPECT_TRUE(WaitFor([&] { return hinted(1004, 285); }, [&] { c.Read(10); }));
  XTestFakeMotionEvent(d, 0, 994, 275, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeMotionEvent(d, 0, 1491, 413, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(WaitFor([&] { return hinted(1506, 427); }, [&] { c.Read(10); }));
  // A double click on the handle: back to the first size.
  XTestFakeMotionEvent(d, 0, 1496, 417, CurrentTime);
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
  }
  XSync(d, False);
  EXPECT_TRUE(WaitFor([&] { return hinted(1004, 285); }, [&] { c.Read(10); }));
  kill(c.pid, SIGTERM);
  EXPECT_EQ(c.Wait(), 0) << c.text;
}

}  // namespace
}  // namespace editor_test
