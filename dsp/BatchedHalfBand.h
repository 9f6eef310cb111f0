// Half-band filters, half-band decimators and tanh, run over a batch of calls at once. Each routine gives the same
// outputs, and leaves its record in the same state, as the record's own step called once per sample in order; only the
// arrangement differs. The batch is read from a flat copy of the record's history, so no history is shifted per call,
// the tap slots are written once, the terms at zero taps are left out where that cannot change a bit, and consecutive
// outputs are summed side by side, each in its own fixed order. DecimatorLanes.h steps eight decimators side by side,
// one call each at a time.
//
// Threads: the processing thread. Nothing allocates, locks or throws.
#pragma once

#include <cstdint>

#include "dsp/HalfBandDecimator.h"
#include "dsp/HalfBandFilter.h"
#include "dsp/LaneWidth.h"

namespace batched {

inline constexpr int32_t kMaxCalls = 128;

// A record's calls come in pairs (the up filter's sample and zero, the down filter's two phases, a
// decimator's older and newer sample), so its history, newest first, alternates between two
// streams: the pairs' first entries and their second ones. Laid out flat, oldest first, each
// stream keeps what the next batch's sums reach back to, and the batch's own entries follow.
template <typename Record>
struct Streams {
  static constexpr int32_t kCentre = Record::kCentre;
  static_assert(Record::kLength == 2 * kCentre + 1);
  // The history's entries in pairs; the oldest entry, history[kOldest], is left over.
  static constexpr int32_t kPairs = kCentre;
  static constexpr int32_t kOldest = 2 * kCentre;
  // Entries ahead of a batch: the first stream's, and the second's with the leftover one in front.
  static constexpr int32_t kFirstHistory = kCentre;
  static constexpr int32_t kSecondHistory = kCentre + 1;
  // Where the centre tap of a batch's first call reads the other stream.
  static constexpr int32_t kFirstCentre = kCentre / 2;
  static constexpr int32_t kSecondCentre = kCentre / 2 + 1;
};
using FilterStreams = Streams<HalfBandFilter>;
using DecimatorStreams = Streams<HalfBandDecimator>;

// Beyond this magnitude a sum of two values may overflow, so a term at a zero tap is no longer
// surely a signed zero (see ZeroTapsAreSilent).
inline constexpr double kSilentLimit = 1e300;

// v[i] = Tanh(v[i]) for i < n, each lane exactly the scalar call.
void Tanh(double* v, int32_t n);

// n samples up to twice the rate: per sample the calls Process(x[i]) and Process(0), whose outputs
// land in phase0[i] and phase1[i]. n <= kMaxCalls.
void Upsample(HalfBandFilter& r, const double* x, int32_t n, double* phase0, double* phase1);

// n samples of the twice-rate stream back down: per sample the calls Process(s0[i]) and
// Process(s1[i]); the first call's output lands in phase0[i], the second's is dropped. n <= kMaxCalls.
void Downsample(HalfBandFilter& r, const double* s0, const double* s1, int32_t n, double* phase0);

// n calls Process(older[i], newer[i]), outputs in out[i]. n <= kMaxCalls.
void Decimate(HalfBandDecimator& r, const double* older, const double* newer, int32_t n, double* out);

// The same with the caller writing the pairs straight into place: Older()[i] and Newer()[i] for i < n,
// then Finish. The record must not change in between.
class DecimatorBatch {
 public:
  explicit DecimatorBatch(const HalfBandDecimator& r);
  double* Older() { return mOlder + DecimatorStreams::kFirstHistory; }
  double* Newer() { return mNewer + DecimatorStreams::kSecondHistory; }
  void Finish(HalfBandDecimator& r, int32_t n, double* out);

 private:
  // Each stream with the entries of the history in front, oldest first.
  double mOlder[DecimatorStreams::kFirstHistory + kMaxCalls];
  double mNewer[DecimatorStreams::kSecondHistory + kMaxCalls];
};

}  // namespace batched
