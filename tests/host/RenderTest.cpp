// tarnivo-host render and make-signal as a user runs them against the built module: sound files in
// and out, settings by name, ID and value text, latency compensation, and inputs or settings that
// are refused before anything is written.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/host/TestSupport.h"

using tarnivo::test::RunResult;
using tarnivo::test::RunTool;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Sound {
  int32_t rate = 0;
  int32_t channels = 0;
  int32_t subtype = 0;
  std::vector<float> samples;  // interleaved
  int64_t Frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
  float At(int64_t frame, int32_t channel) const { return samples[static_cast<size_t>(frame * channels + channel)]; }
};

bool WriteSound(const std::string& path, const Sound& sound, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.samplerate = sound.rate;
  info.channels = sound.channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  const bool ok = sf_writef_float(file, sound.samples.data(), sound.Frames()) == sound.Frames();
  return sf_close(file) == 0 && ok;
}

Sound ReadSound(const std::string& path) {
  Sound sound;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return sound;
  sound.rate = info.samplerate;
  sound.channels = info.channels;
  sound.subtype = info.format & SF_FORMAT_SUBMASK;
  sound.samples.resize(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(file, sound.samples.data(), info.frames);
  sf_close(file);
  return sound;
}

// A quiet signal with something in it from the first sample on: a sine and deterministic noise.
Sound TestSound(int32_t channels, int64_t frames, int32_t rate = 48000) {
  Sound s{rate, channels, 0, std::vector<float>(static_cast<size_t>(frames * channels))};
  uint32_t noise = 12345;
  for (int64_t i = 0; i < frames; ++i) {
    for (int32_t c = 0; c < channels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const double n = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;
      s.samples[static_cast<size_t>(i * channels + c)] =
          static_cast<float>(0.1 * std::sin(2.0 * M_PI * (220.0 + 110.0 * c) * i / rate) + 0.05 * n);
    }
  }
  return s;
}

Sound Impulse(int32_t channels, int64_t frames, int64_t at) {
  Sound s{48000, channels, 0, std::vector<float>(static_cast<size_t>(frames * channels), 0.0f)};
  for (int32_t c = 0; c < channels; ++c) s.samples[static_cast<size_t>(at * channels + c)] = 0.5f;
  return s;
}

int64_t PeakFrame(const Sound& s, int32_t channel) {
  int64_t best = 0;
  for (int64_t i = 0; i < s.Frames(); ++i)
    if (std::fabs(s.At(i, channel)) > std::fabs(s.At(best, channel))) best = i;
  return best;
}

// "latency reported: 32 samples" in the summary.
int LatencyInSummary(const std::string& out) {
  const std::string key = "latency reported: ";
  const size_t at = out.find(key);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size());
}

class Render : public tarnivo::test::ScratchDirTest {
 protected:
  Render() : ScratchDirTest("tarnivo-render") {}

  RunResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), "render");
    args.push_back("--module");
    args.push_back(TARNIVO_MODULE);
    return RunTool(TARNIVO_HOST_TOOL, args);
  }

  // The tool rendering, as /dev/stdin, what the shell command source writes into a pipe; args
  // follow the output. Standard error is left in err.txt, as the other tests leave it.
  RunResult RunFromPipe(const std::string& source, const std::string& output, const std::string& args = "") {
    const std::string script = source + " | '" TARNIVO_HOST_TOOL "' render /dev/stdin '" + output + "' " + args +
                               " --module '" TARNIVO_MODULE "' >'" + Path("out.txt") + "' 2>'" + Path("err.txt") + "'";
    const int status = std::system(script.c_str());
    RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, tarnivo::test::ReadAll(Path("out.txt")),
                tarnivo::test::ReadAll(Path("err.txt"))};
    std::remove(Path("out.txt").c_str());
    return r;
  }

  // Whether the process has a file of the directory open that has no name (an unnamed temporary
  // file reads as "(deleted)") or a hidden one: its output, being written.
  bool WritingOutput(pid_t pid) const {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    bool writing = false;
    if (DIR* d = opendir(fds.c_str())) {
      while (dirent* e = readdir(d)) {
        char target[4096] = {};
        if (readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1) <= 0) continue;
        const std::string t = target;
        if (t.rfind(dir + "/", 0) == 0 && (Contains(t, "(deleted)") || t[dir.size() + 1] == '.')) writing = true;
      }
      closedir(d);
    }
    return writing;
  }

  // Starts the tool on a long job with its output streams silenced and returns once the output is
  // being written, so that whatever the test does next lands inside the job.
  pid_t StartLongRender(const std::vector<std::string>& all, const std::string& errPath = "/dev/null") const {
    const pid_t pid = tarnivo::test::StartTool(all, "/dev/null", errPath);
    for (int i = 0; pid > 0 && i < 500 && !WritingOutput(pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pid;
  }
};

TEST_F(Render, MonoAndStereoFilesComeOutWithTheirShapeAndASummary) {
  for (int32_t channels : {1, 2}) {
    const std::string in = Path("in" + std::to_string(channels) + ".wav");
    const std::string out = Path("out" + std::to_string(channels) + ".wav");
    ASSERT_TRUE(WriteSound(in, TestSound(channels, 12345, 44100)));
    const RunResult r = Run({in, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Sound s = ReadSound(out);
    EXPECT_EQ(s.channels, channels);
    EXPECT_EQ(s.rate, 44100);
    EXPECT_EQ(s.Frames(), 12345);
    EXPECT_EQ(s.subtype, SF_FORMAT_FLOAT);
    double energy = 0.0;
    for (float x : s.samples) {
      ASSERT_TRUE(std::isfinite(x));
      energy += x * x;
    }
    EXPECT_GT(energy, 1.0);
    for (const char* line : {"frames: 12345", channels == 1 ? "mono 1-1" : "stereo 2-2", "blocks of 512",
                             "samples, compensated", "peak output: -", "dBFS", "x real time", "32-bit float"})
      EXPECT_TRUE(Contains(r.out, line)) << line << "\n" << r.out;
    EXPECT_GE(LatencyInSummary(r.out), 0) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;  // no progress line without a terminal
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"in1.wav", "in2.wav", "out1.wav", "out2.wav"}));
}

TEST_F(Render, TheOutputLinesUpWithTheInputAndTheRawStreamIsShiftedByTheLatency) {
  for (const char* oversampling : {"Oversampling Off", "Oversampling On"}) {
    const std::string set = std::string("Oversampling=") + oversampling;
    ASSERT_TRUE(WriteSound(Path("impulse.wav"), Impulse(2, 5000, 1000)));
    const RunResult aligned = Run({Path("impulse.wav"), Path("aligned.wav"), "--set", set, "--overwrite"});
    const RunResult raw = Run({Path("impulse.wav"), Path("raw.wav"), "--set", set, "--raw", "--overwrite"});
    ASSERT_EQ(aligned.exitCode, 0) << aligned.err;
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    const int latency = LatencyInSummary(aligned.out);
    EXPECT_EQ(LatencyInSummary(raw.out), latency);
    EXPECT_TRUE(Contains(raw.out, "not compensated (--raw)")) << raw.out;
    const Sound a = ReadSound(Path("aligned.wav"));
    const Sound w = ReadSound(Path("raw.wav"));
    ASSERT_EQ(a.Frames(), 5000);
    ASSERT_EQ(w.Frames(), 5000);
    for (int32_t c = 0; c < 2; ++c) {
      EXPECT_EQ(PeakFrame(a, c), 1000) << oversampling;
      EXPECT_EQ(PeakFrame(w, c), 1000 + latency) << oversampling;
      for (int64_t i = 0; i + latency < 5000; ++i) ASSERT_EQ(a.At(i, c), w.At(i + latency, c)) << i;
    }
  }
}

TEST_F(Render, TheTailIsFlushedWhateverTheBlockSize) {
  // The last input frames come out even when the file is shorter than one block or the latency.
  for (int64_t frames : {0, 1, 20, 511, 512, 513, 3000}) {
    for (const char* block : {"1", "7", "512", "4096", "65536"}) {
      ASSERT_TRUE(WriteSound(Path("in.wav"), frames > 0 ? Impulse(1, frames, frames - 1) : Sound{48000, 1, 0, {}}));
      const RunResult r = Run({Path("in.wav"), Path("out.wav"), "--block", block, "--overwrite"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const Sound s = ReadSound(Path("out.wav"));
      ASSERT_EQ(s.Frames(), frames) << "block " << block;
      if (frames > 0) {
        EXPECT_EQ(PeakFrame(s, 0), frames - 1) << frames << " frames, block " << block;
      }
    }
  }
}

TEST_F(Render, SettingsByNameIdAndValueTextReachTheInstanceBeforeItStarts) {
  ASSERT_TRUE(WriteSound(Path("in.wav"), TestSound(2, 4800)));
  const RunResult plain = Run({Path("in.wav"), Path("plain.wav"), "--raw"});
  // Output by ID with its unit; the rest as a user might type them.
  const RunResult quieter = Run({Path("in.wav"), Path("quieter.wav"), "--raw", "--set", "16=-6dB", "--set",
                                 "low frequency=110 hz", "--set", "Blend Link=blend link on", "--set=Low Blend=50"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  ASSERT_EQ(quieter.exitCode, 0) << quieter.err;
  for (const char* line : {"set: \"Output\" = -6 dB", "set: \"Low Frequency\" = 110Hz",
                           "set: \"Blend Link\" = Blend Link On", "set: \"Low Blend\" = 50 %"})
    EXPECT_TRUE(Contains(quieter.out, line)) << line << "\n" << quieter.out;
  // The output gain is a plain factor after the chain.
  const Sound p = ReadSound(Path("plain.wav"));
  const Sound q = ReadSound(Path("quieter.wav"));
  ASSERT_EQ(p.samples.size(), q.samples.size());
  const double factor = std::pow(10.0, -6.0 / 20.0);
  int compared = 0;
  for (size_t i = 0; i < p.samples.size(); ++i) {
    if (std::fabs(p.samples[i]) < 1e-4f) continue;
    ASSERT_NEAR(q.samples[i] / p.samples[i], factor, 1e-5) << "sample " << i;
    ++compared;
  }
  EXPECT_GT(compared, 9000);
}

TEST_F(Render, TheSettingsAreInPlaceWhenTheInstanceStarts) {
  // With the values set before its first reset, every smoother starts where a long run would have
  // brought it: a render equals the end of one that first had a second of silence to settle in.
  // Values that arrived after the reset would glide in over the first blocks instead.
  const Sound signal = TestSound(2, 9600);
  Sound late{48000, 2, 0, std::vector<float>(48000 * 2, 0.0f)};
  late.samples.insert(late.samples.end(), signal.samples.begin(), signal.samples.end());
  ASSERT_TRUE(WriteSound(Path("signal.wav"), signal));
  ASSERT_TRUE(WriteSound(Path("late.wav"), late));
  const std::vector<std::string> settings{"--set", "Low Gain=12",        "--set", "Low Frequency=220Hz",
                                          "--set", "High Gain=-9",       "--set", "Trim=+12",
                                          "--set", "Highpass-Filter=200"};
  std::vector<std::string> args{Path("signal.wav"), Path("a.wav")};
  args.insert(args.end(), settings.begin(), settings.end());
  ASSERT_EQ(Run(args).exitCode, 0);
  args[0] = Path("late.wav");
  args[1] = Path("b.wav");
  ASSERT_EQ(Run(args).exitCode, 0);
  const Sound a = ReadSound(Path("a.wav"));
  const Sound b = ReadSound(Path("b.wav"));
  ASSERT_EQ(b.Frames(), a.Frames() + 48000);
  for (int64_t i = 0; i < a.Frames(); ++i)
    for (int32_t c = 0; c < 2; ++c) ASSERT_NEAR(a.At(i, c), b.At(i + 48000, c), 2e-6) << "frame " << i;
}

TEST_F(Render, RefusedInputsAndSettingsWriteNothing) {
  ASSERT_TRUE(WriteSound(Path("in.wav"), TestSound(2, 1000)));
  ASSERT_TRUE(WriteSound(Path("three.wav"), TestSound(3, 1000)));
  ASSERT_TRUE(WriteSound(Path("slow.wav"), TestSound(2, 1000, 22050)));
  ASSERT_TRUE(WriteSound(Path("fast.wav"), TestSound(1, 1000, 384000)));
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> says;
  } const cases[] = {
      {{"in.wav", "out.wav", "--set", "Loudness=3"}, {"no parameter \"Loudness\"", "\"Low Gain\" (ID 2)"}},
      {{"in.wav", "out.wav", "--set", "Low Gain=30"}, {"\"Low Gain\" (ID 2)", "-18 to 18 dB"}},
      {{"in.wav", "out.wav", "--set", "2=-18.5dB"}, {"\"Low Gain\" (ID 2)", "-18 to 18 dB"}},
      {{"in.wav", "out.wav", "--set", "Low Gain=loud"}, {"\"loud\" is not a value", "-18 to 18 dB"}},
      {{"in.wav", "out.wav", "--set", "Low Gain=9 Hz"}, {"\"9 Hz\" is not a value"}},
      {{"in.wav", "out.wav", "--set", "Low Gain=nan"}, {"is not a value"}},
      {{"in.wav", "out.wav", "--set", "Low Frequency=1.5"}, {"not a step", "35Hz, 60Hz, 110Hz, 220Hz"}},
      {{"in.wav", "out.wav", "--set", "Oversampling=Sometimes"}, {"Oversampling Off, Oversampling On"}},
      {{"in.wav", "out.wav", "--set", "Low Gain"}, {"NAME=VALUE"}},
      {{"three.wav", "out.wav"}, {"has 3 channels", "mono (1-1) and stereo (2-2)"}},
      {{"slow.wav", "out.wav"}, {"22050 Hz", "44100 to 192000 Hz"}},
      {{"fast.wav", "out.wav"}, {"384000 Hz"}},
      {{"missing.wav", "out.wav"}, {"cannot read"}},
      {{"in.wav", "in.wav"}, {"exists; give --overwrite"}},
      {{"in.wav", "out.flac"}, {"cannot hold 32-bit float"}},
      {{"in.wav", "out.xyz"}, {"cannot tell the file type"}},
      {{"in.wav", "out.sd2", "--format", "pcm16"}, {"resource fork", "choose another file type"}},
      {{"in.wav", "nowhere/out.wav"}, {"cannot create a file in"}},
      {{"in.wav", "out.wav", "--block", "0"}, {"--block takes 1 to 65536"}},
      {{"in.wav", "out.wav", "--block", "65537"}, {"--block takes 1 to 65536"}},
      {{"in.wav", "out.wav", "--format", "pcm8"}, {"--format takes"}},
      {{"in.wav"}, {"expects IN and OUT"}},
      {{"in.wav", "out.wav", "--loud"}, {"unknown option '--loud'"}},
  };
  const Sound before = ReadSound(Path("in.wav"));
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      const bool file =
          a.size() > 4 && a[0] != '-' && a.find('=') == std::string::npos && a.find('.') != std::string::npos;
      args.push_back(file ? Path(a) : a);
    }
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << c.args[0] << " " << c.args[1] << "\n" << r.err;
    for (const std::string& s : c.says) EXPECT_TRUE(Contains(r.err, s)) << s << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(Files(), (std::vector<std::string>{"fast.wav", "in.wav", "slow.wav", "three.wav"})) << r.err;
  }
  EXPECT_EQ(ReadSound(Path("in.wav")).samples, before.samples);

  // Given --overwrite, an existing output is replaced.
  ASSERT_TRUE(WriteSound(Path("out.wav"), TestSound(1, 10)));
  const RunResult r = Run({Path("in.wav"), Path("out.wav"), "--overwrite", "--quiet"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(ReadSound(Path("out.wav")).Frames(), 1000);
}

TEST_F(Render, IntegerFormatsClipAndSayHowMuch) {
  ASSERT_TRUE(WriteSound(Path("in.wav"), TestSound(2, 4800)));
  const RunResult loud = Run({Path("in.wav"), Path("loud.wav"), "--set", "Output=24", "--format", "pcm16"});
  ASSERT_EQ(loud.exitCode, 0) << loud.err;
  const size_t at = loud.out.find("clipped samples: ");
  ASSERT_NE(at, std::string::npos) << loud.out;
  EXPECT_GT(std::atol(loud.out.c_str() + at + 17), 100);
  const Sound s = ReadSound(Path("loud.wav"));
  EXPECT_EQ(s.subtype, SF_FORMAT_PCM_16);
  float peak = 0.0f;
  for (float x : s.samples) peak = std::max(peak, std::fabs(x));
  EXPECT_LE(peak, 1.0f);
  EXPECT_GT(peak, 0.99f);  // held at full scale, not wrapped around

  // Float output keeps what lies beyond full scale, and has nothing to report.
  const RunResult kept = Run({Path("in.wav"), Path("kept.wav"), "--set", "Output=24"});
  ASSERT_EQ(kept.exitCode, 0) << kept.err;
  EXPECT_FALSE(Contains(kept.out, "clipped")) << kept.out;
  EXPECT_TRUE(Contains(kept.out, "peak output: +")) << kept.out;
  EXPECT_FALSE(Contains(kept.out, "peak output: +0.00")) << kept.out;
}

// Bypassed, the output is the input: the counts are exact, whether a sample falls in the bulk of a
// block or among its last one to three, which are checked one at a time, and the peak leaves out
// what was not finite. Blocks of 512 frames: 1001 stereo frames end on a block of 978 samples, 1001
// and 1003 mono ones on 489 and 491, a three-frame file is one block of three or six.
TEST_F(Render, TheCountsAndThePeakAreExactToTheSample) {
  const float over = std::nextafter(1.0f, 2.0f), inf = INFINITY, nan = NAN;
  struct Case {
    int32_t channels;
    int64_t frames;
    std::vector<std::pair<size_t, float>> odd;  // sample index, value
  } const cases[] = {
      // Over both blocks, the frames the latency drops, and the last two samples.
      {2,
       1001,
       {{0, 1.0f},
        {3, -1.0f},
        {40, over},
        {63, -1.5f},
        {500, 2.0f},
        {1023, nan},
        {1024, -inf},
        {1500, inf},
        {1999, over},
        {2000, nan},
        {2001, -inf}}},
      {1, 1001, {{10, 2.0f}, {511, inf}, {999, -1.5f}, {1000, nan}}},
      {1, 1003, {{10, 2.0f}, {1000, -inf}, {1001, over}, {1002, nan}}},
      {1, 3, {{0, 2.0f}, {1, nan}, {2, -inf}}},
      {2, 3, {{0, 2.0f}, {3, over}, {4, inf}, {5, nan}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.channels) + " channels");
    Sound in{48000, c.channels, 0, std::vector<float>(static_cast<size_t>(c.channels * c.frames), 0.25f)};
    for (const auto& [i, x] : c.odd) in.samples[i] = x;
    int64_t clipped = 0, notFinite = 0;
    for (float x : in.samples) {
      clipped += std::isfinite(x) && std::fabs(x) > 1.0f;
      notFinite += !std::isfinite(x);
    }
    ASSERT_TRUE(WriteSound(Path("in.wav"), in));
    const RunResult r = Run({Path("in.wav"), Path("out.wav"), "--set", "Master Bypass=On", "--format", "pcm24",
                             "--block", "512", "--overwrite"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "clipped samples: " + std::to_string(clipped) + "\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "input samples replaced by silence: " + std::to_string(notFinite) + " ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "peak output: +6.02 dBFS")) << r.out;
    const Sound out = ReadSound(Path("out.wav"));
    ASSERT_EQ(out.samples.size(), in.samples.size());
    for (size_t i = 0; i < in.samples.size(); ++i) {
      if (!std::isfinite(in.samples[i])) {
        EXPECT_EQ(out.samples[i], 0.0f) << i;
      }
    }
  }
}

using tarnivo::test::ExitCodeOf;

// Finite input can leave the chain beyond the float range: such samples are named for what they
// are, counted among the clipped ones where an integer format clips them, and reported under
// --quiet too.
TEST_F(Render, OutputBeyondTheFloatRangeIsNamedAndCounted) {
  Sound in{48000, 2, 0, std::vector<float>(2 * 4800)};
  for (size_t i = 0; i < in.samples.size(); ++i) in.samples[i] = (i / 100) % 2 ? 3e38f : -3e38f;
  ASSERT_TRUE(WriteSound(Path("in.wav"), in));
  const std::vector<std::string> loud{"--set", "Output=24", "--set", "Input=100"};
  auto render = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args{Path("in.wav"), Path(out)};
    args.insert(args.end(), loud.begin(), loud.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  };
  const RunResult asFloat = render("float.wav", {});
  ASSERT_EQ(asFloat.exitCode, 0) << asFloat.err;
  const Sound f = ReadSound(Path("float.wav"));
  int64_t infinite = 0;
  for (float x : f.samples) infinite += std::isinf(x);
  ASSERT_GT(infinite, 0);
  EXPECT_TRUE(Contains(
      asFloat.out, "output samples beyond the float range: " + std::to_string(infinite) + " (written as infinities)\n"))
      << asFloat.out;
  EXPECT_TRUE(Contains(asFloat.out, "peak output: +inf dBFS")) << asFloat.out;
  EXPECT_FALSE(Contains(asFloat.out, "not a number")) << asFloat.out;

  const RunResult asPcm = render("pcm.wav", {"--format", "pcm16"});
  ASSERT_EQ(asPcm.exitCode, 0) << asPcm.err;
  int64_t fullScale = 0;
  for (float x : ReadSound(Path("pcm.wav")).samples) fullScale += std::fabs(x) >= 32767.0f / 32768.0f;
  EXPECT_GE(fullScale, infinite);
  EXPECT_TRUE(Contains(asPcm.out, "clipped samples: " + std::to_string(fullScale) + "\n")) << asPcm.out;
  EXPECT_TRUE(Contains(asPcm.out, "output samples beyond the float range: " + std::to_string(infinite))) << asPcm.out;

  for (const char* format : {"float", "pcm16"}) {
    const RunResult quiet = render(std::string("quiet-") + format + ".wav", {"--format", format, "--quiet"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_TRUE(quiet.out.empty()) << quiet.out;
    EXPECT_TRUE(
        Contains(quiet.err, "warning: " + std::to_string(infinite) + " output samples were beyond the float range"))
        << quiet.err;
  }
  // Nothing to say about an ordinary render.
  ASSERT_TRUE(WriteSound(Path("plain.wav"), TestSound(2, 1000)));
  const RunResult plain = Run({Path("plain.wav"), Path("plain-out.wav"), "--quiet"});
  EXPECT_TRUE(plain.err.empty()) << plain.err;
}

// Whatever the container, and however the input ends early (cut before the render, a pipe that
// delivers less than its header claims, a file cut while it is read), the render says so.
TEST_F(Render, EveryInputShorterThanItsHeaderSaysIsTold) {
  struct Case {
    const char* name;
    int format;
    int32_t channels = 2;
  } const containers[] = {
      {"cut.au", SF_FORMAT_AU | SF_FORMAT_FLOAT},        {"cut.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},
      {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},      {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
      {"cut.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT},    {"cut.nist", SF_FORMAT_NIST | SF_FORMAT_PCM_16},
      {"cut.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16},     {"cut.avr", SF_FORMAT_AVR | SF_FORMAT_PCM_16},
      {"cut.mpc2k", SF_FORMAT_MPC2K | SF_FORMAT_PCM_16}, {"cut.mat", SF_FORMAT_MAT5 | SF_FORMAT_FLOAT},
      {"cut.mat4", SF_FORMAT_MAT4 | SF_FORMAT_PCM_16},   {"cut.iff", SF_FORMAT_SVX | SF_FORMAT_PCM_16, 1},
      {"cut.sds", SF_FORMAT_SDS | SF_FORMAT_PCM_16, 1}};
  for (const Case& c : containers) {
    ASSERT_TRUE(WriteSound(Path(c.name), TestSound(c.channels, 4000), c.format)) << c.name;
    struct stat info {};
    ASSERT_EQ(stat(Path(c.name).c_str(), &info), 0);
    ASSERT_EQ(truncate(Path(c.name).c_str(), info.st_size / 2), 0);
    const RunResult r = Run({Path(c.name), Path("out.wav"), "--overwrite"});
    EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    EXPECT_TRUE(Contains(r.err, "warning: '" + Path(c.name) + "' ends before its header says")) << c.name << r.err;
    EXPECT_TRUE(Contains(r.out, "note: the input ends before its header says")) << c.name << r.out;
    EXPECT_LT(ReadSound(Path("out.wav")).Frames(), 4000) << c.name;
  }

  // Through a pipe the library cannot check the header: what is read is held against the claim,
  // unless the header leaves the length open, as a stream's does.
  ASSERT_TRUE(WriteSound(Path("whole.wav"), TestSound(2, 1000)));
  std::ifstream file(Path("whole.wav"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  for (const uint32_t claim : {uint32_t{16000}, uint32_t{0xFFFFFFFF}}) {
    std::string piped = bytes;
    std::memcpy(piped.data() + data + 4, &claim, sizeof claim);
    std::ofstream(Path("piped.wav"), std::ios::binary) << piped;
    const RunResult r = RunFromPipe("cat '" + Path("piped.wav") + "'", Path("out.wav"), "--overwrite --quiet");
    EXPECT_EQ(r.exitCode, 0) << claim;
    const std::string& err = r.err;
    if (claim == 16000) {
      EXPECT_TRUE(Contains(err, "ends before its header says (its header gives 2000 frames, 1000 could be read)"))
          << err;
    } else {
      EXPECT_TRUE(err.empty()) << err;
    }
    EXPECT_EQ(ReadSound(Path("out.wav")).Frames(), 1000);
  }
  // An AIFF stream whose frame count and sound size both claim more than arrives: the warning gives
  // what was read, not another header field as what the file holds.
  ASSERT_TRUE(WriteSound(Path("whole.aiff"), TestSound(2, 1000), SF_FORMAT_AIFF | SF_FORMAT_PCM_16));
  std::ifstream aiff(Path("whole.aiff"), std::ios::binary);
  std::string header((std::istreambuf_iterator<char>(aiff)), std::istreambuf_iterator<char>());
  const size_t comm = header.find("COMM"), ssnd = header.find("SSND");
  ASSERT_NE(comm, std::string::npos);
  ASSERT_NE(ssnd, std::string::npos);
  header.replace(comm + 10, 4, "\x7f\xff\xff\xff", 4);
  header.replace(ssnd + 4, 4, "\xff\xff\xff\xf0", 4);
  std::ofstream(Path("piped.aiff"), std::ios::binary) << header;
  const RunResult aiffRun = RunFromPipe("cat '" + Path("piped.aiff") + "'", Path("out.wav"), "--overwrite --quiet");
  EXPECT_EQ(aiffRun.exitCode, 0);
  const std::string& aiffErr = aiffRun.err;
  EXPECT_TRUE(Contains(aiffErr, ", 1000 could be read); rendered the 1000 frames read")) << aiffErr;
  EXPECT_FALSE(Contains(aiffErr, "the file holds")) << aiffErr;
  EXPECT_EQ(ReadSound(Path("out.wav")).Frames(), 1000);

  // Containers whose length the library takes from the file's size alone, so that a pipe's is
  // unknown to it: the header's own count is the claim.
  for (const Case& c : containers) {
    const int major = c.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_W64 && major != SF_FORMAT_AVR && major != SF_FORMAT_MPC2K && major != SF_FORMAT_SVX)
      continue;
    ASSERT_TRUE(WriteSound(Path(c.name), TestSound(c.channels, 4000), c.format)) << c.name;
    struct stat info {};
    ASSERT_EQ(stat(Path(c.name).c_str(), &info), 0);
    const RunResult r = RunFromPipe("head -c " + std::to_string(info.st_size / 2) + " '" + Path(c.name) + "'",
                                    Path("out.wav"), "--overwrite --quiet");
    EXPECT_EQ(r.exitCode, 0) << c.name;
    const std::string& err = r.err;
    EXPECT_TRUE(Contains(err, "ends before its header says (its header gives 4000 frames, ")) << c.name << ": " << err;
  }

  // Cut while the render reads it.
  ASSERT_TRUE(WriteSound(Path("long.wav"), TestSound(2, 192000 * 30, 192000)));
  const pid_t pid = StartLongRender({TARNIVO_HOST_TOOL, "render", Path("long.wav"), Path("long-out.wav"), "--set",
                                     "Oversampling=1", "--module", TARNIVO_MODULE},
                                    Path("err.txt"));
  ASSERT_GT(pid, 0);
  ASSERT_EQ(truncate(Path("long.wav").c_str(), 192000 * 8), 0);
  EXPECT_EQ(ExitCodeOf(pid), 0);
  const std::string err = tarnivo::test::ReadAll(Path("err.txt"));
  EXPECT_TRUE(Contains(err, "'" + Path("long.wav") + "' ends before its header says (its header gives 5760000 frames"))
      << err;
  EXPECT_LT(ReadSound(Path("long-out.wav")).Frames(), 192000 * 30);
}

TEST_F(Render, AnInterruptedRenderLeavesNothingBehind) {
  // Long enough to be still running when the signal comes.
  ASSERT_TRUE(WriteSound(Path("long.wav"), TestSound(2, 192000 * 30, 192000)));
  const pid_t pid = StartLongRender({TARNIVO_HOST_TOOL, "render", Path("long.wav"), Path("out.wav"), "--set",
                                     "Oversampling=1", "--module", TARNIVO_MODULE});
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(ExitCodeOf(pid), 1);
  EXPECT_EQ(Files(), std::vector<std::string>{"long.wav"});
}

TEST_F(Render, AnOutputThatAppearsDuringTheRenderIsKept) {
  ASSERT_TRUE(WriteSound(Path("long.wav"), TestSound(2, 192000 * 5, 192000)));
  const pid_t pid = StartLongRender({TARNIVO_HOST_TOOL, "render", Path("long.wav"), Path("out.wav"), "--set",
                                     "Oversampling=1", "--module", TARNIVO_MODULE});
  ASSERT_GT(pid, 0);
  FILE* other = std::fopen(Path("out.wav").c_str(), "wx");
  ASSERT_NE(other, nullptr);
  std::fputs("someone else's", other);
  std::fclose(other);
  EXPECT_EQ(ExitCodeOf(pid), 1);
  EXPECT_EQ(Files(), (std::vector<std::string>{"long.wav", "out.wav"}));
  std::ifstream kept(Path("out.wav"));
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "someone else's");
}

// A state that cannot be saved once the sound is in place fails the render, and says that the
// sound file was written all the same.
TEST_F(Render, AFailedSaveStateSaysTheSoundFileWasWritten) {
  ASSERT_TRUE(WriteSound(Path("long.wav"), TestSound(2, 192000 * 5, 192000)));
  const std::string folder = Path("states");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string errPath = Path("err.txt");
  const pid_t pid = StartLongRender({TARNIVO_HOST_TOOL, "render", Path("long.wav"), Path("out.wav"), "--set",
                                     "Oversampling=1", "--save-state", folder + "/s.state", "--module", TARNIVO_MODULE},
                                    errPath);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(rmdir(folder.c_str()), 0);
  EXPECT_EQ(ExitCodeOf(pid), 1);
  const std::string err = tarnivo::test::ReadAll(errPath);
  EXPECT_TRUE(Contains(err, "--save-state: cannot create a file in '" + folder + "'")) << err;
  EXPECT_TRUE(Contains(err, "(the sound file '" + Path("out.wav") + "' was written)\n")) << err;
  EXPECT_EQ(Files(), (std::vector<std::string>{"err.txt", "long.wav", "out.wav"}));
}

// Nothing read gives no speed to report.
TEST_F(Render, AnEmptyInputsSummaryGivesNoSpeed) {
  ASSERT_TRUE(WriteSound(Path("empty.wav"), TestSound(2, 0)));
  const RunResult r = Run({Path("empty.wav"), Path("out.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "frames: 0 (")) << r.out;
  EXPECT_FALSE(Contains(r.out, "speed")) << r.out;
}

TEST_F(Render, MakeSignalWritesTheSameSignalEveryTime) {
  for (const char* name : {"a.wav", "b.wav"}) {
    const RunResult r = RunTool(TARNIVO_HOST_TOOL, {"make-signal", Path(name), "--seconds", "0.5", "--rate", "44100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "22050 frames, 44100 Hz, stereo")) << r.out;
  }
  const Sound a = ReadSound(Path("a.wav"));
  EXPECT_EQ(a.rate, 44100);
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.Frames(), 22050);
  EXPECT_EQ(a.samples, ReadSound(Path("b.wav")).samples);
  float peak = 0.0f;
  bool channelsDiffer = false;
  for (int64_t i = 0; i < a.Frames(); ++i) {
    peak = std::max(peak, std::fabs(a.At(i, 0)));
    channelsDiffer = channelsDiffer || a.At(i, 0) != a.At(i, 1);
  }
  EXPECT_NEAR(peak, 0.25f, 0.01f);
  EXPECT_TRUE(channelsDiffer);  // the noise differs between the channels

  const RunResult exists = RunTool(TARNIVO_HOST_TOOL, {"make-signal", Path("a.wav")});
  EXPECT_EQ(exists.exitCode, 2);
  EXPECT_TRUE(Contains(exists.err, "exists")) << exists.err;
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"--seconds", "0"},
                                                                                   {"--seconds", "x"},
                                                                                   {"--seconds", "1e-9"},
                                                                                   {"--seconds", "0.00002"},
                                                                                   {"--rate", "100"},
                                                                                   {"--channels", "3"}}) {
    std::vector<std::string> args{"make-signal", Path("c.wav")};
    args.insert(args.end(), bad.begin(), bad.end());
    const RunResult r = RunTool(TARNIVO_HOST_TOOL, args);
    EXPECT_EQ(r.exitCode, 2) << bad[0] << " " << bad[1];
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.wav", "b.wav"}));
}

// One rule for the numbers of every option: decimal, never hexadecimal.
TEST_F(Render, EveryOptionTakesDecimalNumbersOnly) {
  ASSERT_TRUE(WriteSound(Path("in.wav"), TestSound(2, 1000)));
  struct Case {
    std::vector<std::string> args;
    std::string hex;
    std::string decimal;
  } const cases[] = {
      {{"make-signal", Path("out.wav"), "--seconds"}, "0x1", "0.5"},
      {{"render", Path("in.wav"), Path("out.wav"), "--block"}, "0x10", "16"},
      {{"render", Path("in.wav"), Path("out.wav"), "--set"}, "Low Gain=0x3", "Low Gain=3e0"},
      {{"editor", "--snapshot", Path("out.png"), "--scale"}, "0x1", "1.5"},
      {{"editor", "--snapshot", Path("out.png"), "--screen-scale"}, "0x2", "2"},
  };
  for (const Case& c : cases) {
    for (const std::string& value : {c.hex, c.decimal}) {
      std::vector<std::string> args = c.args;
      args.push_back(value);
      if (args[0] != "make-signal") args.insert(args.end(), {"--module", TARNIVO_MODULE});
      const RunResult r = RunTool(TARNIVO_HOST_TOOL, args);
      EXPECT_EQ(r.exitCode, value == c.hex ? 2 : 0) << args[0] << " " << value << ": " << r.err;
      if (value == c.hex) {
        EXPECT_EQ(Files(), std::vector<std::string>{"in.wav"}) << value;
        // The options' refusals say what they take (a --set value's names the parameter's range).
        EXPECT_TRUE(c.args.back() == "--set" || Contains(r.err, "decimal")) << r.err;
      }
      std::remove(Path(args[0] == "editor" ? "out.png" : "out.wav").c_str());
    }
  }
}

// Whatever stops a render or make-signal, its output leaves no trace under any name: signals it
// catches, and SIGKILL, after which nothing can clean up.
TEST_F(Render, NothingIsLeftWhateverStopsTheJob) {
  ASSERT_TRUE(WriteSound(Path("long.wav"), TestSound(2, 192000 * 30, 192000)));
  const std::vector<std::string> render{TARNIVO_HOST_TOOL, "render",         Path("long.wav"), Path("out.wav"),
                                        "--set",           "Oversampling=1", "--module",       TARNIVO_MODULE};
  const std::vector<std::string> signal{TARNIVO_HOST_TOOL, "make-signal", Path("out.wav"), "--seconds", "600",
                                        "--rate",          "384000"};
  struct Case {
    const std::vector<std::string>* job;
    int signal;
  } const cases[] = {{&render, SIGQUIT}, {&render, SIGINT},  {&render, SIGKILL},
                     {&signal, SIGINT},  {&signal, SIGTERM}, {&signal, SIGKILL}};
  for (const Case& c : cases) {
    const pid_t pid = StartLongRender(*c.job);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WritingOutput(pid));
    kill(pid, c.signal);
    EXPECT_EQ(ExitCodeOf(pid), c.signal == SIGKILL ? -1 : 1) << (*c.job)[1] << " " << c.signal;
    EXPECT_EQ(Files(), std::vector<std::string>{"long.wav"}) << (*c.job)[1] << " " << c.signal;
  }
}

// nohup leaves the hang-up ignored; the render must not undo that.
TEST_F(Render, AnIgnoredHangUpStaysIgnored) {
  ASSERT_TRUE(WriteSound(Path("long.wav"), TestSound(2, 192000 * 4, 192000)));
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &before);
  const pid_t pid = StartLongRender({TARNIVO_HOST_TOOL, "render", Path("long.wav"), Path("out.wav"), "--set",
                                     "Oversampling=1", "--module", TARNIVO_MODULE});
  sigaction(SIGHUP, &before, nullptr);
  ASSERT_GT(pid, 0);
  kill(pid, SIGHUP);
  EXPECT_EQ(ExitCodeOf(pid), 0);
  EXPECT_EQ(ReadSound(Path("out.wav")).Frames(), 192000 * 4);
}

TEST_F(Render, OutputNamesDevicesAndPermissions) {
  ASSERT_TRUE(WriteSound(Path("in.wav"), TestSound(2, 1000)));
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } const refused[] = {
      {{"-"}, "standard output is not supported"},
      {{"/dev/stdout"}, "standard output is not supported"},
      {{"/dev/./stdout"}, "standard output is not supported"},
      // Never with --overwrite here: a tool that took these for files would replace the links.
      {{"/dev/stderr"}, "one of the tool's open files"},
      {{"/dev/fd/2"}, "one of the tool's open files"},
      {{"/dev/null", "--overwrite"}, "not a regular file"},
  };
  for (const Case& c : refused) {
    for (const char* command : {"render", "make-signal"}) {
      std::vector<std::string> args{command};
      if (std::string(command) == "render") args.push_back(Path("in.wav"));
      args.insert(args.end(), c.args.begin(), c.args.end());
      if (std::string(command) == "render") args.insert(args.end(), {"--module", TARNIVO_MODULE});
      const RunResult r = RunTool(TARNIVO_HOST_TOOL, args);
      EXPECT_EQ(r.exitCode, 2) << command << " " << c.args[0];
      EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    }
  }
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));

  // Names up to the longest the file system takes.
  for (size_t length : {248, 251, 255}) {
    const std::string name = std::string(length - 4, 'n') + ".wav";
    const RunResult r = Run({Path("in.wav"), Path(name), "--quiet"});
    EXPECT_EQ(r.exitCode, 0) << length << ": " << r.err;
    EXPECT_EQ(ReadSound(Path(name)).Frames(), 1000) << length;
    std::remove(Path(name).c_str());
  }

  // A replaced file keeps its permissions; a new one gets what the umask leaves.
  for (mode_t mode : {0600, 0640, 0444}) {
    ASSERT_TRUE(WriteSound(Path("out.wav"), TestSound(1, 10)));
    ASSERT_EQ(chmod(Path("out.wav").c_str(), mode), 0);
    ASSERT_EQ(Run({Path("in.wav"), Path("out.wav"), "--overwrite", "--quiet"}).exitCode, 0);
    struct stat info {};
    ASSERT_EQ(stat(Path("out.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(ReadSound(Path("out.wav")).Frames(), 1000);
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// Cut to 500 frames: 44 bytes of header, a fact and a PEAK chunk of 12 and 32 bytes.
TEST_F(Render, AWavWhoseSoundEndsEarlyIsRenderedAsFarAsItGoesWithAWarning) {
  ASSERT_TRUE(WriteSound(Path("whole.wav"), TestSound(2, 1000)));
  ASSERT_EQ(truncate(Path("whole.wav").c_str(), 44 + 12 + 32 + 500 * 8), 0);
  const RunResult shortened = Run({Path("whole.wav"), Path("short.wav")});
  EXPECT_EQ(shortened.exitCode, 0) << shortened.err;
  EXPECT_TRUE(Contains(shortened.err, "warning: '" + Path("whole.wav") + "' ends before its header says"))
      << shortened.err;
  EXPECT_EQ(ReadSound(Path("short.wav")).Frames(), 500);
}

TEST_F(Render, ASampleRateOfZeroIsRefused) {
  ASSERT_TRUE(WriteSound(Path("rate0.wav"), TestSound(1, 100), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  {
    std::fstream f(Path("rate0.wav"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(24);
    const char zero[4] = {};
    f.write(zero, 4);
  }
  const RunResult rate0 = Run({Path("rate0.wav"), Path("r.wav")});
  EXPECT_EQ(rate0.exitCode, 2);
  EXPECT_TRUE(Contains(rate0.err, "its header gives a sample rate of 0 Hz")) << rate0.err;
}

// Doubles beyond the float range read as infinities: with the infinities and the NaN, silence.
TEST_F(Render, InputSamplesThatAreNoFloatNumbersArePlayedAsSilence) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  SNDFILE* file = sf_open(Path("odd.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  const double odd[] = {0.1, 1e300, -1e300, NAN, INFINITY, 0.2, 0.3, -0.1};
  sf_writef_double(file, odd, 8);
  sf_close(file);

  const RunResult r = Run({Path("odd.wav"), Path("odd-out.wav")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "input samples replaced by silence: 4")) << r.out;
  for (float x : ReadSound(Path("odd-out.wav")).samples) EXPECT_TRUE(std::isfinite(x));
}

TEST_F(Render, TheMasterBypassIsSetByTheTextItIsShownWith) {
  ASSERT_TRUE(WriteSound(Path("in.wav"), TestSound(2, 1000)));
  const RunResult bypass = Run({Path("in.wav"), Path("bypassed.wav"), "--set", "Master Bypass=Off"});
  EXPECT_EQ(bypass.exitCode, 0) << bypass.err;
  EXPECT_TRUE(Contains(bypass.out, "set: \"Master Bypass\" = Off")) << bypass.out;
}

TEST_F(Render, OggOutputsAreVorbis) {
  ASSERT_TRUE(WriteSound(Path("in.wav"), TestSound(2, 1000)));
  for (const char* name : {"out.ogg", "out.oga"}) {
    const RunResult ogg = Run({Path("in.wav"), Path(name)});
    EXPECT_EQ(ogg.exitCode, 0) << ogg.err;
    EXPECT_TRUE(Contains(ogg.out, "Vorbis")) << ogg.out;
    SF_INFO info{};
    SNDFILE* file = sf_open(Path(name).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << name;
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_VORBIS);
    EXPECT_EQ(info.frames, 1000);
    sf_close(file);
  }
}

TEST_F(Render, AnOggOutputTakesNoOtherFormat) {
  ASSERT_TRUE(WriteSound(Path("in.wav"), TestSound(2, 1000)));
  const RunResult given = Run({Path("in.wav"), Path("x.ogg"), "--format", "pcm16"});
  EXPECT_EQ(given.exitCode, 2);
  EXPECT_TRUE(Contains(given.err, "Vorbis")) << given.err;
}

// Whole files whose readers must seek in their headers: through a pipe they would give no sound
// (CAF) or sound read from the wrong byte on (RF64).
TEST_F(Render, InputsThatMustBeSoughtInAreRefusedFromAPipe) {
  for (const int format : {SF_FORMAT_CAF | SF_FORMAT_PCM_16, SF_FORMAT_RF64 | SF_FORMAT_PCM_24}) {
    ASSERT_TRUE(WriteSound(Path("seeks.snd"), TestSound(2, 1000), format));
    const RunResult r = RunFromPipe("cat '" + Path("seeks.snd") + "'", Path("piped.wav"));
    EXPECT_EQ(r.exitCode, 2) << format;
    EXPECT_TRUE(Contains(r.err, "from a pipe, as it must seek in them")) << format;
    struct stat written {};
    EXPECT_NE(stat(Path("piped.wav").c_str(), &written), 0) << format;
  }
}

// A stream's header written before its length is known gives all ones or 0 as its sizes: every
// frame that follows is rendered, whatever the header's sizes would allow.
TEST_F(Render, AStreamOfUnknownLengthIsRenderedToItsEnd) {
  const Sound sound = TestSound(2, 48000);
  const struct {
    const char* name;
    int format;
    uint32_t riff, data;  // the sizes the stream's header gives
    int exitCode;
  } cases[] = {{"all ones", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0xFFFFFFFF, 0xFFFFFFFF, 0},
               {"zero", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 0, 0},
               {"open, data 0", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0xFFFFFFFF, 0, 0},
               {"8-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 0, 0, 0},
               {"big-endian", SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, 0, 0, 0},
               {"extensible", SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 0xFFFFFFFF, 0xFFFFFFFF, 0},
               // Blocks the library must decode: what it would drop fails the render instead.
               {"ADPCM", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 0, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteSound(Path("whole.wav"), sound, c.format));
    ASSERT_EQ(Run({Path("whole.wav"), Path("expected.wav"), "--overwrite", "--quiet"}).exitCode, 0);
    std::ifstream file(Path("whole.wav"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    const bool big = (c.format & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG;
    for (const auto& [at, size] : {std::pair<size_t, uint32_t>{4, c.riff}, {data + 4, c.data}})
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(size >> (big ? 24 - 8 * i : 8 * i));
    std::ofstream(Path("stream.wav"), std::ios::binary) << bytes;
    std::remove(Path("out.wav").c_str());
    const RunResult r = RunFromPipe("cat '" + Path("stream.wav") + "'", Path("out.wav"));
    ASSERT_NE(r.exitCode, -1);
    EXPECT_EQ(r.exitCode, c.exitCode);
    const std::string& err = r.err;
    if (c.exitCode != 0) {
      EXPECT_TRUE(Contains(err, "the stream goes on beyond the 0 frames")) << err;
      EXPECT_FALSE(tarnivo::test::ReadAll(Path("out.wav")).size() > 0);
      continue;
    }
    EXPECT_TRUE(err.empty()) << err;
    EXPECT_TRUE(Contains(r.out, "frames: 48000 "));
    const Sound out = ReadSound(Path("out.wav"));
    EXPECT_EQ(out.Frames(), 48000);
    EXPECT_TRUE(out.samples == ReadSound(Path("expected.wav")).samples);
  }
}

// On a terminal, a stream of unknown length shows the time rendered, not a share of what its
// header's sizes would allow.
TEST_F(Render, AStreamOfUnknownLengthShowsTheTimeDone) {
  std::string stream = "RIFF\xff\xff\xff\xffWAVEfmt ";
  const uint32_t fmt[] = {16, 3 | 2 << 16, 48000, 48000 * 8, 8 | 32 << 16};
  stream.append(reinterpret_cast<const char*>(fmt), sizeof fmt);
  stream += "data\xff\xff\xff\xff";
  stream.append(size_t{48000} * 8, '\0');
  std::ofstream(Path("stream.wav"), std::ios::binary) << stream;
  // Half the sound, a pause long enough for the line to be due, then the rest.
  const std::string command = "{ head -c 192044 " + Path("stream.wav") + "; sleep 1; tail -c +192045 " +
                              Path("stream.wav") + "; } | " TARNIVO_HOST_TOOL " render /dev/stdin " + Path("out.wav") +
                              " --module " TARNIVO_MODULE " >/dev/null";
  const std::string script = "script -qec '" + command + "' /dev/null >'" + Path("tty.txt") + "'";
  ASSERT_EQ(std::system(script.c_str()), 0);
  const std::string shown = tarnivo::test::ReadAll(Path("tty.txt"));
  EXPECT_TRUE(Contains(shown, "\rrendering: ")) << shown;
  EXPECT_FALSE(Contains(shown, "%")) << shown;
}

// Cut short where the library reads on no further (FLAC), can tell no length (Ogg), or refuses the
// file (CAF): each is told as cut short.
TEST_F(Render, FilesCutShortAreRenderedOrRefusedAsCut) {
  const Sound sound = TestSound(2, 192000);
  const struct {
    const char* name;
    int format;
    int exitCode;
    const char* says;
  } cases[] = {{"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0,
                "ends before its header says (its header gives 192000 frames, "},
               {"cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0,
                "is cut short (it stops before its last Ogg page); rendered the "},
               {"cut.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 2,
                "the file is cut short (its header gives 768004 bytes of sound data, the file holds "}};
  for (const auto& c : cases) {
    for (const double part : {0.5, 0.9}) {
      SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(part));
      ASSERT_TRUE(WriteSound(Path(c.name), sound, c.format));
      struct stat info {};
      ASSERT_EQ(stat(Path(c.name).c_str(), &info), 0);
      ASSERT_EQ(truncate(Path(c.name).c_str(), static_cast<off_t>(static_cast<double>(info.st_size) * part)), 0);
      const RunResult r = Run({Path(c.name), Path("out.wav"), "--overwrite"});
      EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
      EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
      EXPECT_FALSE(Contains(r.err, "9223372036854775807")) << r.err;
      if (c.exitCode == 0) {
        const int64_t frames = ReadSound(Path("out.wav")).Frames();
        // Less what the cut page or frame held, and an Ogg file's headers.
        EXPECT_GT(frames, static_cast<int64_t>(192000 * (part - 0.2)));
        EXPECT_LT(frames, 192000);
        EXPECT_TRUE(Contains(r.out, "frames: " + std::to_string(frames) + " ")) << r.out;
      }
    }
  }
  // Through a pipe too, for the Ogg stream: the library notes the missing end as it reads.
  const RunResult piped = RunFromPipe("cat '" + Path("cut.ogg") + "'", Path("out.wav"), "--overwrite --quiet");
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_TRUE(Contains(piped.err, "'/dev/stdin' is cut short (it stops before its last Ogg page)")) << piped.err;
}

// Readers that cannot work through a pipe are refused before anything starts, in our words.
TEST_F(Render, InputsThatCannotComeThroughAPipeAreRefused) {
  for (const int format : {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_VOC | SF_FORMAT_PCM_16}) {
    ASSERT_TRUE(WriteSound(Path("in.snd"), TestSound(2, 1000), format));
    const RunResult r = RunFromPipe("cat '" + Path("in.snd") + "'", Path("out.wav"));
    EXPECT_EQ(r.exitCode, 2) << format;
    const std::string& err = r.err;
    EXPECT_TRUE(Contains(err, (format & SF_FORMAT_FLAC ? "cannot read FLAC files from a pipe; give the file itself"
                                                       : "cannot read VOC files from a pipe; give the file itself")))
        << err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"err.txt", "in.snd"}));
  }
}

// A file-size limit (ulimit -f) stops the write like a full disk, not the tool by a signal.
TEST_F(Render, AFileSizeLimitFailsTheRenderAndLeavesNothing) {
  ASSERT_TRUE(WriteSound(Path("in.wav"), TestSound(2, 48000)));
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 300 * 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  const RunResult r = Run({Path("in.wav"), Path("out.wav")});
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "File too large")) << r.err;
  EXPECT_EQ(Files(), std::vector<std::string>{"in.wav"});
}

// A sync that fails before an output is put in place (the data may not have reached the disk)
// fails the command and keeps the old file, for every output.
TEST_F(Render, AFailedSyncKeepsTheOldFile) {
  ASSERT_TRUE(WriteSound(Path("in.wav"), TestSound(2, 1000)));
  const struct {
    const char* output;
    std::vector<std::string> args;
  } cases[] = {{"out.wav", {"render", Path("in.wav"), Path("out.wav")}},
               {"s.state", {"render", Path("in.wav"), Path("r.wav"), "--save-state", Path("s.state")}},
               {"p.png", {"editor", "--snapshot", Path("p.png")}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    std::ofstream(Path(c.output)) << "the good old file";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--overwrite", "--module", TARNIVO_MODULE});
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanBefore = asan ? asan : "";
    // The sanitizer runtime wants to come first; the preloaded library has nothing for it to watch.
    setenv("ASAN_OPTIONS", (asanBefore + (asan ? ":" : "") + "verify_asan_link_order=0").c_str(), 1);
    setenv("LD_PRELOAD", FAILING_SYNC, 1);
    const RunResult r = RunTool(TARNIVO_HOST_TOOL, args);
    unsetenv("LD_PRELOAD");
    if (asan) {
      setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, "completing the file failed: Input/output error")) << r.err;
    EXPECT_EQ(tarnivo::test::ReadAll(Path(c.output)), "the good old file");
    for (const std::string& name : Files()) EXPECT_NE(name[0], '.') << name;
    std::remove(Path("r.wav").c_str());
  }
}

// A plug-in whose latency changes once it runs: the output stays shifted by the first latency,
// and the summary says so.
TEST_F(Render, ALatencyThatChangesIsNotedAndTheFirstOneCompensated) {
  ASSERT_TRUE(WriteSound(Path("in.wav"), Impulse(1, 4000, 1000)));
  const RunResult r = RunTool(TARNIVO_HOST_TOOL, {"render", Path("in.wav"), Path("out.wav"), "--block", "256",
                                                  "--module", FAKE_LATENCY_CHANGE});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "latency reported: 19 samples, compensated")) << r.out;
  EXPECT_TRUE(Contains(r.out, "note: the latency changed during the render; the output is shifted by 7\n")) << r.out;
  const Sound out = ReadSound(Path("out.wav"));
  EXPECT_EQ(out.Frames(), 4000);
  EXPECT_EQ(PeakFrame(out, 0), 1000 - 7);
}

// A signal that cuts the open of the input short (a pipe nobody writes to) is an interruption,
// not bad input.
TEST_F(Render, AnInterruptedOpenIsAFailure) {
  ASSERT_EQ(mkfifo(Path("pipe.wav").c_str(), 0600), 0);
  const std::string errPath = Path("err.txt");
  const pid_t pid = tarnivo::test::StartTool(
      {TARNIVO_HOST_TOOL, "render", Path("pipe.wav"), Path("out.wav"), "--module", TARNIVO_MODULE}, "/dev/null",
      errPath);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(tarnivo::test::WaitUntilAsleepInOpen(pid));
  kill(pid, SIGTERM);
  // Should the tool wait on regardless, a writer lets it go rather than hold the test.
  for (int i = 0; i < 300; ++i) {
    siginfo_t done{};
    if (waitid(P_PID, pid, &done, WEXITED | WNOHANG | WNOWAIT) == 0 && done.si_pid == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int writer = open(Path("pipe.wav").c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_LT(writer, 0) << "the tool was still opening its input";
  if (writer >= 0) close(writer);
  EXPECT_EQ(ExitCodeOf(pid), 1);
  const std::string err = tarnivo::test::ReadAll(errPath);
  EXPECT_TRUE(Contains(err, "interrupted while opening")) << err;
  EXPECT_EQ(Files(), (std::vector<std::string>{"err.txt", "pipe.wav"}));
}

// make-signal writes a chunk at a time: ten minutes at 384 kHz in stereo held at once were 1.8 GB
// of samples.
TEST_F(Render, MakeSignalHoldsLittleInMemory) {
  const pid_t pid = tarnivo::test::StartTool(
      {TARNIVO_HOST_TOOL, "make-signal", Path("long.wav"), "--seconds", "30", "--rate", "384000"});
  ASSERT_GT(pid, 0);
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadSound(Path("long.wav")).Frames(), 30 * 384000);
  // Held whole, the signal was 92 MB of floats and 74 MB of noise before scaling.
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "peak resident size in KiB";
}

}  // namespace
