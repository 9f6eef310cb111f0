// The reset the framework calls before processing starts and before a block longer than any before,
// and the latency report that ends every block.
#include "plugin/TARNIVO.h"

void TARNIVO::ResetDsp() {
  // For each curve both up filters before its down filters.
  for (const CurveFilters& curve : {CurveA(), CurveN()}) {
    for (int32_t c = 0; c < 2; ++c) curve.up[c].Reset();
    for (int32_t c = 0; c < 2; ++c) curve.down[c].Reset();
  }
  for (HalfBandDecimator& d : halfBandDecimators) d.Reset();
  const RelaxedAtomic<double>* const targets[kNumSmoothers] = {
      &lowGainDb, &lowPot,     &lowBlend, &midAGainDb, &midAPot,    &midABlend,  &midBGainDb, &midBPot,
      &midBBlend, &highGainDb, &highPot,  &highBlend,  &outputGain, &highpassHz, &lowpassKhz, &trimGain};
  for (int32_t k = 0; k < kNumSmoothers; ++k) smoothers[k].z = targets[k]->Load();
}

// The host hears of a change only; the values are the mapping's, not measured from the filters.
void TARNIVO::ReportLatencyIfChanged() {
  const int32_t wanted = latencySamples.Load() * powerOn.Load();
  if (wanted != GetLatency()) ReportLatency(wanted);
}
