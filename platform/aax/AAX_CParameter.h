// One host parameter: the host's own copy of a value, in normalised form, with its description and
// the conversions the owner supplies.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/aax/AAX_IEffectParameters.h"

class AAX_CParameter {
 public:
  struct Delegates {
    // normalised position -> display text written into out[capacity], at most maxChars characters
    std::function<void(double normalized, int32_t maxChars, char* out, int32_t capacity)> toText;
    // display text -> normalised position; false when the text is not a value of this parameter
    std::function<bool(const char* text, double* normalized)> fromText;
    // value in the parameter's unit -> normalised position (clamped)
    std::function<double(double real)> toNormalized;
  };

  AAX_CParameter(const AAX_SParameterInfo& info, double defaultNormalized, Delegates delegates);

  const char* Identifier() const { return mInfo.identifier; }
  const char* Name() const { return mInfo.name; }
  const AAX_SParameterInfo& Info() const { return mInfo; }
  int32_t NumberOfSteps() const { return mInfo.numSteps; }
  bool IsAutomatable() const { return mInfo.isAutomatable != 0; }
  double DefaultNormalized() const { return mDefaultNormalized; }

  double GetNormalizedValue() const { return mNormalized.load(std::memory_order_relaxed); }
  // Stores a position limited to [0, 1]; false (nothing stored) for a value that is not finite.
  bool SetNormalizedValue(double normalized);

  void ToText(double normalized, int32_t maxChars, char* out, int32_t capacity) const;
  bool FromText(const char* text, double* normalized) const;
  double ToNormalized(double real) const;

 private:
  AAX_SParameterInfo mInfo;
  double mDefaultNormalized;
  Delegates mDelegates;
  std::atomic<double> mNormalized;
};
