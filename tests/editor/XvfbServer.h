// A private X server for a test program: Xvfb started once, its display learnt through -displayfd,
// and stopped at the end. DISPLAY names it for everything the test starts.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace editor_test {

class XvfbServer {
 public:
  // False with a message when the server did not start. depth is the screen's bits per pixel.
  bool Start(std::string* error, int depth = 24) {
    int fds[2];
    if (pipe(fds) != 0) return Fail("no pipe", error);
    mPid = fork();
    if (mPid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const std::string screen = "2200x900x" + std::to_string(depth);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return Fail("Xvfb did not start (tools/setup.sh installs xvfb)", error);
    mDisplay = ":" + number;
    setenv("DISPLAY", mDisplay.c_str(), 1);
    return true;
  }
  void Stop() {
    if (mPid > 0) {
      kill(mPid, SIGTERM);
      waitpid(mPid, nullptr, 0);
    }
    mPid = -1;
  }
  ~XvfbServer() { Stop(); }
  const std::string& Name() const { return mDisplay; }
  pid_t Pid() const { return mPid; }

 private:
  bool Fail(const char* message, std::string* error) {
    *error = message;
    return false;
  }
  pid_t mPid = -1;
  std::string mDisplay;
};

// Runs step until done() or the time is up; true when done.
inline bool WaitFor(const std::function<bool()>& done, const std::function<void()>& step, double seconds = 10.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    step();
  }
  return done();
}

}  // namespace editor_test
