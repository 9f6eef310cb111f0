// The test signal of make-signal.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/ExitCodes.h"
#include "host/Signal.h"

namespace tarnivo::host {

namespace {

constexpr double kPi = 3.14159265358979323846;
// An amplitude of 0.25 is 20·log10(0.25) ≈ -12.04 dB of full scale.
constexpr double kLevel = 0.25;  // -12 dBFS
// At 48000 Hz, 5 ms rounds to 240 frames.
constexpr double kFadeSeconds = 0.005;

// splitmix64: the same numbers everywhere, unlike the standard distributions.
class Noise {
 public:
  explicit Noise(uint64_t seed) : mState(seed) {}
  uint64_t State() const { return mState; }
  // Uniform in [-1, 1).
  double Next() {
    // The state moves by a fixed step on each call and is then mixed, so the sequence depends only
    // on the seed.
    uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits give an integer in [0, 2^53). Scaled by 2/2^53 that is [0, 2), and the minus
    // one shifts it to [-1, 1).
    return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }

 private:
  uint64_t mState;
};

// Raised-cosine fade in over the first and out over the last `fade` frames of [begin, end).
double Envelope(int64_t i, int64_t begin, int64_t end, int64_t fade) {
  // The frame's distance to the nearer edge of [begin, end). With fade 240, the first and last
  // frames get 0, a distance of 120 gets 0.5, and 240 or more gets 1.
  const int64_t fromStart = i - begin;
  const int64_t toEnd = end - 1 - i;
  const int64_t edge = std::min(fromStart, toEnd);
  // When fade is zero or less, nothing fades.
  if (fade <= 0 || edge >= fade) return 1.0;
  return 0.5 - 0.5 * std::cos(kPi * static_cast<double>(edge) / static_cast<double>(fade));
}

}  // namespace

// Four seconds at 48000 Hz give mTotal 192000, mSweepEnd 115200 and mFade 240. A negative length
// is clamped to 0 frames.
TestSignal::TestSignal(double seconds, int32_t sampleRate, int32_t channels)
    : mTotal(std::max<int64_t>(0, std::llround(seconds * sampleRate))),
      mSweepEnd(std::llround(0.6 * static_cast<double>(mTotal))),
      mFade(std::llround(kFadeSeconds * sampleRate)),
      mRate(sampleRate),
      mChannels(channels) {
  mF0 = 20.0;
  // At 44100 Hz the sweep ends at 0.45·44100 = 19845 Hz; from 48000 Hz up it ends at 20000 Hz.
  const double f1 = std::min(20000.0, 0.45 * sampleRate);
  mLength = static_cast<double>(mSweepEnd) / sampleRate;
  // K = ln(f1/f0). With the section's length L, the frequency at time t is f0·exp(t·K/L), which is
  // 20 Hz at the start and f1 at L.
  mK = std::log(f1 / mF0);
  // The pink noise is scaled to the level at its peak: one pass to find the peak, and the generators
  // start again for the chunks handed out.
  double peak = 0.0;
  for (int32_t c = 0; c < channels; ++c) {
    // The seed expression must match the one at the second pass below, or the peak found here
    // would not be the peak of the noise handed out.
    Pink pink{0x7A3B1E5Dull + static_cast<uint64_t>(c) * 0x1000193ull};
    for (int64_t i = mSweepEnd; i < mTotal; ++i) peak = std::max(peak, std::fabs(PinkSample(pink, i)));
  }
  // A zero peak, as when the noise section holds no frames, gives a scale of 0, so the noise is
  // silent.
  mScale = peak > 0.0 ? kLevel / peak : 0.0;
  for (int32_t c = 0; c < channels; ++c) mPink.push_back(Pink{0x7A3B1E5Dull + static_cast<uint64_t>(c) * 0x1000193ull});
}

double TestSignal::PinkSample(Pink& pink, int64_t i) const {
  // PinkSample is const but advances the Pink it is given: one white sample from a Noise that
  // starts from pink.state, and the state is stored back afterwards.
  Noise white(pink.state);
  const double w = white.Next();
  pink.state = white.State();
  // Three leaky integrators with different decays, summed with part of the white sample. The sum
  // is shaped by the envelope of the noise section, [mSweepEnd, mTotal).
  pink.b0 = 0.99765 * pink.b0 + w * 0.0990460;
  pink.b1 = 0.96300 * pink.b1 + w * 0.2965164;
  pink.b2 = 0.57000 * pink.b2 + w * 1.0526913;
  return (pink.b0 + pink.b1 + pink.b2 + w * 0.1848) * Envelope(i, mSweepEnd, mTotal, mFade);
}

int64_t TestSignal::Next(float* out, int64_t frames) {
  // Clamped to the frames left, so the result is 0 at the end and for a request of zero or fewer
  // frames.
  const int64_t n = std::max<int64_t>(0, std::min(frames, mTotal - mAt));
  for (int64_t k = 0; k < n; ++k, ++mAt) {
    const int64_t i = mAt;
    float* frame = out + k * mChannels;
    if (i < mSweepEnd) {
      // Sweep: the same in every channel.
      const double t = static_cast<double>(i) / mRate;
      // The integral of 2π·f0·exp(t·K/L) from 0 to t, so the phase stays continuous while the
      // frequency rises exponentially.
      const double phase = 2.0 * kPi * mF0 * mLength / mK * (std::exp(t / mLength * mK) - 1.0);
      const float x = static_cast<float>(kLevel * Envelope(i, 0, mSweepEnd, mFade) * std::sin(phase));
      for (int32_t c = 0; c < mChannels; ++c) frame[c] = x;
    } else {
      // Pink noise, a generator per channel.
      for (int32_t c = 0; c < mChannels; ++c) frame[c] = static_cast<float>(PinkSample(mPink[c], i) * mScale);
    }
  }
  return n;
}

// Every option is checked before anything is created, and each refusal there returns kExitUsage
// with a message on err.
int RunMakeSignal(const SignalOptions& options, std::ostream& out, std::ostream& err,
                  const volatile std::sig_atomic_t* interrupted) {
  auto fail = [&err](int code, const std::string& message) {
    err << "tarnivo-host: make-signal: " << message << "\n";
    return code;
  };
  // Written as !(seconds > 0) so that a NaN length is refused as well.
  if (!(options.seconds > 0.0) || options.seconds > 3600.0)
    return fail(kExitUsage, "--seconds takes at least one frame and at most 3600");
  if (options.sampleRate < 8000 || options.sampleRate > 384000)
    return fail(kExitUsage, "--rate takes 8000 to 384000 Hz");
  if (options.channels != 1 && options.channels != 2) return fail(kExitUsage, "--channels takes 1 or 2");
  // 0.0001 s at 8000 Hz is 0.8 of a frame, so it is refused here.
  if (options.seconds * options.sampleRate < 1.0)
    return fail(kExitUsage, "--seconds gives less than one frame at " + std::to_string(options.sampleRate) + " Hz");
  const std::string quoted = Quoted(options.output);
  std::string error;
  if (!CheckOutputPath(options.output, options.overwrite, &error)) return fail(kExitUsage, quoted + ": " + error);
  // ChooseOutputFormat gets the frame count so that it can switch a WAV output past 4 GiB to RF64,
  // or refuse containers that cannot grow that large.
  const int64_t frames = std::max<int64_t>(0, std::llround(options.seconds * options.sampleRate));
  OutputFormat format;
  if (!ChooseOutputFormat(options.output, options.sampleRate, options.channels, options.format, options.formatGiven,
                          frames, &format, &error))
    return fail(kExitUsage, quoted + ": " + error);

  // Until Commit succeeds, the writer's destructor discards the file, so every early return below
  // leaves no output behind.
  std::unique_ptr<SoundFileWriter> writer =
      SoundFileWriter::Create(options.output, options.sampleRate, options.channels, format, &error);
  if (!writer) return fail(kExitUsage, quoted + ": " + error);
  TestSignal signal(options.seconds, options.sampleRate, options.channels);
  constexpr int64_t kChunk = 65536;
  std::vector<float> chunk(static_cast<size_t>(kChunk) * options.channels);
  // Next returns 0 once all mTotal frames have been handed out, and that ends the loop.
  while (const int64_t n = signal.Next(chunk.data(), kChunk)) {
    // Checked before each chunk and once more after the last, so an interrupt stops the command
    // before Commit can place the file.
    if (interrupted && *interrupted) return fail(kExitFailure, "interrupted; " + quoted + " was not written");
    if (!writer->Write(chunk.data(), n, &error)) return fail(kExitFailure, quoted + ": " + error);
  }
  if (interrupted && *interrupted) return fail(kExitFailure, "interrupted; " + quoted + " was not written");
  // Commit flushes, closes and links the file into place; overwrite decides whether it may replace
  // an existing file.
  if (!writer->Commit(&error, options.overwrite)) return fail(kExitFailure, quoted + ": " + error);
  out << "wrote " << quoted << ": " << signal.Frames() << " frames, " << options.sampleRate << " Hz, "
      << (options.channels == 1 ? "mono" : "stereo") << ", " << format.containerName << ", " << format.samplesText
      << "\n";
  return kExitDone;
}

}  // namespace tarnivo::host
