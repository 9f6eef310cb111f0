// tarnivo-host editor as a script uses it: a snapshot without a display, the refusal without either,
// and in a window the lines for a knob drag, then SIGTERM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/editor/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// Declared so that Start can copy the test's own environment into the child, dropping DISPLAY when
// asked.
extern char** environ;

namespace editor_test {
namespace {

// A spawned tarnivo-host with the read end of one pipe that carries both its output streams; text
// keeps everything read so far, so assertions can search the whole transcript.
struct Child {
  pid_t pid = -1;
  int out = -1;  // standard output and error together
  std::string text;

  // Reads what has come; false at the end of the output.
  bool Read(int timeoutMs) {
    pollfd fd{out, POLLIN, 0};
    // A timeout or a poll error counts as "nothing yet" and returns true, so callers keep polling;
    // only a read of zero or less, end of file or an error, returns false.
    if (poll(&fd, 1, timeoutMs) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(out, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<size_t>(n));
    return true;
  }
  // Drains the pipe in 100 ms polls until end of output before reaping, so a child that fills the
  // pipe cannot stall waitpid. A child that did not exit normally, such as one killed by a signal,
  // gives -1 instead of an exit code.
  int Wait() {
    while (Read(100)) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Spawns TARNIVO_HOST with args after it as argv[0]. args is taken by value, so the char pointers
// handed to posix_spawn point into a local copy that lives until the spawn returns.
Child Start(std::vector<std::string> args, bool withDisplay) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both stdout and stderr of the child go to the pipe's write end, so their lines arrive
  // interleaved in one transcript.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  // The child drops its copy of the read end, so only the parent reads.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  args.insert(args.begin(), TARNIVO_HOST);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  // With withDisplay false, entries starting with "DISPLAY=" are left out, so the child sees no X
  // display whatever the test runner has set.
  for (char** e = environ; *e; ++e)
    if (withDisplay || std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  Child child;
  EXPECT_EQ(posix_spawn(&child.pid, TARNIVO_HOST, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, since a writer still open here would keep read from ever
  // seeing end of file, and Wait would loop forever.
  close(fds[1]);
  child.out = fds[0];
  return child;
}

// In a PNG the IHDR width and height are stored big-endian at bytes 16 and 20: after the 8-byte
// signature, the 4-byte length and "IHDR". At --scale 2 they must be 2008 by 570, twice 1004 by
// 285.
TEST(EditorCommand, SnapshotNeedsNoDisplay) {
  const std::string out = std::string(TARNIVO_FAIL_DIR) + "/snapshot-2x.png";
  // Deleting an old picture first makes sure the header read below comes from this run.
  std::remove(out.c_str());
  Child c = Start({"editor", "--set", "Low Gain=9", "--scale", "2", "--snapshot", out}, false);
  ASSERT_EQ(c.Wait(), 0) << c.text;
  std::ifstream png(out, std::ios::binary);
  char header[24] = {};
  png.read(header, sizeof header);
  ASSERT_TRUE(png.good());
  // The casts to unsigned char come before the shifts, so bytes above 127 are not sign-extended
  // into the upper bits.
  auto be32 = [&](int at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(header[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(header[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(header[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(header[at + 3]));
  };
  EXPECT_EQ(be32(16), 2008u);
  EXPECT_EQ(be32(20), 570u);
}

// Exit status 2 is expected in both cases: no display without --snapshot, and a --scale outside
// 0.5 to 2 (3 here). The messages are searched in the merged output.
TEST(EditorCommand, WithoutADisplayOrASnapshotItRefusesClearly) {
  Child c = Start({"editor"}, false);
  EXPECT_EQ(c.Wait(), 2);
  EXPECT_NE(c.text.find("no X display"), std::string::npos) << c.text;
  Child bad = Start({"editor", "--scale", "3", "--snapshot", "x.png"}, false);
  EXPECT_EQ(bad.Wait(), 2);
  EXPECT_NE(bad.text.find("--scale takes 0.5 to 2"), std::string::npos) << bad.text;
}

// The top-level window named "TARNIVO" once it and the editor inside it show.
Window FindEditorWindow(Display* d) {
  // Looks only at the root's direct children. A window counts once it is named TARNIVO, is
  // viewable, and its first child is viewable too, so that the fake input sent later reaches a
  // mapped editor. Returns 0 while no window qualifies.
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
      // Every list from XQueryTree and name from XFetchName is released with XFree inside the
      // loop.
      if (inner) XFree(inner);
    }
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

TEST(EditorCommand, InAWindowItPrintsTheGestureAndEndsOnSigterm) {
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  Display* d = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(d, nullptr);
  // The child keeps DISPLAY this time, so it opens a window rather than refusing.
  Child c = Start({"editor"}, true);
  Window w = 0;
  // The lambda passed second reads the child's output in 10 ms polls while waiting, so the
  // transcript keeps growing and the pipe does not fill.
  ASSERT_TRUE(WaitFor([&] { return (w = FindEditorWindow(d)) != 0; }, [&] { c.Read(10); }));
  // No window manager: the window stands at the root's origin.
  XTestFakeMotionEvent(d, 0, 245, 71, CurrentTime);
  // The press lands at (245, 71), the middle of Low Gain's rect {215, 41, 275, 101} in kRows.
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  // Six moves, to 61, 51, 41, 31, 21 and 11, go 60 units up in total. As in
  // KnobDragMovesByTheGearing, that takes the knob from 0.5 to 0.75, which is 9 dB.
  for (int y = 61; y >= 11; y -= 10) XTestFakeMotionEvent(d, 0, 245, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  // XSync sends the fake events to the server before the wait, so the gesture is on its way when
  // polling starts.
  XSync(d, False);
  ASSERT_TRUE(WaitFor([&] { return c.text.find("end Low Gain") != std::string::npos; }, [&] { c.Read(10); }))
      << c.text;
  // SIGTERM must end the editor with exit code 0, and Wait then collects whatever output is left.
  kill(c.pid, SIGTERM);
  EXPECT_EQ(c.Wait(), 0) << c.text;
  // The transcript must start with the begin line, so nothing, not even stderr, is printed before
  // the gesture.
  EXPECT_EQ(c.text.find("begin Low Gain\n"), 0u) << c.text;
  EXPECT_NE(c.text.find("value Low Gain 9.0 dB\nend Low Gain\n"), std::string::npos) << c.text;
  XCloseDisplay(d);
}

}  // namespace
}  // namespace editor_test
