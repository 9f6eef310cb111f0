#pragma once

// Hyperbolic tangent that gives the same bits on every x86-64 processor, within one ulp of
// the exact value everywhere (measured: 0.56 ulp at worst, and correctly rounded for all but
// a few arguments in a thousand). libm's tanh takes another code path where the processor
// has fused multiply-add, so a render would depend on the machine; this one uses plain
// + - * / and bit masks only, with constants that are exact doubles, and the project builds
// with -ffp-contract=off. The same holds for the rest of the sample chain's arithmetic, but
// not for the values it takes from libm's exp, pow and tan (filter designs, smoother
// coefficients, decibel factors, the output factor): libm picks their FMA variants at run
// time, so each of those may differ by an ulp from one machine to another, and with it the
// samples that follow.
//
// One body serves a plain double and SSE2, AVX2 and AVX-512 lanes alike, so a lane gives
// exactly the bits of the scalar call for the same input. The AVX2 and AVX-512 overloads are
// compiled for their instruction sets only; callers choose them at run time (dsp/LaneWidth.h)
// from their own functions marked with the same target.
//
// Two ways, chosen per lane. Below 1/4, tanh x = x + x z p(z), z = x^2, with p a polynomial:
// the term added is under 2.1 % of the result, so its own rounding hardly counts, and ±0,
// subnormals, tiny arguments (which come back as themselves) and NaN pass through it as they
// are. From 1/4 on, tanh|x| = E / (E + 2) with E = e^(2|x|) - 1 carried in two doubles
// (hi + lo), so neither the rounding of E nor that of the denominator reaches the result; the
// quotient is corrected once from its exact remainder. From |x| = 20 on (in fact from about
// 19.06) the result rounds to ±1. Lanes are merged by selects; a vector whose lanes all fall
// on one side runs only that way, and the scalar call branches the same way, so no result
// depends on its neighbours.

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
// Clears the low 27 of the 52 stored bits: a head of 26 bits, whose products with another
// head or with a tail of 27 bits are exact. Cheaper than Veltkamp's split, and as good here.
inline constexpr std::uint64_t kHeadMask = 0xfffffffff8000000u;
// Where the polynomial hands over to the exponential.
inline constexpr double kSmallLimit = 0.25;
// The exponential's working copy of |x| stops here, where the quotient already rounds to 1.
inline constexpr double kCeiling = 20.0;

// (tanh x / x - 1) / x^2 as a polynomial in z = x^2 on |x| <= 1/4, near-minimax of degree 7,
// relative error 2^-53.9 (coefficients rounded).
inline constexpr double kP0 = -0x1.5555555555555p-2;
inline constexpr double kP1 = 0x1.11111111110a0p-3;
inline constexpr double kP2 = -0x1.ba1ba1b9f660bp-5;
inline constexpr double kP3 = 0x1.664f485d6d4d4p-6;
inline constexpr double kP4 = -0x1.226e22fa6f453p-7;
inline constexpr double kP5 = 0x1.d6c9f446c47cbp-9;
inline constexpr double kP6 = -0x1.7c2ad98792f89p-10;
inline constexpr double kP7 = 0x1.17cd5b9306c04p-11;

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
using Lanes8 = std::uint64_t __attribute__((vector_size(64)));
template <class V>
using BitsOf = std::conditional_t<
    std::is_same_v<V, double>, std::uint64_t,
    std::conditional_t<sizeof(V) == 16, Lanes2, std::conditional_t<sizeof(V) == 32, Lanes4, Lanes8>>>;

template <class V>
[[gnu::always_inline]] inline void Head(const V& v, V& head) {
  head = __builtin_bit_cast(V, __builtin_bit_cast(BitsOf<V>, v) & kHeadMask);
}

// |x| < kSmallLimit, and NaN; a is |x|. Worked on |x| with the sign put back after, since
// x + x z p(z) would turn -0 into +0.
template <class V>
[[gnu::always_inline]] inline void SmallLanes(const V& x, const V& a, V& out) {
  using Bits = BitsOf<V>;
  const V z = a * a;
  V p = z * kP7 + kP6;
  p = p * z + kP5;
  p = p * z + kP4;
  p = p * z + kP3;
  p = p * z + kP2;
  p = p * z + kP1;
  p = p * z + kP0;
  const V t = a + a * (z * p);
  out = __builtin_bit_cast(V, __builtin_bit_cast(Bits, t) | (__builtin_bit_cast(Bits, x) & kSignBit));
}

// |x| >= kSmallLimit; ac is |x| held in [kSmallLimit, kCeiling] (see Clamp).
template <class V>
[[gnu::always_inline]] inline void LargeLanes(const V& x, const V& ac, V& out) {
  using Bits = BitsOf<V>;

  // 2|x| = k ln2 + r with |r| <= ln2 / 2 and k >= 1. The first subtraction is exact (k * kLn2Hi
  // is exact and within a factor two of y), the second leaves its rounding error in rLo.
  const V y = ac * 2.0;
  const V shifted = y * kInvLn2 + kShifter;
  const V k = shifted - kShifter;
  const V scale = __builtin_bit_cast(V, (__builtin_bit_cast(Bits, shifted) << 52) + kOneBits);  // 2^k
  const V r1 = y - k * kLn2Hi;
  const V kLo = k * kLn2Lo;
  const V rHi = r1 - kLo;
  const V rLo = (r1 - rHi) - kLo;

  // m = e^r - 1 = r + r^2/2 + r^3 q(r) as mHi + mLo. With rHi = h + l split, r^2/2 is h^2/2
  // exactly plus a tail; the rest (under 0.008) needs only one double.
  V h;
  Head(rHi, h);
  const V l = rHi - h;
  const V halfHead = (h * h) * 0.5;
  const V halfTail = h * l + (l * l) * 0.5;
  const V m1 = rHi + halfHead;
  const V m1Lo = halfHead - (m1 - rHi);  // exact: |rHi| >= rHi^2 / 2
  // Estrin's scheme: a quarter of Horner's chain of dependent steps.
  const V r2 = rHi * rHi;
  const V r4 = r2 * r2;
  const V q01 = kQ0 + kQ1 * rHi, q23 = kQ2 + kQ3 * rHi, q45 = kQ4 + kQ5 * rHi;
  const V q67 = kQ6 + kQ7 * rHi, q89 = kQ8 + kQ9 * rHi;
  const V q = (q01 + r2 * q23) + r4 * ((q45 + r2 * q67) + r4 * q89);
  const V cube = r2 * rHi;
  const V tail = m1Lo + (rLo + (halfTail + (rHi * rLo + cube * q)));
  // The r^3 term lies far above an ulp of m1; folding it in leaves mLo below one.
  const V mHi = m1 + tail;
  const V mLo = tail - (mHi - m1);

  // E = e^y - 1 = (2^k - 1) + 2^k m and D = E + 2 = (2^k + 1) + 2^k m, each as hi + lo.
  // 2^k ± 1 are at least 2^k |m|, so the fast two-sums are exact; they are exact themselves
  // up to k = 52, and their rounding error beyond (where tanh is within 2^-52 of 1, and each
  // bit still counts) goes into the tails.
  const V sHi = scale * mHi;
  const V sLo = scale * mLo;
  const V below = scale - 1.0;
  const V belowErr = (scale - below) - 1.0;
  const V above = scale + 1.0;
  const V aboveErr = 1.0 - (above - scale);
  const V eHi = below + sHi;
  const V eLo = (sHi - (eHi - below)) + (sLo + belowErr);
  const V dHi = above + sHi;
  const V dLo = (sHi - (dHi - above)) + (sLo + aboveErr);

  // tanh = E / D. A first quotient q0, cut to a 26-bit head so that q0 * D is exact in parts
  // (and eHi - q0 dHead exact too, the two being this close), then corrected once by the
  // remainder E - q0 D.
  const V inv = 1.0 / dHi;
  V q0, dHead;
  Head(eHi * inv, q0);
  Head(dHi, dHead);
  const V dTail = dHi - dHead;
  const V rem = (((eHi - q0 * dHead) - q0 * dTail) + eLo) - q0 * dLo;
  const V t = q0 + rem * inv;

  out = __builtin_bit_cast(V, __builtin_bit_cast(Bits, t) | (__builtin_bit_cast(Bits, x) & kSignBit));
}

template <class V>
[[gnu::always_inline]] inline void Abs(const V& x, V& a) {
  a = __builtin_bit_cast(V, __builtin_bit_cast(BitsOf<V>, x) & ~kSignBit);
}

// a > lo ? a : lo, then a < hi ? a : hi, as MAXSD and MINSD do (so a NaN becomes lo): no lane,
// not even one whose result is thrown away, meets a subnormal, an infinity or a NaN there,
// and 2^k stays a normal double. Every a from kCeiling on gives the same result, ±1.
inline double Clamp(double a) {
  const double floored = a > kSmallLimit ? a : kSmallLimit;
  return floored < kCeiling ? floored : kCeiling;
}
inline __m128d Clamp(__m128d a) { return _mm_min_pd(_mm_max_pd(a, _mm_set1_pd(kSmallLimit)), _mm_set1_pd(kCeiling)); }
__attribute__((target("avx2"))) inline __m256d Clamp(__m256d a) {
  return _mm256_min_pd(_mm256_max_pd(a, _mm256_set1_pd(kSmallLimit)), _mm256_set1_pd(kCeiling));
}

// As MAXPD and MINPD, written as the scalar one is.
__attribute__((target("avx512f"))) inline __m512d Clamp(__m512d a) {
  const __m512d lo = _mm512_set1_pd(kSmallLimit), hi = _mm512_set1_pd(kCeiling);
  const __m512d floored = a > lo ? a : lo;
  return floored < hi ? floored : hi;
}

}  // namespace tanhlanes

// [any thread] Pure: ±0 and subnormals come back unchanged, ±inf gives ±1, NaN gives itself.
inline double Tanh(double x) {
  double a, y;
  tanhlanes::Abs(x, a);
  // Not a >= limit, so that NaN takes the polynomial, as in the lanes.
  if (!(a >= tanhlanes::kSmallLimit)) {
    tanhlanes::SmallLanes(x, a, y);
  } else {
    tanhlanes::LargeLanes(x, tanhlanes::Clamp(a), y);
  }
  return y;
}

// [any thread] Two lanes, each exactly Tanh of its own input.
inline __m128d Tanh(__m128d x) {
  __m128d a;
  tanhlanes::Abs(x, a);
  const __m128d large = _mm_cmpge_pd(a, _mm_set1_pd(tanhlanes::kSmallLimit));
  const int which = _mm_movemask_pd(large);
  __m128d small = _mm_setzero_pd(), big = small;  // set so the skipped side reads as defined
  if (which != 0b11) tanhlanes::SmallLanes(x, a, small);
  if (which == 0) return small;
  // Both at or above kCeiling: the result the exponential would give, without it.
  const __m128d sign = _mm_andnot_pd(a, x);
  if (_mm_movemask_pd(_mm_cmpge_pd(a, _mm_set1_pd(tanhlanes::kCeiling))) == 0b11) {
    return _mm_or_pd(_mm_set1_pd(1.0), sign);
  }
  tanhlanes::LargeLanes(x, tanhlanes::Clamp(a), big);
  if (which == 0b11) return big;
  return _mm_or_pd(_mm_and_pd(large, big), _mm_andnot_pd(large, small));
}

// [any thread] Four lanes, each exactly Tanh of its own input; only where the processor has
// AVX2, from a caller compiled for it.
__attribute__((target("avx2"))) inline __m256d Tanh(__m256d x) {
  __m256d a;
  tanhlanes::Abs(x, a);
  const __m256d large = _mm256_cmp_pd(a, _mm256_set1_pd(tanhlanes::kSmallLimit), _CMP_GE_OQ);
  const int which = _mm256_movemask_pd(large);
  __m256d small = _mm256_setzero_pd(), big = small;
  if (which != 0b1111) tanhlanes::SmallLanes(x, a, small);
  if (which == 0) return small;
  // All at or above kCeiling: the result the exponential would give, without it.
  const __m256d sign = _mm256_andnot_pd(a, x);
  if (_mm256_movemask_pd(_mm256_cmp_pd(a, _mm256_set1_pd(tanhlanes::kCeiling), _CMP_GE_OQ)) == 0b1111) {
    return _mm256_or_pd(_mm256_set1_pd(1.0), sign);
  }
  tanhlanes::LargeLanes(x, tanhlanes::Clamp(a), big);
  if (which == 0b1111) return big;
  return _mm256_blendv_pd(small, big, large);
}

// [any thread] Eight lanes, each exactly Tanh of its own input; only where the processor has
// AVX-512, from a caller compiled for it.
__attribute__((target("avx512f"))) inline __m512d Tanh(__m512d x) {
  using Bits = tanhlanes::Lanes8;
  __m512d a;
  tanhlanes::Abs(x, a);
  const __mmask8 large = _mm512_cmp_pd_mask(a, _mm512_set1_pd(tanhlanes::kSmallLimit), _CMP_GE_OQ);
  __m512d small = _mm512_setzero_pd(), big = small;
  if (large != 0xFF) tanhlanes::SmallLanes(x, a, small);
  if (large == 0) return small;
  // All at or above kCeiling: the result the exponential would give, without it.
  if (_mm512_cmp_pd_mask(a, _mm512_set1_pd(tanhlanes::kCeiling), _CMP_GE_OQ) == 0xFF) {
    const Bits sign = __builtin_bit_cast(Bits, x) & tanhlanes::kSignBit;
    return __builtin_bit_cast(__m512d, sign | tanhlanes::kOneBits);
  }
  tanhlanes::LargeLanes(x, tanhlanes::Clamp(a), big);
  if (large == 0xFF) return big;
  return _mm512_mask_blend_pd(large, small, big);
}
