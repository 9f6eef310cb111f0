#pragma once

// Hyperbolic tangent that gives the same bits on every x86-64 processor, within one ulp of
// the exact value everywhere (in practice the correctly rounded value but for rare ties).
// libm's tanh takes a different code path where the processor has fused multiply-add, so a
// render would depend on the machine; this one uses plain + - * / only, with constants that
// are exact doubles, and the project builds with -ffp-contract=off.
//
// One body serves a plain double and SSE2 and AVX2 lanes alike, branch-free, so a lane gives
// exactly the bits of the scalar call for the same input. The AVX2 overload is compiled for
// AVX2 only; callers choose it at run time (__builtin_cpu_supports("avx2")) from their own
// function marked __attribute__((target("avx2"))).
//
// Method: tanh|x| = E / (E + 2) with E = e^(2|x|) - 1 carried in two doubles (hi + lo), so
// neither the cancellation in E near 0 nor the rounding of the denominator reaches the
// result; the quotient is corrected once from its exact remainder. Below 2^-27 tanh x rounds
// to x itself; from |x| = 20 on, to ±1 (it does so from about 19.06).

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

namespace tanhlanes {

// Constants, every one an exact double.
inline constexpr double kInvLn2 = 0x1.71547652b82fep+0;
// ln 2 = kLn2Hi + kLn2Lo to about 2^-86; kLn2Hi has 32 significant bits, so k * kLn2Hi is
// exact for every k the reduction sees (k <= 58).
inline constexpr double kLn2Hi = 0x1.62e42fee00000p-1;
inline constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;
// Adding 1.5 * 2^52 rounds to an integer and leaves it in the low bits of the sum.
inline constexpr double kShifter = 0x1.8p52;
// Veltkamp's splitting factor 2^27 + 1: halves of 26 bits whose products are exact.
inline constexpr double kSplitter = 0x1.0000002p27;
// Below this tanh x rounds to x: x^3 / 3 is under a quarter of an ulp of x.
inline constexpr double kTiny = 0x1p-27;
// The working copy of |x| is held in [kFloor, kCeiling] so that no lane, not even one whose
// result is thrown away, meets a subnormal, an infinity or a NaN, and 2^k stays a normal
// double. At kCeiling the quotient already rounds to 1.
inline constexpr double kFloor = 0x1p-28;
inline constexpr double kCeiling = 20.0;

// (e^r - 1 - r - r^2/2) / r^3 on |r| <= 0.3466, near-minimax of degree 9; its error
// (coefficients rounded) stays under 2^-59 of e^r - 1 after the factor r^3.
inline constexpr double kQ0 = 0x1.5555555555556p-3;
inline constexpr double kQ1 = 0x1.5555555555555p-5;
inline constexpr double kQ2 = 0x1.11111111109b4p-7;
inline constexpr double kQ3 = 0x1.6c16c16c167e1p-10;
inline constexpr double kQ4 = 0x1.a01a01a7c3d59p-13;
inline constexpr double kQ5 = 0x1.a01a01a47adc4p-16;
inline constexpr double kQ6 = 0x1.71de0daf7a6ccp-19;
inline constexpr double kQ7 = 0x1.27e4e1f5246c7p-22;
inline constexpr double kQ8 = 0x1.af38a71a18cb9p-26;
inline constexpr double kQ9 = 0x1.1f66de051eb02p-29;

inline constexpr std::uint64_t kSignBit = 0x8000000000000000u;
inline constexpr std::uint64_t kOneBits = 0x3ff0000000000000u;

// The lanes are GCC vector extensions rather than intrinsics, so this code has no target of
// its own and takes the caller's: SSE2 by default, AVX2 inside an AVX2 function. Built-in
// operators and comparisons have the plain double's exact semantics, NaN included. Helpers
// take lanes by reference: a 256-bit value passed by value to a function compiled without
// AVX would change the calling convention (and GCC warns of it even when inlined).
using Lanes2 = std::uint64_t __attribute__((vector_size(16)));
using Lanes4 = std::uint64_t __attribute__((vector_size(32)));
template <class V>
using BitsOf = std::conditional_t<std::is_same_v<V, double>, std::uint64_t,
                                  std::conditional_t<sizeof(V) == 16, Lanes2, Lanes4>>;

// err = a + b - s exactly, s being a + b rounded (Knuth's two-sum, any magnitudes).
template <class V>
[[gnu::always_inline]] inline void TwoSumError(const V& a, const V& b, const V& s, V& err) {
  const V bb = s - a;
  err = (a - (s - bb)) + (b - bb);
}

// err = a * b - p exactly, p being a * b rounded (Dekker's product, no fused operation).
template <class V>
[[gnu::always_inline]] inline void TwoProductError(const V& a, const V& b, const V& p, V& err) {
  const V ta = a * kSplitter;
  const V aHi = ta - (ta - a);
  const V aLo = a - aHi;
  const V tb = b * kSplitter;
  const V bHi = tb - (tb - b);
  const V bLo = b - bHi;
  err = (((aHi * bHi - p) + aHi * bLo) + aLo * bHi) + aLo * bLo;
}

template <class V>
[[gnu::always_inline]] inline void TanhLanes(const V& x, V& out) {
  using Bits = BitsOf<V>;
  // V{} + c broadcasts c; for a plain double it is c itself.
  const V floor = V{} + kFloor, ceiling = V{} + kCeiling, two = V{} + 2.0;
  const Bits xBits = __builtin_bit_cast(Bits, x);
  const Bits sign = xBits & kSignBit;
  const V a = __builtin_bit_cast(V, xBits & ~kSignBit);
  // a > floor fails for a NaN, which so becomes floor, as MAXPD would have it.
  const V aFloored = a > floor ? a : floor;
  const V ac = aFloored < ceiling ? aFloored : ceiling;

  // 2|x| = k ln2 + r, |r| <= ln2 / 2. The first subtraction is exact (k * kLn2Hi is exact and
  // within a factor two of y), the second leaves its rounding error in rLo.
  const V y = ac + ac;
  const V shifted = y * kInvLn2 + kShifter;
  const V k = shifted - kShifter;
  const V scale = __builtin_bit_cast(V, (__builtin_bit_cast(Bits, shifted) << 52) + kOneBits);  // 2^k
  const V r1 = y - k * kLn2Hi;
  const V kLo = k * kLn2Lo;
  const V rHi = r1 - kLo;
  const V rLo = (r1 - rHi) - kLo;

  // m = e^r - 1 = r + r^2/2 + r^3 q(r) as mHi + mLo: the first two terms exactly, the rest
  // (under 0.008) in one double, where its rounding is below 2^-59 of the result.
  const V rr = rHi * rHi;
  V rrErr;
  TwoProductError(rHi, rHi, rr, rrErr);
  const V half = rr * 0.5;
  const V mHi = rHi + half;
  const V mErr = half - (mHi - rHi);  // exact: |rHi| >= rHi^2 / 2
  V q = rHi * kQ9 + kQ8;
  q = q * rHi + kQ7;
  q = q * rHi + kQ6;
  q = q * rHi + kQ5;
  q = q * rHi + kQ4;
  q = q * rHi + kQ3;
  q = q * rHi + kQ2;
  q = q * rHi + kQ1;
  q = q * rHi + kQ0;
  const V mLo = mErr + (rLo + (rrErr * 0.5 + (rHi * rLo + (rr * rHi) * q)));

  // E = (2^k - 1) + 2^k m. 2^k - 1 is exact up to k = 53 and at least 2^k |m| for k >= 1,
  // so the fast two-sum is exact; for k = 0 it adds to zero. mLo still holds the r^3 term,
  // far above an ulp of mHi; a second fast two-sum leaves eLo below an ulp of eHi, as the
  // division needs.
  const V c = scale - 1.0;
  const V cm = scale * mHi;
  const V e1 = c + cm;
  const V e1Lo = (cm - (e1 - c)) + scale * mLo;
  const V eHi = e1 + e1Lo;
  const V eLo = e1Lo - (eHi - e1);

  // tanh = E / (E + 2). The denominator in two parts; the first quotient from a reciprocal,
  // then corrected by its remainder E - q0 D, whose leading difference is exact.
  const V dHi = eHi + two;
  V dErr;
  TwoSumError(eHi, two, dHi, dErr);
  const V dLo = dErr + eLo;
  const V inv = 1.0 / dHi;
  const V q0 = eHi * inv;
  const V p = q0 * dHi;
  V pErr;
  TwoProductError(q0, dHi, p, pErr);
  const V rem = (((eHi - p) - pErr) + eLo) - q0 * dLo;
  const V t = q0 + rem * inv;

  const V signedT = __builtin_bit_cast(V, __builtin_bit_cast(Bits, t) | sign);
  // NaN fails the test and comes back as it came, like ±0 and the tiny and subnormal inputs.
  out = a >= V{} + kTiny ? signedT : x;
}

}  // namespace tanhlanes

// [any thread] Pure: ±0 and subnormals come back unchanged, ±inf gives ±1, NaN gives itself.
inline double Tanh(double x) {
  double y;
  tanhlanes::TanhLanes(x, y);
  return y;
}

// [any thread] Two lanes, each exactly Tanh of its own input.
inline __m128d Tanh(__m128d x) {
  __m128d y;
  tanhlanes::TanhLanes(x, y);
  return y;
}

// [any thread] Four lanes, each exactly Tanh of its own input; only where the processor has
// AVX2, from a caller compiled for it.
__attribute__((target("avx2"))) inline __m256d Tanh(__m256d x) {
  __m256d y;
  tanhlanes::TanhLanes(x, y);
  return y;
}
