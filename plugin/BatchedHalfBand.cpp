#include "plugin/BatchedHalfBand.h"

#include <cmath>
#include <cstring>

namespace batched {
namespace {

// The non-zero taps, outermost first: the slots at odd distances from the centre.
struct OddTaps {
  double filter[32];
  double decimator[16];
};
constexpr OddTaps MakeOddTaps() {
  OddTaps t{};
  for (int k = 0; k < 32; ++k) t.filter[k] = halfband::kFilterTaps[2 * k + 1];
  for (int k = 0; k < 16; ++k) t.decimator[k] = halfband::kDecimatorTaps[2 * k + 1];
  return t;
}
constexpr OddTaps kOdd = MakeOddTaps();
static_assert(kOdd.filter[31] == 0.317956 && kOdd.decimator[15] == 0.316897);

using Pair = double __attribute__((vector_size(16)));

inline Pair Load(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// out[i] = 0.0 + taps[0]·(lo[i] + hi[i]) + taps[1]·(lo[i - 1] + hi[i + 1]) + ..., added in exactly
// this order for every i. Eight outputs at a time, two to a register: each lane keeps its own order,
// and the independent chains keep the adder busy.
template <int kTaps>
void FoldedSums(const double* taps, const double* lo, const double* hi, int32_t n, double* out) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Pair s0 = {0.0, 0.0}, s1 = {0.0, 0.0}, s2 = {0.0, 0.0}, s3 = {0.0, 0.0};
    for (int k = 0; k < kTaps; ++k) {
      const Pair c = {taps[k], taps[k]};
      s0 += c * (Load(lo + i + 0 - k) + Load(hi + i + 0 + k));
      s1 += c * (Load(lo + i + 2 - k) + Load(hi + i + 2 + k));
      s2 += c * (Load(lo + i + 4 - k) + Load(hi + i + 4 + k));
      s3 += c * (Load(lo + i + 6 - k) + Load(hi + i + 6 + k));
    }
    Store(out + i + 0, s0);
    Store(out + i + 2, s1);
    Store(out + i + 4, s2);
    Store(out + i + 6, s3);
  }
  for (; i < n; ++i) {
    double s = 0.0;
    for (int k = 0; k < kTaps; ++k) s += taps[k] * (lo[i - k] + hi[i + k]);
    out[i] = s;
  }
}

// Leaving out a term at a zero tap changes no bit while every value that meets a zero tap is finite
// and small enough that its pair sum is too: the term is then a signed zero, and a running sum that
// starts at +0.0 is never -0.0, so adding that zero changes nothing. Otherwise the record's own step
// runs.
bool ZeroTapsAreSilent(const double* v, int32_t n) {
  int32_t unsafe = 0;
  for (int32_t i = 0; i < n; ++i) unsafe += !(std::fabs(v[i]) < 1e300);
  return unsafe == 0;
}

// A half-band filter's calls in pairs, split into the stream of the pairs' first entries (a) and of
// their second entries (b), each with 64 (a) or 65 (b) older entries in front, oldest first.
struct SplitHistory {
  double a[64 + kMaxCalls];
  double b[65 + kMaxCalls];
};

void Split(const HalfBandFilter& r, SplitHistory& h) {
  for (int k = 1; k <= 64; ++k) h.a[64 - k] = r.history[2 * k - 1];
  for (int k = 1; k <= 65; ++k) h.b[65 - k] = r.history[2 * k - 2];
}

void Join(HalfBandFilter& r, const SplitHistory& h, int32_t n) {
  for (int k = 0; k <= 64; ++k) r.history[2 * k] = h.b[64 + n - k];
  for (int k = 0; k <= 63; ++k) r.history[2 * k + 1] = h.a[63 + n - k];
  for (int j = 0; j <= HalfBandFilter::kCentre; ++j) r.coefficients[j] = halfband::kFilterTaps[j];
  // Two sign flips per pair: the offset ends where it started.
}

// The first call of a pair weighs the b stream at its non-zero taps and an a entry at the centre; the
// second weighs the a stream and a b entry.
void FirstOfPairs(const SplitHistory& h, int32_t n, double offset, double* out) {
  FoldedSums<32>(kOdd.filter, h.b + 64, h.b + 1, n, out);
  for (int32_t i = 0; i < n; ++i) out[i] = (out[i] + 0.5 * h.a[32 + i]) - offset;
}
void SecondOfPairs(const SplitHistory& h, int32_t n, double offset, double* out) {
  FoldedSums<32>(kOdd.filter, h.a + 64, h.a + 1, n, out);
  for (int32_t i = 0; i < n; ++i) out[i] = (out[i] + 0.5 * h.b[33 + i]) - offset;
}

}  // namespace

void Upsample(HalfBandFilter& r, const double* x, int32_t n, double* phase0, double* phase1) {
  if (n <= 0) return;
  SplitHistory h;
  Split(r, h);
  const double first = -r.denormalOffset;  // the offset of the first call of every pair
  const double second = r.denormalOffset;
  for (int32_t i = 0; i < n; ++i) {
    h.a[64 + i] = x[i] + first;
    h.b[65 + i] = 0.0 + second;
  }
  if (!ZeroTapsAreSilent(h.a, 64 + n) || !ZeroTapsAreSilent(h.b, 65 + n)) {
    for (int32_t i = 0; i < n; ++i) {
      phase0[i] = r.Process(x[i]);
      phase1[i] = r.Process(0.0);
    }
    return;
  }
  FirstOfPairs(h, n, first, phase0);
  SecondOfPairs(h, n, second, phase1);
  Join(r, h, n);
}

void Downsample(HalfBandFilter& r, const double* s0, const double* s1, int32_t n, double* phase0) {
  if (n <= 0) return;
  SplitHistory h;
  Split(r, h);
  const double first = -r.denormalOffset;
  const double second = r.denormalOffset;
  for (int32_t i = 0; i < n; ++i) {
    h.a[64 + i] = s0[i] + first;
    h.b[65 + i] = s1[i] + second;
  }
  // Only the first calls' outputs are wanted; their zero taps meet the a stream alone.
  if (!ZeroTapsAreSilent(h.a, 64 + n)) {
    for (int32_t i = 0; i < n; ++i) {
      phase0[i] = r.Process(s0[i]);
      r.Process(s1[i]);
    }
    return;
  }
  FirstOfPairs(h, n, first, phase0);
  Join(r, h, n);
}

void Decimate(HalfBandDecimator& r, const double* older, const double* newer, int32_t n, double* out) {
  if (n <= 0) return;
  // The older samples with 32 before them, the newer with 33, oldest first.
  double p[32 + kMaxCalls];
  double q[33 + kMaxCalls];
  for (int k = 1; k <= 32; ++k) p[32 - k] = r.history[2 * k - 1];
  for (int k = 1; k <= 33; ++k) q[33 - k] = r.history[2 * k - 2];
  for (int32_t i = 0; i < n; ++i) {
    p[32 + i] = older[i];
    q[33 + i] = newer[i];
  }
  // The older samples meet the zero taps and the centre; the newer ones every other tap.
  if (!ZeroTapsAreSilent(p, 32 + n)) {
    for (int32_t i = 0; i < n; ++i) out[i] = r.Process(older[i], newer[i]);
    return;
  }
  FoldedSums<16>(kOdd.decimator, q + 32, q + 1, n, out);
  for (int32_t i = 0; i < n; ++i) {
    const double s = out[i] + 0.5 * p[16 + i];
    out[i] = s + s;
  }
  for (int k = 0; k <= 32; ++k) r.history[2 * k] = q[32 + n - k];
  for (int k = 0; k <= 31; ++k) r.history[2 * k + 1] = p[31 + n - k];
  for (int j = 0; j <= HalfBandDecimator::kCentre; ++j) r.coefficients[j] = halfband::kDecimatorTaps[j];
}

}  // namespace batched
