#include "dsp/BatchedHalfBand.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "dsp/Lanes.h"
#include "dsp/Tanh.h"

namespace batched {
namespace {

// The non-zero taps, outermost first: the slots at odd distances from the centre.
constexpr int kFilterOddTaps = HalfBandFilter::kCentre / 2;
constexpr int kDecimatorOddTaps = HalfBandDecimator::kCentre / 2;
struct OddTaps {
  double filter[kFilterOddTaps];
  double decimator[kDecimatorOddTaps];
};
constexpr OddTaps MakeOddTaps() {
  OddTaps t{};
  for (int k = 0; k < kFilterOddTaps; ++k) t.filter[k] = halfband::kFilterTaps[2 * k + 1];
  for (int k = 0; k < kDecimatorOddTaps; ++k) t.decimator[k] = halfband::kDecimatorTaps[2 * k + 1];
  return t;
}
constexpr OddTaps kOdd = MakeOddTaps();
static_assert(kOdd.filter[kFilterOddTaps - 1] == 0.317956 && kOdd.decimator[kDecimatorOddTaps - 1] == 0.316897);

// out[i] = 0.0 + taps[0]·(lo[i] + hi[i]) + taps[1]·(lo[i - 1] + hi[i + 1]) + ..., added in exactly
// this order for every i. Many outputs at a time, several to a vector: each lane keeps its own order,
// and the independent chains keep the adders busy. Lane by lane these are the same IEEE additions and
// multiplications (nothing is contracted), with every operand on the side the step has it, which
// keeps even the sign of a NaN the same.
using lanes::Oct;
using lanes::Pair;
using lanes::PairMask;
using lanes::Quad;

// By reference: a 256-bit value passed by value outside an AVX function would change the calling
// convention.
template <typename V>
[[gnu::always_inline]] inline void PairSum(const double* lo, const double* hi, V& sum) {
  V l, h;
  std::memcpy(&l, lo, sizeof l);
  std::memcpy(&h, hi, sizeof h);
  sum = l + h;
}
template <typename V>
[[gnu::always_inline]] inline void Store(double* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// One body for both widths: V holds two lanes (SSE2) or four (AVX2), four vectors of consecutive
// outputs at a time, and each output's own sum in the fixed order above.
template <typename V, int kTaps>
[[gnu::always_inline]] inline void SumsOf(const double* taps, const double* lo, const double* hi, int32_t n,
                                          double* out) {
  constexpr int kLanes = sizeof(V) / sizeof(double);
  constexpr int kStep = 4 * kLanes;
  int32_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    V s0 = {}, s1 = {}, s2 = {}, s3 = {};  // +0.0
    for (int k = 0; k < kTaps; ++k) {
      V c;
      for (int l = 0; l < kLanes; ++l) c[l] = taps[k];
      V p0, p1, p2, p3;
      PairSum(lo + i + 0 * kLanes - k, hi + i + 0 * kLanes + k, p0);
      PairSum(lo + i + 1 * kLanes - k, hi + i + 1 * kLanes + k, p1);
      PairSum(lo + i + 2 * kLanes - k, hi + i + 2 * kLanes + k, p2);
      PairSum(lo + i + 3 * kLanes - k, hi + i + 3 * kLanes + k, p3);
      s0 += c * p0;
      s1 += c * p1;
      s2 += c * p2;
      s3 += c * p3;
    }
    Store(out + i + 0 * kLanes, s0);
    Store(out + i + 1 * kLanes, s1);
    Store(out + i + 2 * kLanes, s2);
    Store(out + i + 3 * kLanes, s3);
  }
  for (; i + kLanes <= n; i += kLanes) {
    V s = {};
    for (int k = 0; k < kTaps; ++k) {
      V c, p;
      for (int l = 0; l < kLanes; ++l) c[l] = taps[k];
      PairSum(lo + i - k, hi + i + k, p);
      s += c * p;
    }
    Store(out + i, s);
  }
  for (; i < n; ++i) {
    double s = 0.0;
    for (int k = 0; k < kTaps; ++k) s += taps[k] * (lo[i - k] + hi[i + k]);
    out[i] = s;
  }
}

template <int kTaps>
void NarrowSums(const double* taps, const double* lo, const double* hi, int32_t n, double* out) {
  SumsOf<Pair, kTaps>(taps, lo, hi, n, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TARNIVO_WIDE_SUMS 1
// Four lanes to a register where the processor has 256-bit registers, eight where it has 512-bit
// ones, asked at run time.

template <int kTaps>
__attribute__((target("avx2"))) void WideSums(const double* taps, const double* lo, const double* hi, int32_t n,
                                              double* out) {
  SumsOf<Quad, kTaps>(taps, lo, hi, n, out);
}
template <int kTaps>
__attribute__((target("avx512f"))) void WidestSums(const double* taps, const double* lo, const double* hi, int32_t n,
                                                   double* out) {
  SumsOf<Oct, kTaps>(taps, lo, hi, n, out);
}
#endif

template <int kTaps>
void Sums(const double* taps, const double* lo, const double* hi, int32_t n, double* out) {
#ifdef TARNIVO_WIDE_SUMS
  const int width = lanes::WidthInUse();
  if (width == 8) return WidestSums<kTaps>(taps, lo, hi, n, out);
  if (width == 4) return WideSums<kTaps>(taps, lo, hi, n, out);
#endif
  NarrowSums<kTaps>(taps, lo, hi, n, out);
}

void NarrowTanh(double* v, int32_t n) {
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(v + i, ::Tanh(_mm_loadu_pd(v + i)));
  for (; i < n; ++i) v[i] = ::Tanh(v[i]);
}

#ifdef TARNIVO_WIDE_SUMS
__attribute__((target("avx2"))) void WideTanh(double* v, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(v + i, ::Tanh(_mm256_loadu_pd(v + i)));
  for (; i < n; ++i) v[i] = ::Tanh(v[i]);
}
__attribute__((target("avx512f"))) void WidestTanh(double* v, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm512_storeu_pd(v + i, ::Tanh(_mm512_loadu_pd(v + i)));
  for (; i < n; ++i) v[i] = ::Tanh(v[i]);
}
#endif

void FilterSums(const double* lo, const double* hi, int32_t n, double* out) {
  Sums<kFilterOddTaps>(kOdd.filter, lo, hi, n, out);
}
void DecimatorSums(const double* lo, const double* hi, int32_t n, double* out) {
  Sums<kDecimatorOddTaps>(kOdd.decimator, lo, hi, n, out);
}

// Leaving out a term at a zero tap changes no bit while every value that meets a zero tap is finite
// and small enough that its pair sum is too: the term is then a signed zero, and a running sum that
// starts at +0.0 is never -0.0, so adding that zero changes nothing. Otherwise the record's own step
// runs.
bool ZeroTapsAreSilent(const double* v, int32_t n) {
  const Pair limit = {kSilentLimit, kSilentLimit};
  PairMask safe = {-1, -1};
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    Pair x;
    std::memcpy(&x, v + i, sizeof x);
    const Pair a = __builtin_bit_cast(Pair, __builtin_bit_cast(PairMask, x) & lanes::kAllButSign);
    safe &= a < limit;  // false for NaN
  }
  bool all = (safe[0] & safe[1]) != 0;
  for (; i < n; ++i) all &= std::fabs(v[i]) < kSilentLimit;
  return all;
}

// Whether history[0], history[2], ... history[2 * (pairs - 1)] all have the bits of value.
bool EvenEntriesAre(const double* history, int32_t pairs, double value) {
  const PairMask bits = {std::bit_cast<long long>(value), 0};
  const PairMask evenOnly = {-1, 0};
  PairMask same = {-1, -1};
  for (int32_t m = 0; m < pairs; ++m) {
    PairMask x;
    std::memcpy(&x, history + 2 * m, sizeof x);
    same &= (x & evenOnly) == bits;
  }
  return same[0] != 0;
}

// A record's history, newest first, alternates between two streams: history[2m] is the entry
// evenEnd[-m] of one and history[2m + 1] the entry oddEnd[-m] of the other, for m < pairs (even).
void Unzip(const double* history, int32_t pairs, double* evenEnd, double* oddEnd) {
  for (int32_t m = 0; m < pairs; m += 2) {
    Pair h0, h1;
    std::memcpy(&h0, history + 2 * m, sizeof h0);
    std::memcpy(&h1, history + 2 * m + 2, sizeof h1);
    const Pair e = __builtin_shufflevector(h1, h0, 0, 2);
    const Pair o = __builtin_shufflevector(h1, h0, 1, 3);
    Store(evenEnd - m - 1, e);
    Store(oddEnd - m - 1, o);
  }
}
void Zip(const double* evenEnd, const double* oddEnd, int32_t pairs, double* history) {
  for (int32_t m = 0; m < pairs; m += 2) {
    Pair e, o;
    std::memcpy(&e, evenEnd - m - 1, sizeof e);
    std::memcpy(&o, oddEnd - m - 1, sizeof o);
    Store(history + 2 * m, Pair(__builtin_shufflevector(e, o, 1, 3)));
    Store(history + 2 * m + 2, Pair(__builtin_shufflevector(e, o, 0, 2)));
  }
}

// A half-band filter's calls in pairs, split into the stream of the pairs' first entries (a) and of
// their second entries (b), each with its older entries in front, oldest first (see Streams).
using F = FilterStreams;
struct SplitHistory {
  double a[F::kFirstHistory + kMaxCalls];
  double b[F::kSecondHistory + kMaxCalls];
};

void Deinterleave(const HalfBandFilter& r, SplitHistory& h) {
  Unzip(r.history, F::kPairs, h.b + F::kSecondHistory - 1, h.a + F::kFirstHistory - 1);
  h.b[0] = r.history[F::kOldest];
}

void Join(HalfBandFilter& r, const SplitHistory& h, int32_t n) {
  Zip(h.b + F::kSecondHistory - 1 + n, h.a + F::kFirstHistory - 1 + n, F::kPairs, r.history);
  r.history[F::kOldest] = h.b[n];
  std::memcpy(r.coefficients, halfband::kFilterTaps, sizeof halfband::kFilterTaps);
  // Two sign flips per pair: the offset ends where it started.
}

// The first call of a pair weighs the b stream at its non-zero taps and an a entry at the centre; the
// second weighs the a stream and a b entry.
void FirstOfPairs(const SplitHistory& h, int32_t n, double offset, double* out) {
  FilterSums(h.b + F::kSecondHistory - 1, h.b + 1, n, out);
  for (int32_t i = 0; i < n; ++i) out[i] = (out[i] + 0.5 * h.a[F::kFirstCentre + i]) - offset;
}
// The same where the b stream is the up filter's zeros between the samples, each zero with the same
// offset: while the history's entries of that stream hold that same value too, every output's sum
// meets the same values, and it is worked once.
void FirstOfPairsBetweenZeros(const HalfBandFilter& r, const SplitHistory& h, int32_t n, double zero, double offset,
                              double* out) {
  if (!EvenEntriesAre(r.history, F::kPairs, zero)) return FirstOfPairs(h, n, offset, out);
  FilterSums(h.b + F::kSecondHistory - 1, h.b + 1, 1, out);
  const double sum = out[0];
  for (int32_t i = 0; i < n; ++i) out[i] = (sum + 0.5 * h.a[F::kFirstCentre + i]) - offset;
}
void SecondOfPairs(const SplitHistory& h, int32_t n, double offset, double* out) {
  FilterSums(h.a + F::kFirstHistory, h.a + 1, n, out);
  for (int32_t i = 0; i < n; ++i) out[i] = (out[i] + 0.5 * h.b[F::kSecondCentre + i]) - offset;
}

}  // namespace

void Tanh(double* v, int32_t n) {
#ifdef TARNIVO_WIDE_SUMS
  const int width = lanes::WidthInUse();
  if (width == 8) return WidestTanh(v, n);
  if (width == 4) return WideTanh(v, n);
#endif
  NarrowTanh(v, n);
}

// The new entries are checked as they are made, and the history in the record, so that nothing is
// read back just after it was written.
void Upsample(HalfBandFilter& r, const double* x, int32_t n, double* phase0, double* phase1) {
  if (n <= 0) return;
  SplitHistory h;
  Deinterleave(r, h);
  const double first = -r.denormalOffset;  // the offset of the first call of every pair
  const double second = r.denormalOffset;
  const double zero = 0.0 + second;
  int32_t unsafe = !(std::fabs(zero) < kSilentLimit);
  for (int32_t i = 0; i < n; ++i) {
    const double a = x[i] + first;
    unsafe += !(std::fabs(a) < kSilentLimit);
    h.a[F::kFirstHistory + i] = a;
    h.b[F::kSecondHistory + i] = zero;
  }
  if (unsafe != 0 || !ZeroTapsAreSilent(r.history, HalfBandFilter::kLength)) {
    for (int32_t i = 0; i < n; ++i) {
      phase0[i] = r.Process(x[i]);
      phase1[i] = r.Process(0.0);
    }
    return;
  }
  FirstOfPairsBetweenZeros(r, h, n, zero, first, phase0);
  SecondOfPairs(h, n, second, phase1);
  Join(r, h, n);
}

// Only the first calls' outputs are wanted, and their zero taps meet the a stream alone; the check
// takes in the whole history, which can only send a batch to the record's own step more often.
void Downsample(HalfBandFilter& r, const double* s0, const double* s1, int32_t n, double* phase0) {
  if (n <= 0) return;
  SplitHistory h;
  Deinterleave(r, h);
  const double first = -r.denormalOffset;
  const double second = r.denormalOffset;
  int32_t unsafe = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double a = s0[i] + first;
    unsafe += !(std::fabs(a) < kSilentLimit);
    h.a[F::kFirstHistory + i] = a;
    h.b[F::kSecondHistory + i] = s1[i] + second;
  }
  if (unsafe != 0 || !ZeroTapsAreSilent(r.history, HalfBandFilter::kLength)) {
    for (int32_t i = 0; i < n; ++i) {
      phase0[i] = r.Process(s0[i]);
      r.Process(s1[i]);
    }
    return;
  }
  FirstOfPairs(h, n, first, phase0);
  Join(r, h, n);
}

using D = DecimatorStreams;

DecimatorBatch::DecimatorBatch(const HalfBandDecimator& r) {
  Unzip(r.history, D::kPairs, mNewer + D::kSecondHistory - 1, mOlder + D::kFirstHistory - 1);
  mNewer[0] = r.history[D::kOldest];
}

void DecimatorBatch::Finish(HalfBandDecimator& r, int32_t n, double* out) {
  if (n <= 0) return;
  const double* p = mOlder;
  const double* q = mNewer;
  // The older samples meet the zero taps and the centre; the newer ones every other tap.
  if (!ZeroTapsAreSilent(p, D::kFirstHistory + n)) {
    for (int32_t i = 0; i < n; ++i) out[i] = r.Process(p[D::kFirstHistory + i], q[D::kSecondHistory + i]);
    return;
  }
  DecimatorSums(q + D::kSecondHistory - 1, q + 1, n, out);
  for (int32_t i = 0; i < n; ++i) {
    const double s = out[i] + 0.5 * p[D::kFirstCentre + i];
    out[i] = s + s;
  }
  Zip(q + D::kSecondHistory - 1 + n, p + D::kFirstHistory - 1 + n, D::kPairs, r.history);
  r.history[D::kOldest] = q[n];
  std::memcpy(r.coefficients, halfband::kDecimatorTaps, sizeof halfband::kDecimatorTaps);
}

void Decimate(HalfBandDecimator& r, const double* older, const double* newer, int32_t n, double* out) {
  DecimatorBatch batch(r);
  for (int32_t i = 0; i < n; ++i) {
    batch.Older()[i] = older[i];
    batch.Newer()[i] = newer[i];
  }
  batch.Finish(r, n, out);
}

}  // namespace batched
