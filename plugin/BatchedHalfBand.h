// The input stage's half-band filters and the mid bands' decimators, run over a stretch of calls at
// once. Each routine gives the same outputs, and leaves its record in the same state, as the record's
// own step called once per sample in order; only the arrangement differs. The stretch is read from a
// flat copy of the record's history, so no history is shifted per call, the tap slots are written
// once, the terms at zero taps are left out where that cannot change a bit, and consecutive outputs
// are summed side by side, each in its own fixed order.
//
// Threads: the audio thread. Nothing allocates, locks or throws.
#pragma once

#include <cstdint>

#include "dsp/HalfBandDecimator.h"
#include "dsp/HalfBandFilter.h"

namespace batched {

inline constexpr int32_t kMaxCalls = 64;

// n samples up to twice the rate: per sample the calls Process(x[i]) and Process(0), whose outputs
// land in phase0[i] and phase1[i]. n <= kMaxCalls.
void Upsample(HalfBandFilter& r, const double* x, int32_t n, double* phase0, double* phase1);

// n samples of the twice-rate stream back down: per sample the calls Process(s0[i]) and
// Process(s1[i]); the first call's output lands in phase0[i], the second's is dropped. n <= kMaxCalls.
void Downsample(HalfBandFilter& r, const double* s0, const double* s1, int32_t n, double* phase0);

// n calls Process(older[i], newer[i]), outputs in out[i]. n <= kMaxCalls.
void Decimate(HalfBandDecimator& r, const double* older, const double* newer, int32_t n, double* out);

}  // namespace batched
