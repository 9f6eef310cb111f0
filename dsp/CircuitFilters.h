#pragma once

#include <cstdint>

// Circuit N of every band: a biquad whose coefficients are fixed polynomials in a
// rate term K and a pot position P. Coefficients are stored unnormalised, so the
// step divides by a0 on every sample.
//
// Threads: after construction only the processing thread touches a record, the setter
// once per block and the step per sample. Nothing allocates, locks or throws.

// The fields and the step that the three records share; each band's record adds its own design.
struct CircuitRecord {
  double x = 0.0;
  double y = 0.0;
  double x1 = 0.0;
  double x2 = 0.0;
  double y1 = 0.0;
  double y2 = 0.0;
  double a0 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
  double b0 = 0.0;
  double b1 = 0.0;
  double b2 = 0.0;

  // [processing thread]
  double Process(double u);
};

struct LowCircuitFilter : CircuitRecord {
  // [processing thread] Steps 1..4; any other step leaves the coefficients as they are.
  void SetCoefficients(double K, double P, int32_t step);
};

struct MidCircuitFilter : CircuitRecord {
  // [processing thread] Steps 1..6; any other step leaves the coefficients as they are.
  void SetCoefficients(double K, double P, int32_t step);
};

struct HighCircuitFilter : CircuitRecord {
  // [processing thread]
  void SetCoefficients(double K, double P);
};

namespace circuit {

// One polynomial of a coefficient set: constant, factor of P, factor of P².
struct Poly {
  double c0;
  double c1;
  double c2;
};

// The prototype H(s) = (num2·s² + num1·s + num0) / (den2·s² + den1·s + den0),
// each term a polynomial in P.
struct CoefficientSet {
  Poly num0;
  Poly num1;
  Poly num2;
  Poly den0;
  Poly den1;
  Poly den2;
};

inline constexpr int32_t kLowSetCount = 4;
inline constexpr int32_t kMidSetCount = 6;

extern const CoefficientSet kHighSet;
extern const CoefficientSet kLowSets[kLowSetCount];
extern const CoefficientSet kMidSets[kMidSetCount];

// The three records share one step; the order of the sum is fixed so results do
// not depend on how the compiler would like to regroup it. V is double for a record,
// a vector for records side by side (Lanes).
// Lanes go by reference, as a 256-bit value passed by value outside an AVX function would change
// the calling convention.
template <typename Record, typename V>
[[gnu::always_inline]] inline void Step(Record& r, const V& u, V& out) {
  out = (r.b0 * u + r.b1 * r.x1 + r.b2 * r.x2 - r.a1 * r.y1 - r.a2 * r.y2) / r.a0;
  r.x2 = r.x1;
  r.x1 = u;
  r.y2 = r.y1;
  r.y1 = out;
  r.x = u;
  r.y = out;
}

// Records of any of the three classes, one per lane of V, with the records' fields in their order.
template <typename V>
struct Lanes {
  V x, y, x1, x2, y1, y2, a0, a1, a2, b0, b1, b2;
};
static_assert(sizeof(Lanes<double>) == sizeof(CircuitRecord), "a field of CircuitRecord is missing from its lanes");

}  // namespace circuit

inline double CircuitRecord::Process(double u) {
  double out;
  circuit::Step(*this, u, out);
  return out;
}
