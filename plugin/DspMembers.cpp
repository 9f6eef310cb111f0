#include <cmath>

#include "plugin/TARNIVO.h"

void CircuitFilterBank::Clear() {
  for (LowCircuitFilter& r : low) r = LowCircuitFilter{};
  for (MidCircuitFilter& r : mid) r = MidCircuitFilter{};
  for (HighCircuitFilter& r : high) r = HighCircuitFilter{};
}

void TARNIVO::InitDspMembers() {
  for (HalfBandFilter& f : halfBandFilters) {
    f.denormalOffset = 1e-15;
    f.Reset();
  }
  for (HalfBandDecimator& d : halfBandDecimators) d.Reset();
  circuitFilters.Clear();
  for (StateVariableFilter& f : svFilters) {
    f = StateVariableFilter{};
    f.a1 = f.a2 = f.a3 = f.m0 = f.m1 = f.m2 = 0.0;
    f.ic1eq = f.ic2eq = f.bandOut = f.lowOut = f.inMinusLow = 0.0;
    f.A = 1.0;
    f.sqrtA = 1.0;
  }
  chainDenormalOffset = 1e-15;
  for (ParamSmoother& s : smoothers) {
    s.z = 0.0;
    s.a = std::exp(-3.141592653589793 / 120.0);
    s.b = 1.0 - s.a;
  }
}
