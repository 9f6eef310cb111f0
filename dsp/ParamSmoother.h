#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

// One-pole smoother that follows a target handed in on every step.
//
// Threads: the processing thread (RenderBlock) and ResetDsp, never at the same time.
// Nothing allocates, locks or throws.
struct ParamSmoother {
  double a = std::exp(-std::numbers::pi / 120.0);
  double b = 1.0 - a;
  double z = 0.0;

  // [processing thread] z is left alone.
  void SetTime(double seconds, double sampleRate) {
    a = std::exp(-2.0 * std::numbers::pi / (sampleRate * seconds));
    b = 1.0 - a;
  }

  // [processing thread] A state that decays toward zero must never sit in the subnormal
  // range, where every step would cost a slow path; -0.0 goes to +0.0 as well.
  double Process(double target) {
    const double next = a * z + b * target;
    const uint64_t bits = std::bit_cast<uint64_t>(next);
    const uint64_t keep = uint64_t{0} - static_cast<uint64_t>((bits & 0x7FF0000000000000ULL) != 0);
    z = std::bit_cast<double>(bits & keep);
    return z;
  }
};
