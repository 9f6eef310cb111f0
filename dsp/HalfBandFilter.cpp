#include "dsp/HalfBandFilter.h"

HalfBandFilter::HalfBandFilter() : denormalOffset(1e-15) { Reset(); }

void HalfBandFilter::Reset() {
  for (int i = 0; i < kLength; ++i) {
    history[i] = 0.0;
    coefficients[i] = 0.0;
  }
}
