/*
 * Maps parameter values to and from the 0 to 1 range through a shape, linear unless the parameter
 * holds another. Defines parameters by filling in their range, step, flags and display settings.
 * Values pass through ClampParamValue, which snaps stepped values and holds them in range, before
 * SetValue stores them. FormatParamNumber turns a value into text with the precision derived from
 * the step.
 */
#include "platform/framework/IParam.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace {
double Clamp01(double n) { return n < 0.0 ? 0.0 : (n > 1.0 ? 1.0 : n); }

double ClampToRange(const IParam& p, double v) {
  return v < p.minValue ? p.minValue : (v > p.maxValue ? p.maxValue : v);
}

// The smallest number of decimals that shows the step whole, found the way a person would count it:
// by multiplying by ten again and again.
int32_t PrecisionOfStep(double step) {
  // Step 0.25 goes 0.25, 2.5, 25 and gives 2, and step 1 gives 0; a step still fractional after
  // five multiplications gives 6.
  double s = step;
  for (int32_t p = 0; p <= 5; ++p) {
    if (std::floor(s) == s) return p;
    s *= 10.0;
  }
  return 6;
}
}  // namespace

std::unique_ptr<IParamShape> ShapeLinear::Clone() const { return std::make_unique<ShapeLinear>(*this); }

double ShapeLinear::NormalizedToValue(double normalized, const IParam& p) const {
  return p.minValue + (p.maxValue - p.minValue) * normalized;
}

double ShapeLinear::ValueToNormalized(double value, const IParam& p) const {
  return (value - p.minValue) / (p.maxValue - p.minValue);
}

std::unique_ptr<IParamShape> ShapePowCurve::Clone() const { return std::make_unique<ShapePowCurve>(*this); }

double ShapePowCurve::NormalizedToValue(double normalized, const IParam& p) const {
  // Exponent 2 maps normalized 0.5 to a quarter of the range above the minimum, and
  // ValueToNormalized undoes it with the inverse power.
  return p.minValue + (p.maxValue - p.minValue) * std::pow(normalized, mExponent);
}

double ShapePowCurve::ValueToNormalized(double value, const IParam& p) const {
  return std::pow((value - p.minValue) / (p.maxValue - p.minValue), 1.0 / mExponent);
}

bool IParam::SetValue(double v) {
  // Non-finite values are refused and the old value stays; the store itself is atomic with relaxed
  // order.
  if (!std::isfinite(v)) return false;
  value.exchange(v, std::memory_order_relaxed);
  return true;
}

double IParam::FromNormalized(double normalized) const {
  // Clamped to 0 to 1 first; a parameter without a shape maps linearly.
  const double n = Clamp01(normalized);
  if (shape) return shape->NormalizedToValue(n, *this);
  return ShapeLinear().NormalizedToValue(n, *this);
}

double IParam::ToNormalized(double v) const {
  // An empty or inverted range maps to 0, which also keeps the linear division from dividing by
  // zero.
  if (!(maxValue > minValue)) return 0.0;
  const double inRange = ClampToRange(*this, v);
  const double n = shape ? shape->ValueToNormalized(inRange, *this) : ShapeLinear().ValueToNormalized(inRange, *this);
  return Clamp01(n);
}

void DefineRealParam(IParam& p, const char* name, double defaultValue, double minValue, double maxValue, double step,
                     const char* label, int32_t flags, const char* group, const IParamShape& shape, int32_t unitCode,
                     IParam::DisplayFunction displayFunction) {
  // The only step that can fail comes first, so that a failed definition leaves the parameter as it was.
  std::unique_ptr<IParamShape> boundShape = shape.Clone();

  // An existing kind is kept, which is how the integer kind set by DefineIntegerParam survives.
  if (p.kind == IParam::Kind::kNone) p.kind = IParam::Kind::kReal;
  p.name.Set(name);
  p.label.Set(label);
  p.group.Set(group);
  p.minValue = minValue;
  // The maximum is raised to at least one step above the minimum: min 0, max 0, step 1 gives max
  // 1.
  p.maxValue = maxValue > minValue + step ? maxValue : minValue + step;
  p.step = step;
  p.defaultValue = defaultValue;
  p.unitCode = unitCode;
  p.flags = flags;
  p.displayFunction = std::move(displayFunction);
  // Clamping reads the step, flags and range just set, so it must come after them.
  p.SetValue(ClampParamValue(p, defaultValue));
  p.displayPrecision = PrecisionOfStep(step);
  p.shape = std::move(boundShape);
  // The shape is initialised only once the range is final.
  p.shape->Init(p);
}

void DefineIntegerParam(IParam& p, const char* name, int32_t defaultValue, int32_t minValue, int32_t maxValue,
                        const char* label, int32_t flags, const char* group) {
  if (p.kind == IParam::Kind::kNone) p.kind = IParam::Kind::kInteger;
  // Integer parameters always get step 1, the stepped flag, a linear shape and no display
  // callable.
  DefineRealParam(p, name, static_cast<double>(defaultValue), static_cast<double>(minValue),
                  static_cast<double>(maxValue), 1.0, label, flags | IParam::kFlagStepped, group, ShapeLinear(),
                  IParam::kDefaultUnitCode, {});
}

void AddParamValueText(IParam& p, double value, const char* text) {
  IParam::ValueText entry{value, ParamText(text)};
  // Entries are appended with duplicates kept, and lookups stop at the first match.
  p.valueTexts.push_back(entry);
}

double ClampParamValue(const IParam& p, double v) {
  // Snaps to multiples of the step counted from zero, not from the minimum, so step 0.5 turns 1.3
  // into 1.5; the range then holds the result.
  if (p.IsStepped()) v = p.step * std::round(v / p.step);
  return ClampToRange(p, v);
}

void FormatParamNumber(const IParam& param, double v, char (&out)[40]) {
  double shown = (param.flags & IParam::kFlagNegateDisplay) ? -v : v;
  if (shown == 0.0) shown = 0.0;  // also a negative zero
  const int precision = static_cast<int>(param.displayPrecision);
  // Precision 0 prints the rounded whole number; the sign flag adds a plus only to non-zero values
  // shown with decimals.
  if (precision <= 0)
    std::snprintf(out, sizeof out, "%lld", static_cast<long long>(std::llround(shown)));
  else if ((param.flags & IParam::kFlagSignDisplay) && shown != 0.0)
    std::snprintf(out, sizeof out, "%+.*f", precision, shown);
  else
    std::snprintf(out, sizeof out, "%.*f", precision, shown);
}
