/*
 * Turns gain, frequency, Q and mode into the step's coefficients; SetGain must run first, because
 * Design reads A and sqrtA for the bell and the shelves.
 */
#include "dsp/StateVariableFilter.h"

#include <cmath>
#include <numbers>

void StateVariableFilter::SetGain(double gainDb) {
  // A is 10^(dB/40), so A*A is the linear gain; for example, 6 dB gives A ≈ 1.413 and A*A ≈ 1.995.
  A = std::pow(10.0, gainDb / 40.0);
  sqrtA = std::sqrt(A);
}

void StateVariableFilter::Design(double freqHz, double q, SvfMode mode, double sampleRate) {
  // This is the prewarped integrator gain; at freqHz = sampleRate/4, g = tan(pi/4) = 1.
  double g = std::tan((freqHz / sampleRate) * std::numbers::pi);
  const double k = mode == kBell ? 1.0 / (q * A) : 1.0 / q;
  // Out-of-range modes keep whatever design was in force.
  if (mode < kLowpass || mode > kHighShelf) return;
  if (mode == kLowShelf) {
    g = g / sqrtA;
  } else if (mode == kHighShelf) {
    g = g * sqrtA;
  }
  // For example, g = 1 and k = 1 give a1 = 1/3, and then a2 = a3 = 1/3.
  a1 = 1.0 / ((g + k) * g + 1.0);
  a2 = a1 * g;
  a3 = a2 * g;
  switch (mode) {
    case kLowpass:
      m0 = 0.0;
      m1 = 0.0;
      m2 = 1.0;
      break;
    case kBandpass:
      m0 = 0.0;
      m1 = 1.0;
      m2 = 0.0;
      break;
    case kHighpass:
      m0 = 1.0;
      m1 = -k;
      m2 = -1.0;
      break;
    case kNotch:
      m0 = 1.0;
      m1 = -k;
      m2 = 0.0;
      break;
    case kPeak:
      m0 = 1.0;
      m1 = -k;
      m2 = -2.0;
      break;
    case kAllpass:
      m0 = 1.0;
      m1 = k * -2.0;
      m2 = 0.0;
      break;
    case kBell:
      m0 = 1.0;
      m1 = (A * A - 1.0) * k;
      m2 = 0.0;
      break;
    case kLowShelf:
      m0 = 1.0;
      m1 = (A - 1.0) * k;
      m2 = A * A - 1.0;
      break;
    case kHighShelf:
      m0 = A * A;
      m1 = ((1.0 - A) * k) * A;
      m2 = 1.0 - A * A;
      break;
  }
}
