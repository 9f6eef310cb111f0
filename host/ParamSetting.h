// A parameter value as a user writes it on the command line, "Low Gain=9" or "1=220Hz", and what
// it comes to on an instance's host parameters.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/Instance.h"

namespace tarnivo::host {

struct ParamSetting {
  std::string id;     // the host parameter's ID
  std::string name;   // its name, for messages
  double value = 0;   // in the parameter's own unit
  std::string shown;  // the value as a user reads it: "9 dB", "220Hz"
};

// The numbers a user writes, for every option and --set value alike: decimal, with an optional
// sign, point and exponent ("-6", "+2.5", "1e3"); no hexadecimal, "inf" or "nan". The length of the
// number at the start of text, 0 when text starts with none.
size_t DecimalNumberLength(const std::string& text);

// "-18 to 18 dB", "0 to 3 or one of 35Hz, 60Hz, 110Hz, 220Hz".
std::string RangeText(const HostParameter& parameter);

// The value a text gives for a parameter: one of its value texts (without regard to case), or a
// number in its own unit, optionally followed by that unit ("9", "+9dB", "80 Hz"). A discrete
// parameter takes whole numbers only; the value lies in the parameter's range. False with a
// message naming the parameter and its range otherwise.
bool ParseParamValue(const HostParameter& parameter, const std::string& text, double* value, std::string* error);

// "NAME=VALUE": NAME is a host parameter's ID, its name, or its name without regard to case. False
// with a message naming the parameter and its range, or listing the names when none matches.
bool ResolveParamSetting(const std::vector<HostParameter>& parameters, const std::string& assignment, ParamSetting* out,
                         std::string* error);

// The --set values of a command line, each resolved as above, in order. False with the first
// refusal, "--set: ...".
bool ResolveParamSettings(const std::vector<HostParameter>& parameters, const std::vector<std::string>& assignments,
                          std::vector<ParamSetting>* out, std::string* error);

// [main thread] Sets the values on the instance in order; false with the plug-in's refusal.
bool ApplyParamSettings(Instance& instance, const std::vector<ParamSetting>& settings, std::string* error);

}  // namespace tarnivo::host
