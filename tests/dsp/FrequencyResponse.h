#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace tarnivo::test {

inline constexpr double kPi = 3.141592653589793;

inline double ToDb(double magnitude) { return 20.0 * std::log10(magnitude); }

// Response of an FIR or truncated impulse response at w radians per sample.
inline std::complex<double> ResponseOf(const std::vector<double>& h, double w) {
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -w * static_cast<double>(n));
  return sum;
}

// H(e^jw) of an unnormalised biquad: (b0 + b1 z⁻¹ + b2 z⁻²) / (a0 + a1 z⁻¹ + a2 z⁻²).
template <typename Record>
std::complex<double> BiquadResponse(const Record& r, double freqHz, double sampleRate) {
  const std::complex<double> zi = std::polar(1.0, -2.0 * kPi * freqHz / sampleRate);
  return (r.b0 + r.b1 * zi + r.b2 * zi * zi) / (r.a0 + r.a1 * zi + r.a2 * zi * zi);
}

template <typename Record>
double BiquadDb(const Record& r, double freqHz, double sampleRate) {
  return ToDb(std::abs(BiquadResponse(r, freqHz, sampleRate)));
}

// Frequencies from 1 Hz to just below Nyquist, log-spaced so the low shelves get as
// many points as the top octave.
inline std::vector<double> LogGrid(double sampleRate, int points = 1200) {
  std::vector<double> f;
  const double top = 0.4999 * sampleRate;
  for (int i = 0; i < points; ++i) f.push_back(std::pow(top, static_cast<double>(i) / (points - 1)));
  return f;
}

}  // namespace tarnivo::test
