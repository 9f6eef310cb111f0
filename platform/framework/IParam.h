// One plug-in parameter: its definition, its current real value and the shape that maps it to the
// normalised positions of the host and the editor.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/framework/FixedText.h"

class IParam;

// Maps a normalised position in [0, 1] to a value in the parameter's range and back. A shape is copied
// into the parameter it is given to and bound to it there.
class IParamShape {
 public:
  virtual ~IParamShape() = default;
  virtual std::unique_ptr<IParamShape> Clone() const = 0;
  virtual void Init(const IParam&) {}
  virtual double NormalizedToValue(double normalized, const IParam& param) const = 0;
  virtual double ValueToNormalized(double value, const IParam& param) const = 0;
};

// min + (max - min) * n
class ShapeLinear final : public IParamShape {
 public:
  std::unique_ptr<IParamShape> Clone() const override;
  double NormalizedToValue(double normalized, const IParam& param) const override;
  double ValueToNormalized(double value, const IParam& param) const override;
};

// min + (max - min) * n^exponent, and back n = ((v - min) / (max - min))^(1 / exponent)
class ShapePowCurve final : public IParamShape {
 public:
  explicit ShapePowCurve(double exponent) : mExponent(exponent) {}
  std::unique_ptr<IParamShape> Clone() const override;
  double NormalizedToValue(double normalized, const IParam& param) const override;
  double ValueToNormalized(double value, const IParam& param) const override;
  double Exponent() const { return mExponent; }

 private:
  double mExponent;
};

class IParam {
 public:
  enum class Kind : int32_t { kNone = 0, kReal, kInteger };
  enum Flags : int32_t {
    kFlagsNone = 0,
    kFlagCannotAutomate = 0x1,
    kFlagStepped = 0x2,
    kFlagNegateDisplay = 0x4,
    kFlagSignDisplay = 0x8,
  };
  static constexpr int32_t kDefaultUnitCode = 21;

  // Writes the display text of a value; none of ours has one, but the slot is part of a definition.
  using DisplayFunction = std::function<void(double value, ParamText& text)>;
  struct ValueText {
    double value;
    ParamText text;
  };

  // The framework's defaults: no kind, empty texts, range 0 to 1, step 1, value 0, linear.
  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  Kind kind = Kind::kNone;
  ParamText name;
  ParamText label;
  ParamText group;
  double minValue = 0.0;
  double maxValue = 1.0;
  double step = 1.0;
  double defaultValue = 0.0;
  // [any thread] the current real value, in the parameter's own unit. Written whole by exchange
  // (SetValue); nothing orders it against other fields.
  std::atomic<double> value{0.0};
  int32_t unitCode = kDefaultUnitCode;
  int32_t flags = kFlagsNone;
  int32_t displayPrecision = 0;
  std::unique_ptr<IParamShape> shape;  // null: linear
  DisplayFunction displayFunction;
  std::vector<ValueText> valueTexts;

  double Value() const { return value.load(std::memory_order_relaxed); }
  // [any thread] Exchanges the value as given; a value that is not finite is refused and the
  // parameter keeps what it had, since one such value would poison every filter fed from it.
  bool SetValue(double v);

  bool IsStepped() const { return (flags & kFlagStepped) != 0; }
  bool IsAutomatable() const { return (flags & kFlagCannotAutomate) == 0; }

  // Through the shape; the position is limited to [0, 1] and the value to the range first.
  double FromNormalized(double normalized) const;
  double ToNormalized(double v) const;
  double NormalizedValue() const { return ToNormalized(Value()); }
};

// The definitions a plug-in makes once per parameter while it is constructed. They copy the texts
// (cut to fit), and may throw std::bad_alloc (the shape's copy, the value texts).
void DefineRealParam(IParam& param, const char* name, double defaultValue, double minValue, double maxValue,
                     double step, const char* label, int32_t flags, const char* group, const IParamShape& shape,
                     int32_t unitCode, IParam::DisplayFunction displayFunction);
void DefineIntegerParam(IParam& param, const char* name, int32_t defaultValue, int32_t minValue, int32_t maxValue,
                        const char* label, int32_t flags, const char* group);
void AddParamValueText(IParam& param, double value, const char* text);

// Rounds to the step (halves away from zero) when the parameter is stepped, then limits to the range.
double ClampParamValue(const IParam& param, double v);

// The number a value is shown as, by the editor and to the host alike, without the label: negated
// and signed as the flags say, whole numbers rounded halves away from zero, no negative zero.
void FormatParamNumber(const IParam& param, double v, char (&out)[40]);
