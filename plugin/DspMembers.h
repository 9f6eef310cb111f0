// The signal records the plug-in object holds, and the views by stage the chain uses for them.
#pragma once

#include <cstdint>

#include "dsp/CircuitFilters.h"
#include "dsp/HalfBandDecimator.h"
#include "dsp/HalfBandFilter.h"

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

// The eight circuit N records of the bands, each band's left record then its right one. The band
// records share one body (CircuitRecord) but are distinct types, so each band keeps its own pair.
struct CircuitFilterBank {
  static constexpr int32_t kCount = 8;

  LowCircuitFilter low[2];
  MidCircuitFilter midA[2];
  MidCircuitFilter midB[2];
  HighCircuitFilter high[2];

  // Every field of every record to 0.
  void Clear();
};
static_assert(sizeof(LowCircuitFilter) == sizeof(CircuitRecord) && sizeof(MidCircuitFilter) == sizeof(CircuitRecord) &&
              sizeof(HighCircuitFilter) == sizeof(CircuitRecord));
static_assert(sizeof(CircuitFilterBank) == CircuitFilterBank::kCount * sizeof(CircuitRecord));

// A stage's left and right records: a view into one of the plug-in's flat arrays of records, whose
// order is fixed (the plug-in names each stage's view).
template <typename Record>
struct StereoRecords {
  Record* left;
  Record* right;

  Record& operator[](int32_t channel) const { return channel == 0 ? *left : *right; }
};
template <typename Record>
StereoRecords<Record> Channels(Record (&pair)[2]) {
  return {&pair[0], &pair[1]};
}

// An input curve's half-band filters: up to twice the rate, and back down.
struct CurveFilters {
  StereoRecords<HalfBandFilter> up;
  StereoRecords<HalfBandFilter> down;
};

// A mid band's decimators: circuit N's, and circuit A's.
struct BandDecimators {
  StereoRecords<HalfBandDecimator> n;
  StereoRecords<HalfBandDecimator> a;
};
