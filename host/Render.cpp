#include "host/Render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/Format.h"
#include "host/HostServices.h"
#include "host/Instance.h"
#include "host/Module.h"
#include "host/ParamSetting.h"

namespace tarnivo::host {

namespace {

using Clock = std::chrono::steady_clock;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Decibels(double peak) {
  if (!(peak > 0.0)) return "-inf dBFS";
  char text[64];
  std::snprintf(text, sizeof text, "%+.2f dBFS", 20.0 * std::log10(peak));
  return text;
}

// Splits interleaved frames into channel buffers and back. Mono and stereo, the only layouts a
// render takes, get loops of their own without a stride to work out per sample.
void Deinterleave(const float* interleaved, int32_t channels, int32_t frames, std::vector<std::vector<float>>& out) {
  const size_t n = static_cast<size_t>(frames);
  if (channels == 1) {
    std::copy(interleaved, interleaved + n, out[0].data());
  } else if (channels == 2) {
    float* left = out[0].data();
    float* right = out[1].data();
    for (size_t i = 0; i < n; ++i) {
      left[i] = interleaved[2 * i];
      right[i] = interleaved[2 * i + 1];
    }
  } else {
    for (int32_t c = 0; c < channels; ++c)
      for (size_t i = 0; i < n; ++i) out[c][i] = interleaved[i * channels + c];
  }
}

void Interleave(const std::vector<std::vector<float>>& in, int32_t channels, int32_t from, int32_t frames,
                float* interleaved) {
  const size_t n = static_cast<size_t>(frames);
  if (channels == 1) {
    std::copy(in[0].data() + from, in[0].data() + from + n, interleaved);
  } else if (channels == 2) {
    const float* left = in[0].data() + from;
    const float* right = in[1].data() + from;
    for (size_t i = 0; i < n; ++i) {
      interleaved[2 * i] = left[i];
      interleaved[2 * i + 1] = right[i];
    }
  } else {
    for (size_t i = 0; i < n; ++i)
      for (int32_t c = 0; c < channels; ++c) interleaved[i * channels + c] = in[c][from + i];
  }
}

// The checks below work on the bits of four samples at a time (GCC vector types, which -O2 keeps
// as vectors where its own vectoriser would not): with the sign cleared, a float is finite below
// the exponent's all-ones pattern, and finite magnitudes order like their bits.
using Bits4 = int32_t __attribute__((vector_size(16)));
constexpr int32_t kMagnitudeBits = 0x7fffffff;
constexpr int32_t kInfinityBits = 0x7f800000;
constexpr int32_t kOneBits = 0x3f800000;
// Lane counters are emptied this often, long before they could overflow.
constexpr size_t kCountingStretch = size_t{1} << 20;

inline int32_t MagnitudeBits(float x) {
  int32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits & kMagnitudeBits;
}

inline int64_t SumLanes(Bits4 v) { return int64_t{v[0]} + v[1] + v[2] + v[3]; }

// A sample that is not a number, infinite, or was beyond the float range (read as infinite) would
// reach the filters and stay in their state; it is played as silence instead. How many were.
int64_t SilenceNonFinite(float* samples, size_t count) {
  int64_t replaced = 0;
  size_t i = 0;
  while (count - i >= 4) {
    const size_t stop = i + std::min(count - i, kCountingStretch) / 4 * 4;
    Bits4 lanes = {0, 0, 0, 0};
    for (; i < stop; i += 4) {
      Bits4 v;
      std::memcpy(&v, samples + i, sizeof v);
      const Bits4 bad = (v & kMagnitudeBits) >= kInfinityBits;  // -1 where not finite
      v &= ~bad;                                                // +0.0f there
      lanes -= bad;
      std::memcpy(samples + i, &v, sizeof v);
    }
    replaced += SumLanes(lanes);
  }
  for (; i < count; ++i) {
    const bool bad = MagnitudeBits(samples[i]) >= kInfinityBits;
    samples[i] = bad ? 0.0f : samples[i];
    replaced += bad;
  }
  return replaced;
}

struct OutputMeter {
  double peak = 0.0;
  int64_t clipped = 0;
  int64_t nonFinite = 0;

  // The peak and the clipped count go over finite samples only.
  void Measure(const float* samples, size_t count) {
    int32_t peakBits = 0;
    size_t i = 0;
    while (count - i >= 4) {
      const size_t stop = i + std::min(count - i, kCountingStretch) / 4 * 4;
      Bits4 peaks = {0, 0, 0, 0}, over = peaks, bad = peaks;
      for (; i < stop; i += 4) {
        Bits4 v;
        std::memcpy(&v, samples + i, sizeof v);
        v &= kMagnitudeBits;
        const Bits4 finite = v < kInfinityBits;
        const Bits4 a = v & finite;
        peaks = a > peaks ? a : peaks;
        over -= a > kOneBits;
        bad -= ~finite;
      }
      for (int l = 0; l < 4; ++l) peakBits = std::max(peakBits, peaks[l]);
      clipped += SumLanes(over);
      nonFinite += SumLanes(bad);
    }
    for (; i < count; ++i) {
      const int32_t v = MagnitudeBits(samples[i]);
      const bool finite = v < kInfinityBits;
      const int32_t a = finite ? v : 0;
      peakBits = std::max(peakBits, a);
      clipped += a > kOneBits;
      nonFinite += !finite;
    }
    float magnitude;
    std::memcpy(&magnitude, &peakBits, sizeof magnitude);
    peak = std::max(peak, static_cast<double>(magnitude));
  }
};

class Progress {
 public:
  Progress(std::ostream& err, bool enabled, int64_t totalFrames, int32_t rate)
      : mErr(err), mEnabled(enabled && totalFrames > 0), mTotal(totalFrames), mRate(rate), mStart(Clock::now()),
        mLast(mStart) {}

  // Shown only once a render has taken a while, and then a few times a second.
  void Update(int64_t framesDone) {
    if (!mEnabled) return;
    const Clock::time_point now = Clock::now();
    if (now - mStart < std::chrono::milliseconds(500) || now - mLast < std::chrono::milliseconds(200)) return;
    mLast = now;
    const int64_t done = std::min(framesDone, mTotal);
    mErr << "\rrendering: " << (100 * done / mTotal) << "% (" << Fixed(static_cast<double>(done) / mRate, 1)
         << " s of " << Fixed(static_cast<double>(mTotal) / mRate, 1) << " s)" << std::flush;
    mShown = true;
  }

  void Clear() {
    if (mShown) mErr << "\r" << std::string(60, ' ') << "\r" << std::flush;
    mShown = false;
  }

 private:
  std::ostream& mErr;
  bool mEnabled;
  int64_t mTotal;
  int32_t mRate;
  Clock::time_point mStart;
  Clock::time_point mLast;
  bool mShown = false;
};

// What the steps of a render hand on to each other.
struct RenderJob {
  RenderJob(const RenderOptions& o, std::ostream& e) : options(o), err(e) {}

  const RenderOptions& options;
  std::ostream& err;

  const volatile std::sig_atomic_t* interrupted = nullptr;
  std::unique_ptr<SoundFileReader> reader;
  SoundFileInfo in;
  OutputFormat format;

  HostServices services;
  std::unique_ptr<Module> module;
  std::unique_ptr<Instance> instance;
  std::vector<ParamSetting> settings;

  std::unique_ptr<SoundFileWriter> writer;

  // What the block loop found.
  OutputMeter meter;
  Clock::duration processing{};
  int64_t inputFrames = 0;   // read from the file
  int64_t replaced = 0;      // input samples that were not finite, played as silence
  int64_t streamFrames = 0;  // rendered
  int32_t compensated = 0;   // the latency the stream is shifted by
  int32_t lastLatency = 0;
  bool latencyChanged = false;

  int Fail(int code, const std::string& message) const {
    err << "tarnivo-host: render: " << message << "\n";
    return code;
  }
};

// Everything about the input, the output's name and the block size, before the module runs.
int CheckRender(RenderJob& job) {
  const RenderOptions& options = job.options;
  if (options.blockSize < 1 || options.blockSize > kMaxRenderBlock)
    return job.Fail(kExitUsage, "--block takes 1 to " + std::to_string(kMaxRenderBlock) + " frames");
  std::string error;
  if (!CheckOutputPath(options.output, options.overwrite, &error))
    return job.Fail(kExitUsage, Quoted(options.output) + ": " + error);

  job.reader = SoundFileReader::Open(options.input, &error);
  // A signal that cuts the open short (a pipe nobody writes to) is no fault of the input.
  if (!job.reader && job.interrupted && *job.interrupted)
    return job.Fail(kExitFailure, "interrupted while opening " + Quoted(options.input));
  if (!job.reader) return job.Fail(kExitUsage, "cannot read " + Quoted(options.input) + ": " + error);
  const SoundFileInfo& in = job.in = job.reader->Info();
  if (in.channels != 1 && in.channels != 2)
    return job.Fail(kExitUsage, Quoted(options.input) + " has " + std::to_string(in.channels) +
                                         " channels: only mono (1-1) and stereo (2-2) files can be rendered");
  if (in.sampleRate < kMinRenderRate || in.sampleRate > kMaxRenderRate)
    return job.Fail(kExitUsage, Quoted(options.input) + " is at " + std::to_string(in.sampleRate) +
                                         " Hz: the plug-in's filters are designed for " +
                                         std::to_string(kMinRenderRate) + " to " + std::to_string(kMaxRenderRate) +
                                         " Hz");
  // The raw stream is longer by the latency, which is not known yet; no plug-in reports a second.
  const int64_t frames = in.frames + (options.raw ? kMaxRenderRate : 0);
  if (!ChooseOutputFormat(options.output, in.sampleRate, in.channels, options.format, options.formatGiven, frames,
                          &job.format, &error))
    return job.Fail(kExitUsage, Quoted(options.output) + ": " + error);
  if (options.checkFirst) {
    if (const int code = options.checkFirst(&error); code != kExitDone) return job.Fail(code, error);
  }
  // Rendered all the same: what is there is the user's sound, and this says plainly that it ends early.
  if (!in.shortfall.empty())
    job.err << "tarnivo-host: render: warning: " << Quoted(options.input) << " ends before its header says ("
            << in.shortfall << "); rendering the " << in.frames << " frames it holds\n";
  return kExitDone;
}

// The module and one instance, set up like a session being opened: the saved values first, then
// the instance starts.
int SetUpInstance(RenderJob& job) {
  const RenderOptions& options = job.options;
  std::string error;
  InstanceConfig config;
  config.sampleRate = job.in.sampleRate;
  config.inputStemFormat = config.outputStemFormat =
      job.in.channels == 1 ? AAX_eStemFormat_Mono : AAX_eStemFormat_Stereo;
  job.instance = LoadInstance("render", options.modulePath, config, false, job.services, &job.module, job.err);
  if (!job.instance) return kExitFailure;
  Instance& instance = *job.instance;

  // A module that publishes its parameters only when initialised gets the values after its reset.
  std::vector<HostParameter> parameters;
  if (instance.ListParameters(&parameters) != AAX_SUCCESS || parameters.empty()) {
    if (!instance.Initialize(&error)) return job.Fail(kExitFailure, Quoted(options.modulePath) + ": " + error);
    const AAX_Result listed = instance.ListParameters(&parameters);
    if (listed != AAX_SUCCESS)
      return job.Fail(kExitFailure, "reading the host parameters failed with code " + ResultText(listed));
  }
  if (!ResolveParamSettings(parameters, options.settings, &job.settings, &error)) return job.Fail(kExitUsage, error);
  if (options.beforeStart) {
    if (const int code = options.beforeStart(instance, &error); code != kExitDone) return job.Fail(code, error);
  }
  if (!ApplyParamSettings(instance, job.settings, &error)) return job.Fail(kExitFailure, error);
  if (!instance.Initialized() && !instance.Initialize(&error))
    return job.Fail(kExitFailure, Quoted(options.modulePath) + ": " + error);

  job.writer = SoundFileWriter::Create(options.output, job.in.sampleRate, job.in.channels, job.format, &error);
  if (!job.writer) return job.Fail(kExitUsage, Quoted(options.output) + ": " + error);
  return kExitDone;
}

// The blocks, from the first (which always runs, even empty, so that the plug-in reports its
// latency) to the last of the tail that the latency delays.
int RenderBlocks(RenderJob& job, const volatile std::sig_atomic_t* interrupted) {
  const RenderOptions& options = job.options;
  Instance& instance = *job.instance;
  const int32_t channels = job.in.channels;
  const int32_t block = options.blockSize;
  std::vector<float> interleaved(static_cast<size_t>(block) * channels);
  std::vector<std::vector<float>> inBuffers(channels, std::vector<float>(block));
  std::vector<std::vector<float>> outBuffers(channels, std::vector<float>(block));
  std::vector<const float*> inPtrs(channels);
  std::vector<float*> outPtrs(channels);
  for (int32_t c = 0; c < channels; ++c) {
    inPtrs[c] = inBuffers[c].data();
    outPtrs[c] = outBuffers[c].data();
  }

  // The host's idle call, offline: once 20 ms of audio have passed, at most once per block.
  const int64_t idleInterval = std::max<int64_t>(1, std::llround(job.in.sampleRate * 0.020));
  int64_t sinceIdle = 0;

  Progress progress(job.err, options.progress, job.in.frames, job.in.sampleRate);
  auto fail = [&](const std::string& message) {
    progress.Clear();
    return job.Fail(kExitFailure, message);
  };
  std::string error;
  int64_t tailFrames = 0;  // silence fed after the file to bring the delayed tail out
  int64_t toSkip = 0;      // of the stream, not yet dropped for the latency
  bool latencyKnown = false;
  bool inputDone = false;

  while (true) {
    if (interrupted && *interrupted) return fail("interrupted; " + Quoted(options.output) + " was not written");
    int64_t frames = 0;
    if (!inputDone) {
      frames = job.reader->Read(interleaved.data(), block);
      if (frames < 0) return fail("reading " + Quoted(options.input) + " failed");
      if (frames < block) inputDone = true;
      job.inputFrames += frames;
      job.replaced += SilenceNonFinite(interleaved.data(), static_cast<size_t>(frames) * channels);
      Deinterleave(interleaved.data(), channels, static_cast<int32_t>(frames), inBuffers);
    }
    if (inputDone && latencyKnown) {
      const int64_t tail = std::min<int64_t>(block - frames, job.compensated - tailFrames);
      for (int32_t c = 0; c < channels; ++c)
        std::fill(inBuffers[c].begin() + frames, inBuffers[c].begin() + frames + tail, 0.0f);
      tailFrames += tail;
      frames += tail;
    }
    if (frames == 0 && latencyKnown) break;

    const Clock::time_point start = Clock::now();
    const AAX_Result rendered =
        instance.Render(inPtrs.data(), channels, outPtrs.data(), channels, static_cast<int32_t>(frames));
    job.processing += Clock::now() - start;
    if (rendered != AAX_SUCCESS) return fail("rendering a block failed with code " + std::to_string(rendered));
    job.streamFrames += frames;

    const int32_t latency = instance.Controller().Latency();
    if (!latencyKnown) {
      latencyKnown = true;
      job.lastLatency = latency;
      job.compensated = options.raw ? 0 : latency;
      toSkip = job.compensated;
    } else if (latency != job.lastLatency) {
      job.latencyChanged = true;
      job.lastLatency = latency;
    }

    const int64_t skip = std::min(toSkip, frames);
    toSkip -= skip;
    const int32_t keep = static_cast<int32_t>(frames - skip);
    Interleave(outBuffers, channels, static_cast<int32_t>(skip), keep, interleaved.data());
    job.meter.Measure(interleaved.data(), static_cast<size_t>(keep) * channels);
    if (!job.writer->Write(interleaved.data(), keep, &error)) return fail(Quoted(options.output) + ": " + error);

    sinceIdle += frames;
    if (sinceIdle >= idleInterval) {
      instance.Idle();
      sinceIdle %= idleInterval;
    }
    progress.Update(job.inputFrames);
  }
  progress.Clear();
  return kExitDone;
}

void PrintSummary(const RenderJob& job, std::ostream& out) {
  const RenderOptions& options = job.options;
  const double seconds = static_cast<double>(job.inputFrames) / job.in.sampleRate;
  const double busy = std::chrono::duration<double>(job.processing).count();
  out << "rendered " << Quoted(options.input) << " into " << Quoted(options.output) << "\n";
  out << "  frames: " << job.inputFrames << " (" << Fixed(seconds, 3) << " s at " << job.in.sampleRate << " Hz, "
      << (job.in.channels == 1 ? "mono 1-1" : "stereo 2-2") << ", blocks of " << options.blockSize << ")\n";
  for (const ParamSetting& s : job.settings) out << "  set: \"" << s.name << "\" = " << s.shown << "\n";
  out << "  latency reported: " << job.lastLatency << " samples, "
      << (options.raw ? "not compensated (--raw)" : "compensated") << "\n";
  if (job.latencyChanged)
    out << "  note: the latency changed during the render; the output is shifted by " << job.compensated << "\n";
  out << "  peak output: " << Decibels(job.meter.peak) << "\n";
  if (IsIntegerFormat(options.format)) out << "  clipped samples: " << job.meter.clipped << "\n";
  if (job.replaced > 0)
    out << "  input samples replaced by silence: " << job.replaced
        << " (not a number, infinite or beyond the float range)\n";
  if (!job.in.shortfall.empty()) out << "  note: the input ends before its header says (" << job.in.shortfall << ")\n";
  if (job.meter.nonFinite > 0) out << "  samples not a number: " << job.meter.nonFinite << "\n";
  out << "  speed: "
      << (busy > 0.0 ? Fixed(static_cast<double>(job.streamFrames) / job.in.sampleRate / busy, 1) + "x real time"
                     : std::string("not measurable"))
      << "\n";
  out << "  output: " << job.format.containerName << ", " << job.format.samplesText << "\n";
}

}  // namespace

int RunRender(const RenderOptions& options, std::ostream& out, std::ostream& err,
              const volatile std::sig_atomic_t* interrupted) {
  RenderJob job(options, err);
  job.interrupted = interrupted;
  if (int code = CheckRender(job); code != kExitDone) return code;
  if (int code = SetUpInstance(job); code != kExitDone) return code;
  if (int code = RenderBlocks(job, interrupted); code != kExitDone) return code;
  std::string error;
  if (!job.writer->Commit(&error, options.overwrite))
    return job.Fail(kExitFailure, Quoted(options.output) + ": " + error);
  if (options.afterRender && !options.afterRender(*job.instance, &error)) return job.Fail(kExitFailure, error);
  if (job.replaced > 0 && !options.summary)
    err << "tarnivo-host: render: warning: " << job.replaced << " input samples were not finite and became silence\n";
  if (options.summary) PrintSummary(job, out);
  return kExitDone;
}

}  // namespace tarnivo::host
