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
constexpr size_t kCountingChunk = size_t{1} << 20;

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
    const size_t stop = i + std::min(count - i, kCountingChunk) / 4 * 4;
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
  int64_t clipped = 0;   // finite samples beyond full scale
  int64_t infinite = 0;  // beyond the float range: finite input can overflow in the chain
  int64_t notNumber = 0;

  // The peak and the clipped count go over finite samples only.
  void Measure(const float* samples, size_t count) {
    int32_t peakBits = 0;
    size_t i = 0;
    while (count - i >= 4) {
      const size_t stop = i + std::min(count - i, kCountingChunk) / 4 * 4;
      Bits4 peaks = {0, 0, 0, 0}, over = peaks, inf = peaks, nan = peaks;
      for (; i < stop; i += 4) {
        Bits4 v;
        std::memcpy(&v, samples + i, sizeof v);
        v &= kMagnitudeBits;
        const Bits4 finite = v < kInfinityBits;
        const Bits4 a = v & finite;
        peaks = a > peaks ? a : peaks;
        over -= a > kOneBits;
        inf -= v == kInfinityBits;
        nan -= v > kInfinityBits;
      }
      for (int l = 0; l < 4; ++l) peakBits = std::max(peakBits, peaks[l]);
      clipped += SumLanes(over);
      infinite += SumLanes(inf);
      notNumber += SumLanes(nan);
    }
    for (; i < count; ++i) {
      const int32_t v = MagnitudeBits(samples[i]);
      const int32_t a = v < kInfinityBits ? v : 0;
      peakBits = std::max(peakBits, a);
      clipped += a > kOneBits;
      infinite += v == kInfinityBits;
      notNumber += v > kInfinityBits;
    }
    float magnitude;
    std::memcpy(&magnitude, &peakBits, sizeof magnitude);
    peak = std::max(peak, static_cast<double>(magnitude));
  }
};

class Progress {
 public:
  Progress(std::ostream& err, bool enabled, int64_t totalFrames, int32_t rate)
      : mErr(err), mEnabled(enabled), mTotal(totalFrames), mRate(rate), mStart(Clock::now()), mLast(mStart) {}

  // Shown only once a render has taken a while, and then a few times a second.
  void Update(int64_t framesDone) {
    if (!mEnabled) return;
    const Clock::time_point now = Clock::now();
    if (now - mStart < std::chrono::milliseconds(500) || now - mLast < std::chrono::milliseconds(200)) return;
    mLast = now;
    // An input whose length is not known beforehand (0 here) gets the time done alone.
    if (mTotal <= 0) {
      mErr << "\rrendering: " << Fixed(static_cast<double>(framesDone) / mRate, 1) << " s" << std::flush;
    } else {
      const int64_t done = std::min(framesDone, mTotal);
      mErr << "\rrendering: " << (100 * done / mTotal) << "% (" << Fixed(static_cast<double>(done) / mRate, 1)
           << " s of " << Fixed(static_cast<double>(mTotal) / mRate, 1) << " s)" << std::flush;
    }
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
  std::string shortfall;         // where the input ended before its header said
  bool cutWithoutClaim = false;  // the shortfall is a cut that no header's length shows

  int Fail(int code, const std::string& message) const {
    err << "tarnivo-host: render: " << message << "\n";
    return code;
  }
};

// What the summary and the warning call a shortfall.
std::string ShortfallText(const RenderJob& job) {
  return job.cutWithoutClaim ? "is cut short" : "ends before its header says";
}

void WarnShortfall(RenderJob& job, const std::string& shortfall, const std::string& rendered) {
  job.shortfall = shortfall;
  job.err << "tarnivo-host: render: warning: " << Quoted(job.options.input) << " " << ShortfallText(job) << " ("
          << shortfall << "); " << rendered << "\n";
}

// Everything about the input, the output's name and the block size, before the module runs.
int CheckRender(RenderJob& job) {
  const RenderOptions& options = job.options;
  if (options.blockSize < 1 || options.blockSize > kMaxRenderBlock) return job.Fail(kExitUsage, BlockSizeRule());
  std::string error;
  if (!CheckOutputPath(options.output, options.overwrite, &error))
    return job.Fail(kExitUsage, Quoted(options.output) + ": " + error);
  if (SameFile(options.output, options.modulePath))
    return job.Fail(kExitUsage, Quoted(options.output) + " is the module as well");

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
                                    " Hz: the plug-in's filters are designed for " + std::to_string(kMinRenderRate) +
                                    " to " + std::to_string(kMaxRenderRate) + " Hz");
  // The raw stream is longer by the latency, which is not known yet; no plug-in reports a second.
  const int64_t frames = in.lengthKnown ? in.frames + (options.raw ? kMaxRenderRate : 0) : -1;
  if (!ChooseOutputFormat(options.output, in.sampleRate, in.channels, options.format, options.formatGiven, frames,
                          &job.format, &error))
    return job.Fail(kExitUsage, Quoted(options.output) + ": " + error);
  if (options.checkFirst) {
    if (const int code = options.checkFirst(&error); code != kExitDone) return job.Fail(code, error);
  }
  // Rendered all the same: what is there is the user's sound, and this says plainly that it ends early.
  if (!in.shortfall.empty())
    WarnShortfall(job, in.shortfall, "rendering the " + std::to_string(in.frames) + " frames it holds");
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

// The buffers of one block, interleaved as the files have it and split per channel as the
// plug-in takes it.
struct BlockBuffers {
  BlockBuffers(int32_t channels, int32_t block)
      : interleaved(static_cast<size_t>(block) * channels),
        in(channels, std::vector<float>(block)),
        out(channels, std::vector<float>(block)),
        inPtrs(channels),
        outPtrs(channels) {
    for (int32_t c = 0; c < channels; ++c) {
      inPtrs[c] = in[c].data();
      outPtrs[c] = out[c].data();
    }
  }
  std::vector<float> interleaved;
  std::vector<std::vector<float>> in, out;
  std::vector<const float*> inPtrs;
  std::vector<float*> outPtrs;
};

// The blocks, from the first (which always runs, even empty, so that the plug-in reports its
// latency) to the last of the tail that the latency delays.
class BlockLoop {
 public:
  explicit BlockLoop(RenderJob& job)
      : mJob(job),
        mChannels(job.in.channels),
        mBlock(job.options.blockSize),
        mBuffers(mChannels, mBlock),
        mIdleInterval(std::max<int64_t>(1, std::llround(job.in.sampleRate * 0.020))),
        mProgress(job.err, job.options.progress, job.in.lengthKnown ? job.in.frames : 0, job.in.sampleRate) {}

  int Run() {
    while (true) {
      if (mJob.interrupted && *mJob.interrupted)
        return Fail("interrupted; " + Quoted(mJob.options.output) + " was not written");
      const int64_t frames = NextInput();
      if (frames < 0) return Fail("reading " + Quoted(mJob.options.input) + " failed: " + mJob.reader->Error());
      if (frames == 0 && mLatencyKnown) break;
      if (const AAX_Result r = Process(frames); r != AAX_SUCCESS)
        return Fail("rendering a block failed with code " + ResultText(r));
      std::string error;
      if (!WriteOutput(frames, &error)) return Fail(Quoted(mJob.options.output) + ": " + error);
      mSinceIdle += frames;
      if (mSinceIdle >= mIdleInterval) {
        mJob.instance->Idle();
        mSinceIdle %= mIdleInterval;
      }
      mProgress.Update(mJob.inputFrames);
    }
    mProgress.Clear();
    return kExitDone;
  }

 private:
  int Fail(const std::string& message) {
    mProgress.Clear();
    return mJob.Fail(kExitFailure, message);
  }

  // The next block's frames from the file, non-finite samples silenced; once the file is done,
  // silence to bring the delayed tail out. The frames in the block, negative on a read error.
  int64_t NextInput() {
    int64_t frames = 0;
    if (!mInputDone) {
      float* interleaved = mBuffers.interleaved.data();
      frames = mJob.reader->Read(interleaved, mBlock);
      if (frames < 0) return frames;
      if (frames < mBlock) mInputDone = true;
      mJob.inputFrames += frames;
      mJob.replaced += SilenceNonFinite(interleaved, static_cast<size_t>(frames) * mChannels);
      Deinterleave(interleaved, mChannels, static_cast<int32_t>(frames), mBuffers.in);
    }
    if (mInputDone && mLatencyKnown) {
      const int64_t tail = std::min<int64_t>(mBlock - frames, mJob.compensated - mTailFrames);
      for (std::vector<float>& channel : mBuffers.in)
        std::fill(channel.begin() + frames, channel.begin() + frames + tail, 0.0f);
      mTailFrames += tail;
      frames += tail;
    }
    return frames;
  }

  // One block through the plug-in, and the latency it reports after it.
  AAX_Result Process(int64_t frames) {
    const Clock::time_point start = Clock::now();
    const AAX_Result rendered = mJob.instance->Render(mBuffers.inPtrs.data(), mChannels, mBuffers.outPtrs.data(),
                                                      mChannels, static_cast<int32_t>(frames));
    mJob.processing += Clock::now() - start;
    if (rendered != AAX_SUCCESS) return rendered;
    mJob.streamFrames += frames;
    const int32_t latency = mJob.instance->Controller().Latency();
    if (!mLatencyKnown) {
      mLatencyKnown = true;
      mJob.lastLatency = latency;
      mJob.compensated = mJob.options.raw ? 0 : latency;
      mToSkip = mJob.compensated;
    } else if (latency != mJob.lastLatency) {
      mJob.latencyChanged = true;
      mJob.lastLatency = latency;
    }
    return AAX_SUCCESS;
  }

  // The block's output, less what the latency still holds back, measured and written.
  bool WriteOutput(int64_t frames, std::string* error) {
    const int64_t skip = std::min(mToSkip, frames);
    mToSkip -= skip;
    const int32_t keep = static_cast<int32_t>(frames - skip);
    float* interleaved = mBuffers.interleaved.data();
    Interleave(mBuffers.out, mChannels, static_cast<int32_t>(skip), keep, interleaved);
    mJob.meter.Measure(interleaved, static_cast<size_t>(keep) * mChannels);
    return mJob.writer->Write(interleaved, keep, error);
  }

  RenderJob& mJob;
  const int32_t mChannels;
  const int32_t mBlock;
  BlockBuffers mBuffers;
  // The host's idle call, offline: once 20 ms of audio have passed, at most once per block.
  const int64_t mIdleInterval;
  int64_t mSinceIdle = 0;
  Progress mProgress;
  int64_t mTailFrames = 0;  // silence fed after the file to bring the delayed tail out
  int64_t mToSkip = 0;      // of the stream, not yet dropped for the latency
  bool mLatencyKnown = false;
  bool mInputDone = false;
};

// Some readers end early without a word where a file holds less than its header claims (a pipe,
// a file cut while it is read): what was read against the claim.
void CheckInputLength(RenderJob& job) {
  const int64_t claimed = job.in.lengthKnown ? job.in.frames : job.in.claimedFrames;
  if (const std::string cut = job.reader->CutWithoutClaim(); job.shortfall.empty() && !cut.empty()) {
    job.cutWithoutClaim = true;
    WarnShortfall(job, cut, "rendered the " + std::to_string(job.inputFrames) + " frames read");
  }
  // A warning given at the open that promised more than the read gave is put right.
  if (!job.shortfall.empty() && !job.cutWithoutClaim && job.in.lengthKnown && job.inputFrames < job.in.frames)
    job.shortfall.clear();
  if (!job.shortfall.empty() || claimed < 0 || job.inputFrames >= claimed) return;
  WarnShortfall(
      job,
      "its header gives " + std::to_string(claimed) + " frames, " + std::to_string(job.inputFrames) + " could be read",
      "rendered the " + std::to_string(job.inputFrames) + " frames read");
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
  out << "  peak output: "
      << (job.meter.infinite > 0 ? std::string("+inf dBFS (beyond the float range)") : Decibels(job.meter.peak))
      << "\n";
  const bool integer = IsIntegerFormat(options.format);
  if (integer) out << "  clipped samples: " << job.meter.clipped + job.meter.infinite << "\n";
  if (job.replaced > 0)
    out << "  input samples replaced by silence: " << job.replaced
        << " (not a number, infinite or beyond the float range)\n";
  if (!job.shortfall.empty()) out << "  note: the input " << ShortfallText(job) << " (" << job.shortfall << ")\n";
  if (job.meter.infinite > 0)
    out << "  output samples beyond the float range: " << job.meter.infinite
        << (integer ? " (clipped to full scale, and among the clipped samples)" : " (written as infinities)") << "\n";
  if (job.meter.notNumber > 0) out << "  output samples not a number: " << job.meter.notNumber << "\n";
  // Nothing read gives no speed worth a figure.
  if (job.inputFrames > 0)
    out << "  speed: "
        << (busy > 0.0 ? Fixed(static_cast<double>(job.streamFrames) / job.in.sampleRate / busy, 1) + "x real time"
                       : std::string("not measurable"))
        << "\n";
  out << "  output: " << job.writer->ContainerName() << ", " << job.format.samplesText << "\n";
}

// What --quiet still says: samples that did not come out as they went in.
void WarnQuietly(const RenderJob& job) {
  const std::string warning = "tarnivo-host: render: warning: ";
  if (job.replaced > 0) job.err << warning << job.replaced << " input samples were not finite and became silence\n";
  if (job.meter.infinite > 0)
    job.err << warning << job.meter.infinite << " output samples were beyond the float range"
            << (IsIntegerFormat(job.options.format) ? " and were clipped\n" : " and were written as infinities\n");
  if (job.meter.notNumber > 0) job.err << warning << job.meter.notNumber << " output samples were not a number\n";
}

}  // namespace

std::string BlockSizeRule() {
  return "--block takes 1 to " + std::to_string(kMaxRenderBlock) + " frames, as a decimal whole number";
}

int RunRender(const RenderOptions& options, std::ostream& out, std::ostream& err,
              const volatile std::sig_atomic_t* interrupted) {
  RenderJob job(options, err);
  job.interrupted = interrupted;
  if (int code = CheckRender(job); code != kExitDone) return code;
  if (int code = SetUpInstance(job); code != kExitDone) return code;
  if (int code = BlockLoop(job).Run(); code != kExitDone) return code;
  CheckInputLength(job);
  std::string error;
  if (!job.writer->Commit(&error, options.overwrite))
    return job.Fail(kExitFailure, Quoted(options.output) + ": " + error);
  if (options.afterRender && !options.afterRender(*job.instance, &error))
    return job.Fail(kExitFailure, error + " (the sound file " + Quoted(options.output) + " was written)");
  if (!options.summary) WarnQuietly(job);
  if (options.summary) PrintSummary(job, out);
  return kExitDone;
}

}  // namespace tarnivo::host
