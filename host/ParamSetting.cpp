/*
 * Turns command-line "NAME=VALUE" texts into settings on an instance's host parameters and applies
 * them. ResolveParamSettings resolves each assignment in order through ResolveParamSetting, which
 * first picks the parameter and then hands the value text to ParseParamValue. ParseParamValue
 * tries the value texts, then the step texts, then a decimal number with an optional unit, and
 * finally checks discreteness and range. RangeText builds the range part of every refusal.
 * ApplyParamSettings then sets the resolved values one by one and stops at the first one the
 * plug-in refuses.
 */
#include "host/ParamSetting.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/Format.h"

namespace tarnivo::host {

namespace {

// "%.10g" keeps up to ten significant digits and drops trailing zeros, so 220.0 prints "220". The
// step-text and shown-text comparisons below rely on this same spelling.
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Value texts compare without regard to case or blanks: "110 hz" is "110Hz".
std::string Folded(const std::string& text) {
  std::string out;
  for (unsigned char c : text)
    if (!std::isspace(c)) out += static_cast<char>(std::tolower(c));
  return out;
}

// Appended piece by piece: GCC 12 at -O3 warns falsely about a literal + string chain here.
std::string Described(const HostParameter& p) {
  std::string text = "\"";
  text.append(p.info.name).append("\" (ID ").append(p.id).append(")");
  return text;
}

bool IsDiscrete(const HostParameter& p) { return p.info.kind == AAX_eParameterKind_Discrete; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Traced on "+2.5dB": the sign moves i to 1, the digits 2 and 5 count 2, and "d" stops the scan,
// so the result is 4. For "1e3" the exponent has a digit, so the result is 3. For "1e" it has
// none, so the result stays 1 and the "e" is left over as a unit.
size_t DecimalNumberLength(const std::string& text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  // A lone sign or point ("-", ".") has no digits and yields 0, which ParseParamValue reports as
  // not a value.
  if (digits == 0) return 0;
  size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i < text.size() && IsDigit(text[i])) {
      while (i < text.size() && IsDigit(text[i])) ++i;
      end = i;
    }
  }
  return end;
}

std::string RangeText(const HostParameter& p) {
  std::string text = Number(p.info.minValue) + " to " + Number(p.info.maxValue);
  if (p.info.label[0] != '\0') text += std::string(" ") + p.info.label;
  if (p.info.numValueTexts > 0) {
    text += " or one of ";
    for (int32_t i = 0; i < p.info.numValueTexts; ++i) text += (i ? ", " : "") + std::string(p.info.valueTexts[i].text);
  }
  std::string steps;
  // Steps whose text only repeats the number (text "2" for step 2) are left out, so only named
  // steps such as "Off" are listed.
  for (const auto& [stepValue, stepText] : p.stepTexts)
    if (stepText != Number(stepValue)) steps += (steps.empty() ? "" : ", ") + stepText;
  if (!steps.empty()) text += " or one of " + steps;
  return text;
}

bool ParseParamValue(const HostParameter& p, const std::string& given, double* value, std::string* error) {
  const std::string text = Trim(given);
  if (text.empty()) {
    *error = Described(p) + " needs a value: " + RangeText(p);
    return false;
  }
  // Value texts are tried before numbers, so a value text that looks numeric still maps to its
  // declared value.
  for (int32_t i = 0; i < p.info.numValueTexts; ++i) {
    if (Folded(text) == Folded(p.info.valueTexts[i].text)) {
      *value = p.info.valueTexts[i].value;
      return true;
    }
  }
  // The texts the host shows for the steps ("Off" for the master bypass) are values too.
  for (const auto& [stepValue, stepText] : p.stepTexts) {
    if (!stepText.empty() && Folded(text) == Folded(stepText)) {
      *value = stepValue;
      return true;
    }
  }

  const size_t length = DecimalNumberLength(text);
  const std::string unit = Trim(text.substr(length));
  // The unit is compared to the label without regard to case only, not with blanks folded: for "80
  // Hz" the number length is 2 and the trimmed unit "Hz" matches the label "hz".
  const bool unitFits = unit.empty() || (p.info.label[0] != '\0' && strcasecmp(unit.c_str(), p.info.label) == 0);
  // strtod sets ERANGE on overflow but never clears errno, so a value left over from an earlier
  // call would reject a good number.
  errno = 0;
  const double v = length > 0 ? std::strtod(text.substr(0, length).c_str(), nullptr) : 0.0;
  if (length == 0 || !unitFits || errno == ERANGE || !std::isfinite(v)) {
    *error = "\"" + text + "\" is not a value of " + Described(p) + ", which takes " + RangeText(p);
    return false;
  }
  if (IsDiscrete(p) && v != std::floor(v)) {
    *error = Number(v) + " is not a step of " + Described(p) + ", which takes " + RangeText(p);
    return false;
  }
  if (v < p.info.minValue || v > p.info.maxValue) {
    *error = text + " is outside the range of " + Described(p) + ": " + RangeText(p);
    return false;
  }
  *value = v;
  return true;
}

bool ResolveParamSetting(const std::vector<HostParameter>& parameters, const std::string& assignment, ParamSetting* out,
                         std::string* error) {
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos) {
    *error = "expects NAME=VALUE, got \"" + assignment + "\"";
    return false;
  }
  const std::string key = Trim(assignment.substr(0, eq));
  const HostParameter* found = nullptr;
  // The three passes set a priority: an ID match beats an exact name, which beats a name matched
  // without regard to case. Within a pass, the first parameter in list order wins.
  for (const HostParameter& p : parameters)
    if (!found && p.id == key) found = &p;
  for (const HostParameter& p : parameters)
    if (!found && key == p.info.name) found = &p;
  for (const HostParameter& p : parameters)
    if (!found && strcasecmp(key.c_str(), p.info.name) == 0) found = &p;
  if (!found) {
    std::string names;
    for (const HostParameter& p : parameters) names += (names.empty() ? "" : ", ") + Described(p);
    *error = "no parameter \"" + key + "\"; the parameters are " + (names.empty() ? "none" : names);
    return false;
  }
  double value = 0.0;
  if (!ParseParamValue(*found, assignment.substr(eq + 1), &value, error)) return false;
  out->id = found->id;
  out->name = found->info.name;
  out->value = value;
  out->shown = Number(value);
  // When several value texts share the value, the last one is shown. A step text is used only if
  // no value text has already replaced the number.
  for (int32_t i = 0; i < found->info.numValueTexts; ++i)
    if (found->info.valueTexts[i].value == value) out->shown = found->info.valueTexts[i].text;
  for (const auto& [stepValue, stepText] : found->stepTexts)
    if (stepValue == value && out->shown == Number(value)) out->shown = stepText;
  // The label is appended only to a plain number, so 9 with label "dB" is shown as "9 dB".
  if (out->shown == Number(value) && found->info.label[0] != '\0') out->shown += std::string(" ") + found->info.label;
  return true;
}

bool ResolveParamSettings(const std::vector<HostParameter>& parameters, const std::vector<std::string>& assignments,
                          std::vector<ParamSetting>* out, std::string* error) {
  out->clear();
  for (const std::string& assignment : assignments) {
    ParamSetting setting;
    if (!ResolveParamSetting(parameters, assignment, &setting, error)) {
      *error = "--set: " + *error;
      return false;
    }
    out->push_back(setting);
  }
  return true;
}

bool ApplyParamSettings(Instance& instance, const std::vector<ParamSetting>& settings, std::string* error) {
  // Settings applied before a refusal stay set on the instance; nothing is rolled back.
  for (const ParamSetting& s : settings) {
    const AAX_Result r = instance.SetReal(s.id, s.value);
    if (r != AAX_SUCCESS) {
      *error = "the plug-in refused \"" + s.name + "\" = " + s.shown + ": code " + ResultText(r);
      return false;
    }
  }
  return true;
}

}  // namespace tarnivo::host
