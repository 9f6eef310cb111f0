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

namespace svf {

// The step of a record, or of records side by side (V a vector, Record a Lanes).
// Lanes by reference, as in circuit::Step.
template <typename Record, typename V>
[[gnu::always_inline]] inline void Step(Record& r, const V& x, V& out) {
  r.inMinusLow = x - r.ic2eq;
  r.bandOut = r.a1 * r.ic1eq + r.a2 * r.inMinusLow;
  r.lowOut = (r.ic2eq + r.a2 * r.ic1eq) + r.a3 * r.inMinusLow;
  r.ic1eq = 2.0 * r.bandOut - r.ic1eq;
  r.ic2eq = 2.0 * r.lowOut - r.ic2eq;
  out = (r.m0 * x + r.m1 * r.bandOut) + r.m2 * r.lowOut;
}

// Records one per lane of V, with the record's fields in its order.
template <typename V>
struct Lanes {
  V a1, a2, a3, m0, m1, m2, A, sqrtA, ic1eq, ic2eq, bandOut, lowOut, inMinusLow;
};

}  // namespace svf

inline double StateVariableFilter::Process(double x) {
  double y;
  svf::Step(*this, x, y);
  return y;
}
