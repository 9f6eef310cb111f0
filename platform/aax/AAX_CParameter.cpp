/*
 * Implements one host parameter: keeps its normalised position atomically, clamped to [0, 1], and
 * passes text and unit conversions to the owner's delegates, falling back to three decimals for
 * text and to the value unchanged for units.
 */
#include "platform/aax/AAX_CParameter.h"

#include <cmath>
#include <cstdio>
#include <utility>

AAX_CParameter::AAX_CParameter(const AAX_SParameterInfo& info, double defaultNormalized, Delegates delegates)
    : mInfo(info),
      mDefaultNormalized(defaultNormalized),
      mDelegates(std::move(delegates)),
      mNormalized(defaultNormalized) {}

bool AAX_CParameter::SetNormalizedValue(double normalized) {
  if (!std::isfinite(normalized)) return false;
  // A value of 1.7 is stored as 1.0 and -0.2 as 0.0; NaN and infinities were already turned away
  // above.
  mNormalized.store(normalized < 0.0 ? 0.0 : (normalized > 1.0 ? 1.0 : normalized), std::memory_order_relaxed);
  return true;
}

void AAX_CParameter::ToText(double normalized, int32_t maxChars, char* out, int32_t capacity) const {
  if (!out || capacity <= 0) return;
  out[0] = '\0';
  if (mDelegates.toText) {
    mDelegates.toText(normalized, maxChars, out, capacity);
  } else {
    std::snprintf(out, static_cast<size_t>(capacity), "%.3f", normalized);
  }
  // Terminates the text even when the delegate fills the whole buffer without a NUL.
  out[capacity - 1] = '\0';
}

bool AAX_CParameter::FromText(const char* text, double* normalized) const {
  if (!text || !normalized || !mDelegates.fromText) return false;
  return mDelegates.fromText(text, normalized);
}

double AAX_CParameter::ToNormalized(double real) const {
  if (mDelegates.toNormalized) return mDelegates.toNormalized(real);
  return real;
}
