#include <cmath>
#include <numbers>

#include "dsp/Denormals.h"

#include "plugin/TARNIVO.h"

void CircuitFilterBank::Clear() {
  for (LowCircuitFilter& r : low) r = LowCircuitFilter{};
  for (MidCircuitFilter& r : midA) r = MidCircuitFilter{};
  for (MidCircuitFilter& r : midB) r = MidCircuitFilter{};
  for (HighCircuitFilter& r : high) r = HighCircuitFilter{};
}

void TARNIVO::InitDspMembers() {
  for (HalfBandFilter& f : halfBandFilters) {
    f.denormalOffset = kDenormalOffset;
    f.Reset();
  }
  for (HalfBandDecimator& d : halfBandDecimators) d.Reset();
  circuitFilters.Clear();
  for (StateVariableFilter& f : svFilters) {
    f = StateVariableFilter{};  // all 0 but A = sqrtA = 1
  }
  chainDenormalOffset = kDenormalOffset;
  // The coefficient SetTime gives for 240 samples, exp(-2π / 240). No step ever uses it: every block
  // sets the times before its first step.
  for (ParamSmoother& s : smoothers) {
    s.z = 0.0;
    s.a = std::exp(-std::numbers::pi / 120.0);
    s.b = 1.0 - s.a;
  }
}
