#pragma once

// 2:1 decimator: each call takes two consecutive samples of the twice-rate stream,
// older first, band-limits them with a 63-tap linear-phase half-band low-pass and
// returns one sample scaled by 2 (the zero-stuffed mid bands lose half their level
// on the way up). history[0] is the newest sample. Delay: 16 output samples.
//
// Threads: the processing thread; Reset never runs alongside Process. Nothing allocates,
// locks or throws.
struct HalfBandDecimator {
  static constexpr int kLength = 65;
  static constexpr int kCentre = 32;

  double history[kLength];
  double coefficients[kCentre + 1];

  HalfBandDecimator();

  // [processing thread] The newer sample first counts in the next call.
  double Process(double older, double newer);
  // [processing thread] Clears history and tap slots.
  void Reset();
};

namespace halfband {

// Slot j weights the pair w[j] + w[64 - j] of the window; slot 32 is the centre.
inline constexpr double kDecimatorTaps[HalfBandDecimator::kCentre + 1] = {
    0.0,      -0.000016, 0.0,       0.000067,  0.0,     -0.000189, 0.0,       0.000438,  0.0,      -0.000891, 0.0,
    0.001653, 0.0,       -0.002862, 0.0,       0.00469, 0.0,       -0.007364, 0.0,       0.011189, 0.0,       -0.016631,
    0.0,      0.0245,    0.0,       -0.036479, 0.0,     0.056928,  0.0,       -0.101933, 0.0,      0.316897,  0.5,
};

}  // namespace halfband

inline double HalfBandDecimator::Process(double older, double newer) {
  // The window is the history as it would stand after the older sample alone had
  // entered: w[0] = older, w[i] = history[i - 1]. It is read in place.
  for (int j = 0; j <= kCentre; ++j) coefficients[j] = halfband::kDecimatorTaps[j];
  double s = 0.0;
  s += coefficients[0] * (older + history[kLength - 2]);
  for (int j = 1; j < kCentre; ++j) s += coefficients[j] * (history[j - 1] + history[kLength - 2 - j]);
  s = s + 0.5 * history[kCentre - 1];
  for (int i = kLength - 1; i > 1; --i) history[i] = history[i - 2];
  history[1] = older;
  history[0] = newer;
  return s + s;
}
