// The signal records the plug-in object holds, and the numbering the chain uses for them.
#pragma once

#include <cstdint>

#include "dsp/CircuitFilters.h"

// The sixteen smoothers, each following one derived field.
enum SmootherIndex : int32_t {
  kSmoothLowGain = 0,
  kSmoothLowPot,
  kSmoothLowBlend,
  kSmoothMidAGain,
  kSmoothMidAPot,
  kSmoothMidABlend,
  kSmoothMidBGain,
  kSmoothMidBPot,
  kSmoothMidBBlend,
  kSmoothHighGain,
  kSmoothHighPot,
  kSmoothHighBlend,
  kSmoothOutput,
  kSmoothHighpass,
  kSmoothLowpass,
  kSmoothTrim,
  kNumSmoothers
};

// The eight circuit N records of the bands, each band's left record then its right one. The three
// record types share one layout but are distinct types, so each band keeps its own pair.
struct CircuitFilterBank {
  static constexpr int32_t kCount = 8;

  LowCircuitFilter low[2];
  MidCircuitFilter midA[2];
  MidCircuitFilter midB[2];
  HighCircuitFilter high[2];

  // Every field of every record to 0.
  void Clear();
};
static_assert(sizeof(LowCircuitFilter) == 12 * sizeof(double) && sizeof(MidCircuitFilter) == 12 * sizeof(double) &&
              sizeof(HighCircuitFilter) == 12 * sizeof(double));
static_assert(sizeof(CircuitFilterBank) == CircuitFilterBank::kCount * sizeof(LowCircuitFilter));

// Where each stage's records sit in the plug-in's arrays of state-variable filters, half-band filters
// and decimators: a stage's left record at the slot named, its right one next to it (+ 1).
namespace slot {
// svFilters: circuit A of each band, then the input's high-pass and low-pass.
inline constexpr int32_t kLowShelf = 0;
inline constexpr int32_t kMidABell = 2;
inline constexpr int32_t kMidBBell = 4;
inline constexpr int32_t kHighShelf = 6;
inline constexpr int32_t kHighpass = 8;
inline constexpr int32_t kLowpass = 10;
// halfBandDecimators: circuit N's pair, then circuit A's, of each mid band.
inline constexpr int32_t kMidADecimatorsN = 0;
inline constexpr int32_t kMidADecimatorsA = 2;
inline constexpr int32_t kMidBDecimatorsN = 4;
inline constexpr int32_t kMidBDecimatorsA = 6;
// halfBandFilters: per input curve, for each channel in turn its up filter and then its down filter.
inline constexpr int32_t kCurveAFilters = 0;
inline constexpr int32_t kCurveNFilters = 4;
inline constexpr int32_t CurveUp(int32_t curve, int32_t channel) { return curve + 2 * channel; }
inline constexpr int32_t CurveDown(int32_t curve, int32_t channel) { return curve + 2 * channel + 1; }
}  // namespace slot
