// The input stage's half-band filters, the mid bands' decimators and the shapers' tanh, run over a
// stretch of calls at once. Each routine gives the same outputs, and leaves its record in the same state, as the record's
// own step called once per sample in order; only the arrangement differs. The stretch is read from a
// flat copy of the record's history, so no history is shifted per call, the tap slots are written
// once, the terms at zero taps are left out where that cannot change a bit, and consecutive outputs
// are summed side by side, each in its own fixed order.
//
// Threads: the processing thread. Nothing allocates, locks or throws.
#pragma once

#include <cstdint>

#include "dsp/HalfBandDecimator.h"
#include "dsp/HalfBandFilter.h"

namespace batched {

inline constexpr int32_t kMaxCalls = 128;

// The sums and the tanh run eight lanes wide where the processor has AVX-512, else four where it
// has AVX2, else two; all give the same bits, and the sample chain follows the same choice. Tests
// use this to run each in turn: asks for at most `wanted` lanes (2, 4 or 8) and returns the number
// now in use.
int UseLanes(int wanted);
int LanesInUse();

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
class DecimatorStretch {
 public:
  explicit DecimatorStretch(const HalfBandDecimator& r);
  double* Older() { return older_ + 32; }
  double* Newer() { return newer_ + 33; }
  void Finish(HalfBandDecimator& r, int32_t n, double* out);

 private:
  // Each stream with the entries of the history in front, oldest first.
  double older_[32 + kMaxCalls];
  double newer_[33 + kMaxCalls];
};

}  // namespace batched
