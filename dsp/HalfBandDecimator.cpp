/*
 * Zeroes the history and tap slots; Process refills the taps on every call.
 */
#include "dsp/HalfBandDecimator.h"

HalfBandDecimator::HalfBandDecimator() { Reset(); }

void HalfBandDecimator::Reset() {
  for (double& h : history) h = 0.0;
  for (double& c : coefficients) c = 0.0;
}
