#pragma once

// 127-tap linear-phase half-band low-pass, one sample in, one out, for 2x up- and
// down-sampling. history[0] is the newest sample. An offset whose sign flips every
// call rides on the input and is taken off the output, so the history never holds
// denormals.
//
// Threads: the processing thread; Reset never runs alongside Process. Nothing allocates,
// locks or throws.
struct HalfBandFilter {
  static constexpr int kLength = 129;
  static constexpr int kCentre = 64;

  double denormalOffset;
  double history[kLength];
  double coefficients[kLength];

  HalfBandFilter();

  // [processing thread] Delays by 64 calls.
  double Process(double x);
  // [processing thread] Clears history and tap slots; the offset keeps its sign.
  void Reset();
};

namespace halfband {

// Slot j weights the pair history[j] + history[128 - j]; slot 64 is the centre.
inline constexpr double kFilterTaps[HalfBandFilter::kCentre + 1] = {
    0.0, -0.000005, 0.0, 0.000012,  0.0, -0.000025, 0.0, 0.000045,  0.0, -0.000075, 0.0, 0.000118,  0.0, -0.00018,
    0.0, 0.000264,  0.0, -0.000377, 0.0, 0.000524,  0.0, -0.000713, 0.0, 0.000954,  0.0, -0.001255, 0.0, 0.001627,
    0.0, -0.002082, 0.0, 0.002635,  0.0, -0.003301, 0.0, 0.004099,  0.0, -0.005051, 0.0, 0.006187,  0.0, -0.007542,
    0.0, 0.009163,  0.0, -0.011119, 0.0, 0.013505,  0.0, -0.01647,  0.0, 0.020254,  0.0, -0.025272, 0.0, 0.032309,
    0.0, -0.043056, 0.0, 0.061915,  0.0, -0.105047, 0.0, 0.317956,  0.5,
};

}  // namespace halfband

inline double HalfBandFilter::Process(double x) {
  denormalOffset = -denormalOffset;
  for (int i = kLength - 1; i > 0; --i) history[i] = history[i - 1];
  history[0] = x + denormalOffset;
  // Rewritten every call, so a record whose slots a reset cleared filters at once.
  for (int j = 0; j <= kCentre; ++j) coefficients[j] = halfband::kFilterTaps[j];
  // Pairs summed before weighting, zero taps included, strictly in slot order.
  double y = 0.0;
  for (int j = 0; j < kCentre; ++j) y += coefficients[j] * (history[j] + history[kLength - 1 - j]);
  y = y + 0.5 * history[kCentre];
  return y - denormalOffset;
}
