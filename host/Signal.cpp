// The test signal of make-signal.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/Render.h"

namespace tarnivo::host {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLevel = 0.25;  // -12 dBFS
constexpr double kFadeSeconds = 0.005;

// splitmix64: the same numbers everywhere, unlike the standard distributions.
class Noise {
 public:
  explicit Noise(uint64_t seed) : mState(seed) {}
  // Uniform in [-1, 1).
  double Next() {
    uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }

 private:
  uint64_t mState;
};

// Raised-cosine fade in over the first and out over the last `fade` frames of [begin, end).
double Envelope(int64_t i, int64_t begin, int64_t end, int64_t fade) {
  const int64_t fromStart = i - begin;
  const int64_t toEnd = end - 1 - i;
  const int64_t edge = std::min(fromStart, toEnd);
  if (fade <= 0 || edge >= fade) return 1.0;
  return 0.5 - 0.5 * std::cos(kPi * static_cast<double>(edge) / static_cast<double>(fade));
}

}  // namespace

std::vector<float> MakeTestSignal(double seconds, int32_t sampleRate, int32_t channels) {
  const int64_t total = std::max<int64_t>(0, std::llround(seconds * sampleRate));
  const int64_t sweepEnd = std::llround(0.6 * static_cast<double>(total));
  const int64_t fade = std::llround(kFadeSeconds * sampleRate);
  std::vector<float> out(static_cast<size_t>(total) * static_cast<size_t>(channels), 0.0f);

  // Sweep: the same in every channel.
  const double f0 = 20.0;
  const double f1 = std::min(20000.0, 0.45 * sampleRate);
  const double length = static_cast<double>(sweepEnd) / sampleRate;
  const double k = std::log(f1 / f0);
  for (int64_t i = 0; i < sweepEnd; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    const double phase = 2.0 * kPi * f0 * length / k * (std::exp(t / length * k) - 1.0);
    const float x = static_cast<float>(kLevel * Envelope(i, 0, sweepEnd, fade) * std::sin(phase));
    for (int32_t c = 0; c < channels; ++c) out[static_cast<size_t>(i * channels + c)] = x;
  }

  // Pink noise, a generator per channel, scaled to the level at its peak.
  std::vector<double> pink(static_cast<size_t>(total - sweepEnd) * static_cast<size_t>(channels));
  double peak = 0.0;
  for (int32_t c = 0; c < channels; ++c) {
    Noise white(0x7A3B1E5Dull + static_cast<uint64_t>(c) * 0x1000193ull);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (int64_t i = sweepEnd; i < total; ++i) {
      const double w = white.Next();
      b0 = 0.99765 * b0 + w * 0.0990460;
      b1 = 0.96300 * b1 + w * 0.2965164;
      b2 = 0.57000 * b2 + w * 1.0526913;
      const double p = (b0 + b1 + b2 + w * 0.1848) * Envelope(i, sweepEnd, total, fade);
      pink[static_cast<size_t>((i - sweepEnd) * channels + c)] = p;
      peak = std::max(peak, std::fabs(p));
    }
  }
  const double scale = peak > 0.0 ? kLevel / peak : 0.0;
  for (size_t j = 0; j < pink.size(); ++j)
    out[static_cast<size_t>(sweepEnd) * static_cast<size_t>(channels) + j] = static_cast<float>(pink[j] * scale);
  return out;
}

int RunMakeSignal(const SignalOptions& options, std::ostream& out, std::ostream& err) {
  auto fail = [&err](int code, const std::string& message) {
    err << "tarnivo-host: make-signal: " << message << "\n";
    return code;
  };
  if (!(options.seconds > 0.0) || options.seconds > 3600.0)
    return fail(kRenderBadInput, "--seconds takes more than 0 and at most 3600");
  if (options.sampleRate < 8000 || options.sampleRate > 384000)
    return fail(kRenderBadInput, "--rate takes 8000 to 384000 Hz");
  if (options.channels != 1 && options.channels != 2) return fail(kRenderBadInput, "--channels takes 1 or 2");
  if (IsDirectory(options.output)) return fail(kRenderBadInput, "'" + options.output + "' is a directory");
  if (PathExists(options.output) && !options.overwrite)
    return fail(kRenderBadInput, "'" + options.output + "' exists; give --overwrite to replace it");
  std::string container, error;
  if (!SoundFileWriter::CheckFormat(options.output, options.sampleRate, options.channels, options.format, &container,
                                    &error))
    return fail(kRenderBadInput, "'" + options.output + "': " + error);

  const std::vector<float> signal = MakeTestSignal(options.seconds, options.sampleRate, options.channels);
  std::unique_ptr<SoundFileWriter> writer =
      SoundFileWriter::Create(options.output, options.sampleRate, options.channels, options.format, &error);
  if (!writer) return fail(kRenderBadInput, "'" + options.output + "': " + error);
  const int64_t frames = static_cast<int64_t>(signal.size()) / options.channels;
  if (!writer->Write(signal.data(), frames, &error) || !writer->Commit(&error, options.overwrite))
    return fail(kRenderFailed, "'" + options.output + "': " + error);
  out << "wrote '" << options.output << "': " << frames << " frames, " << options.sampleRate << " Hz, "
      << (options.channels == 1 ? "mono" : "stereo") << ", " << container << ", " << SampleFormatText(options.format)
      << "\n";
  return kRenderDone;
}

}  // namespace tarnivo::host
