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

// The eight circuit N records of the bands in the chain's numbering, left then right: 0, 1 low;
// 2, 3 Mid A; 4, 5 Mid B; 6, 7 high. The three record types share one layout but are distinct types,
// so each kind keeps its own array and is reached by the chain's index: Mid(4) is record 4.
struct CircuitFilterBank {
  static constexpr int32_t kCount = 8;

  LowCircuitFilter low[2];
  MidCircuitFilter mid[4];
  HighCircuitFilter high[2];

  LowCircuitFilter& Low(int32_t index) { return low[index]; }
  MidCircuitFilter& Mid(int32_t index) { return mid[index - 2]; }
  HighCircuitFilter& High(int32_t index) { return high[index - 6]; }
  const LowCircuitFilter& Low(int32_t index) const { return low[index]; }
  const MidCircuitFilter& Mid(int32_t index) const { return mid[index - 2]; }
  const HighCircuitFilter& High(int32_t index) const { return high[index - 6]; }

  // Every field of every record to 0.
  void Clear();
};
static_assert(sizeof(LowCircuitFilter) == 12 * sizeof(double) && sizeof(MidCircuitFilter) == 12 * sizeof(double) &&
              sizeof(HighCircuitFilter) == 12 * sizeof(double));
static_assert(sizeof(CircuitFilterBank) == CircuitFilterBank::kCount * sizeof(LowCircuitFilter));
