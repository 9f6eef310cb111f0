#pragma once

#include <cstdint>

enum SvfMode : int32_t {
  kLowpass = 0,
  kBandpass,
  kHighpass,
  kNotch,
  kPeak,
  kAllpass,
  kBell,
  kLowShelf,
  kHighShelf,
};

// Trapezoidal two-integrator filter whose output mixes the input with the band and
// low outputs. Design prewarps, so every mode's feature sits exactly at f.
//
// Threads: one thread at a time (the processing thread once running); SetGain and Design
// once per block, Process per sample. Nothing allocates, locks or throws.
struct StateVariableFilter {
  double a1 = 0.0;
  double a2 = 0.0;
  double a3 = 0.0;
  double m0 = 0.0;
  double m1 = 0.0;
  double m2 = 0.0;
  double A = 1.0;
  double sqrtA = 1.0;
  double ic1eq = 0.0;
  double ic2eq = 0.0;
  double bandOut = 0.0;
  double lowOut = 0.0;
  double inMinusLow = 0.0;

  // [processing thread] Writes A and sqrtA only; call before Design for bell and shelves.
  void SetGain(double gainDb);
  // [processing thread] Writes a1..a3 and m0..m2; the integrator states carry over.
  // A mode outside kLowpass..kHighShelf writes nothing.
  void Design(double freqHz, double q, SvfMode mode, double sampleRate);
  // [processing thread]
  double Process(double x);
};

inline double StateVariableFilter::Process(double x) {
  inMinusLow = x - ic2eq;
  bandOut = a1 * ic1eq + a2 * inMinusLow;
  lowOut = (ic2eq + a2 * ic1eq) + a3 * inMinusLow;
  ic1eq = 2.0 * bandOut - ic1eq;
  ic2eq = 2.0 * lowOut - ic2eq;
  return (m0 * x + m1 * bandOut) + m2 * lowOut;
}
