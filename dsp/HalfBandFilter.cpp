/*
 * Construction sets the sign-flipping offset, then construction and Reset both zero the history
 * and taps.
 */
#include "dsp/HalfBandFilter.h"

#include "dsp/Denormals.h"

HalfBandFilter::HalfBandFilter() : denormalOffset(kDenormalOffset) { Reset(); }

void HalfBandFilter::Reset() {
  for (int i = 0; i < kLength; ++i) {
    history[i] = 0.0;
    coefficients[i] = 0.0;
  }
}
