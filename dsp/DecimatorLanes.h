// Eight half-band decimators stepped side by side, one per lane of a vector of eight doubles: each lane gives the bits
// of its record's own step, call for call, as batched::Decimate does for one record.
//
// The stream holds each lane's calls in order, the older sample and then the newer one, behind its
// entries of history (oldest first). Lanes 2, 3, 6 and 7 run kLag calls behind the others, so their
// entries sit 2 kLag further on: in step k of a batch, every lane's window for its call ends at
// entry kHistory + 2 k. Each lane sums in the record's own order. The terms at zero taps, which meet
// only the older samples, are left out while that cannot change a bit (see batched::Decimate): while
// no older sample in reach of them is beyond batched::kSilentLimit or not a number. Otherwise every
// term is summed.
//
// Header only: its steps are inlined into each caller, compiled for the caller's instruction set. Threads: the
// processing thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "dsp/BatchedHalfBand.h"
#include "dsp/HalfBandDecimator.h"
#include "dsp/Lanes.h"

namespace batched {

template <int32_t kLag>
class DecimatorLanes {
 public:
  static constexpr int32_t kHistory = HalfBandDecimator::kLength;
  static constexpr int32_t kCentre = HalfBandDecimator::kCentre;
  // The window of a call spans the whole history: w[0] the older sample, w[-kSpan] the oldest entry.
  static constexpr int32_t kSpan = HalfBandDecimator::kLength - 1;
  static_assert(kMaxCalls >= 2 * kLag);

  // The records in lane order; lanes 2, 3, 6, 7 are the ones that run behind.
  explicit DecimatorLanes(HalfBandDecimator* const (&records)[8])
      : mRecords{records[0], records[1], records[2], records[3], records[4], records[5], records[6], records[7]} {}

  // The history from the records.
  [[gnu::always_inline]] void Load() {
    // The late lanes have no history in the first 2 kLag entries.
    for (int32_t e = 0; e < kHistory + 2 * kLag; ++e) mStream[e] = lanes::Oct{};
    for (int32_t m = 0; m < kHistory; ++m) {
      for (int l = 0; l < 8; ++l) mStream[End(l) - m][l] = mRecords[l]->history[m];
    }
    for (int32_t e = 0; e < kHistory + 2 * kLag; ++e) Check(mStream[e]);
  }
  // Step k's older and newer samples of lanes 0 .. 3 and of lanes 4 .. 7, in the lanes that step
  // (where `stepping`, whose lane l stands for lanes l and l + 4, is set).
  template <bool kAllStep>
  [[gnu::always_inline]] void Feed(int32_t k, const lanes::Quad& olderLow, const lanes::Quad& newerLow,
                                   const lanes::Quad& olderHigh, const lanes::Quad& newerHigh,
                                   const lanes::QuadMask& stepping) {
    const lanes::Oct older = __builtin_shufflevector(olderLow, olderHigh, 0, 1, 2, 3, 4, 5, 6, 7);
    const lanes::Oct newer = __builtin_shufflevector(newerLow, newerHigh, 0, 1, 2, 3, 4, 5, 6, 7);
    lanes::Oct& o = mStream[kHistory + 2 * k];
    lanes::Oct& w = mStream[kHistory + 2 * k + 1];
    if constexpr (kAllStep) {
      o = older;
      w = newer;
    } else {
      const lanes::OctMask both = __builtin_shufflevector(stepping, stepping, 0, 1, 2, 3, 0, 1, 2, 3);
      o = both ? older : o;
      w = both ? newer : w;
    }
    Check(older);
  }
  // Step k's calls, after Feed: lanes 0 .. 3 into low, 4 .. 7 into high.
  [[gnu::always_inline]] void Decimate(int32_t k, lanes::Quad& low, lanes::Quad& high) const {
    const lanes::Oct* const w = mStream + kHistory + 2 * k;
    lanes::Oct sum = {};
    if (mUnsafeFor == 0) {
      for (int j = 1; j < kCentre; j += 2) sum += halfband::kDecimatorTaps[j] * (w[-j] + w[-kSpan + j]);
    } else {
      for (int j = 0; j < kCentre; ++j) sum += halfband::kDecimatorTaps[j] * (w[-j] + w[-kSpan + j]);
    }
    sum = sum + 0.5 * w[-kCentre];
    const lanes::Oct out = sum + sum;
    low = __builtin_shufflevector(out, out, 0, 1, 2, 3);
    high = __builtin_shufflevector(out, out, 4, 5, 6, 7);
  }
  // One step on: an older sample stays in reach of the zero taps for kCentre calls.
  [[gnu::always_inline]] void Advance() { mUnsafeFor -= mUnsafeFor > 0; }
  // After n steps the window moves on by n.
  [[gnu::always_inline]] void ShiftHistory(int32_t n) {
    for (int32_t e = 0; e < kHistory + 2 * kLag; ++e) mStream[e] = mStream[2 * n + e];
  }
  // The history back into the records.
  [[gnu::always_inline]] void Store() const {
    for (int32_t m = 0; m < kHistory; ++m) {
      for (int l = 0; l < 8; ++l) mRecords[l]->history[m] = mStream[End(l) - m][l];
    }
    for (HalfBandDecimator* r : mRecords)
      std::memcpy(r->coefficients, halfband::kDecimatorTaps, sizeof halfband::kDecimatorTaps);
  }

 private:
  // Where a lane's newest entry of history sits before a batch.
  static constexpr int32_t End(int l) { return kHistory - 1 + (l % 4 < 2 ? 0 : 2 * kLag); }
  [[gnu::always_inline]] void Check(const lanes::Oct& v) {
    const lanes::Oct a = __builtin_bit_cast(lanes::Oct, __builtin_bit_cast(lanes::OctMask, v) & lanes::kAllButSign);
    const lanes::OctMask safe = a < kSilentLimit;  // false for NaN
    long long all = -1;
    for (int l = 0; l < 8; ++l) all &= safe[l];
    if (all == 0) mUnsafeFor = kCentre + 1;
  }

  HalfBandDecimator* const mRecords[8];
  int32_t mUnsafeFor = 0;
  lanes::Oct mStream[kHistory + 2 * kLag + 2 * kMaxCalls];
};

}  // namespace batched
