// A WAV stream of unknown length that passes 4 GiB, built as it is sent: every frame is rendered,
// and the output, as large, is RF64. Gigabytes of sound, so it runs with the validation tests.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/TestSupport.h"

namespace {

// 525 times 8 MiB of stereo float frames: past the 4 GiB the header's sizes could give.
constexpr int64_t kFrames = int64_t{525} * 8 * 1048576 / 8;

// Frame i of the stream: a ramp that never repeats within 2^32 bytes, one per channel.
float Sample(int64_t frame, int channel) {
  const int64_t step = channel == 0 ? frame % 32749 : (frame / 3) % 32719;
  return static_cast<float>(step - 16384) / 32768.0f;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, at, size);
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The header a stream writer sends before it knows the length: all ones as the RIFF and data sizes.
void SendStream(int fd) {
  const uint32_t open = 0xFFFFFFFF;
  std::string header = "RIFF";
  header.append(reinterpret_cast<const char*>(&open), 4);
  header += "WAVEfmt ";
  const uint32_t fmtSize = 16, rate = 48000, bytesPerSecond = 48000 * 8;
  const uint16_t floatCoding = 3, channels = 2, blockAlign = 8, bits = 32;
  header.append(reinterpret_cast<const char*>(&fmtSize), 4);
  header.append(reinterpret_cast<const char*>(&floatCoding), 2);
  header.append(reinterpret_cast<const char*>(&channels), 2);
  header.append(reinterpret_cast<const char*>(&rate), 4);
  header.append(reinterpret_cast<const char*>(&bytesPerSecond), 4);
  header.append(reinterpret_cast<const char*>(&blockAlign), 2);
  header.append(reinterpret_cast<const char*>(&bits), 2);
  header += "data";
  header.append(reinterpret_cast<const char*>(&open), 4);
  if (!WriteAll(fd, header.data(), header.size())) return;
  std::vector<float> block(2 * 65536);
  for (int64_t at = 0; at < kFrames; at += 65536) {
    const int64_t n = std::min<int64_t>(65536, kFrames - at);
    for (int64_t i = 0; i < n; ++i)
      for (int c = 0; c < 2; ++c) block[static_cast<size_t>(2 * i + c)] = Sample(at + i, c);
    if (!WriteAll(fd, block.data(), static_cast<size_t>(n) * 8)) return;
  }
}

class LargeStream : public tarnivo::test::ScratchDirTest {
 protected:
  LargeStream() : ScratchDirTest("tarnivo-large") {}
};

TEST_F(LargeStream, EveryFrameOfAStreamPast4GiBIsRendered) {
  // A tool that stops early must fail the test, not end it.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<std::string> args = {TARNIVO_HOST_TOOL, "render", "/dev/stdin", Path("out.wav"),
                                   "--block",         "8192",   "--module",   FAKE_EFFECT};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  const std::string outPath = Path("out.txt"), errPath = Path("err.txt");
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  std::thread sender([&] {
    SendStream(fds[1]);
    close(fds[1]);
  });
  const int exitCode = tarnivo::test::ExitCodeOf(pid);
  sender.join();
  ASSERT_EQ(exitCode, 0) << tarnivo::test::ReadAll(errPath);
  const std::string out = tarnivo::test::ReadAll(outPath);
  EXPECT_NE(out.find("frames: " + std::to_string(kFrames) + " "), std::string::npos) << out;

  SF_INFO info{};
  SNDFILE* file = sf_open(Path("out.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
  EXPECT_EQ(info.frames, kFrames);
  // The fake effect passes its input through and reports 7 samples of latency, compensated: output
  // frame i is input frame i + 7. Checked at the start, across the 4 GiB of input and at the end.
  const int64_t fourGiB = (int64_t{1} << 32) / 8;
  for (const int64_t at : {int64_t{0}, fourGiB - 100, kFrames - 1000}) {
    std::vector<float> got(2 * 200);
    ASSERT_EQ(sf_seek(file, at, SEEK_SET), at);
    const sf_count_t n = sf_readf_float(file, got.data(), 200);
    for (sf_count_t i = 0; i < n; ++i) {
      for (int c = 0; c < 2; ++c) {
        const int64_t from = at + i + 7;
        const float expected = from < kFrames ? Sample(from, c) : 0.0f;
        ASSERT_EQ(got[static_cast<size_t>(2 * i + c)], expected) << "frame " << at + i;
      }
    }
  }
  sf_close(file);
}

}  // namespace
