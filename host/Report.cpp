/*
 * Prints what the tool learnt, as one "label: value" line per item: a module's description with
 * each effect's setup records and their properties, an instance's configuration and parameters,
 * and the failed checks the module reported to the host. Local helpers shape the values: Quote
 * puts names in double quotes, Number prints up to ten significant digits, and JoinEach joins a
 * list or gives "none" for an empty one. The functions keep no state and write only to the stream
 * they are given.
 */
#include "host/Report.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "host/Format.h"

namespace tarnivo::host {

namespace {

// Nothing is escaped: a quote inside the text is printed as it is.
std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// With %.10g, 48000 prints as "48000", 0.5 as "0.5" and 1e-12 as "1e-12", without the trailing
// digits of a float's binary form.
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// show is called once per element in order. For {"a","b"} with Quote the result is "a", "b", each
// in quotes, separated by a comma and a space.
template <typename T, typename F>
std::string JoinEach(const std::vector<T>& values, F&& show) {
  if (values.empty()) return "none";
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + show(values[i]);
  return text;
}

// index is the record's position in effect.components. The plug-in ID is printed only when the
// record holds that property.
void PrintComponent(std::ostream& out, size_t index, const ComponentDescription& c) {
  out << "  setup record " << index;
  if (const int64_t* plugInId = c.FindProperty(AAX_eProperty_PlugInID_Native))
    out << ": " << PropertyValueText(AAX_eProperty_PlugInID_Native, *plugInId);
  out << "\n";
  // AAX_eStemFormat_None prints as "none" instead of going through StemFormatText.
  out << "    audio in: " << (c.inputStemFormat == AAX_eStemFormat_None ? "none" : StemFormatText(c.inputStemFormat))
      << "\n";
  out << "    audio out: " << (c.outputStemFormat == AAX_eStemFormat_None ? "none" : StemFormatText(c.outputStemFormat))
      << "\n";
  out << "    aux output stems: " << JoinEach(c.auxOutputStems, [](const ComponentDescription::AuxOutputStem& s) {
    return Quote(s.name) + " " + StemFormatText(s.format);
  }) << "\n";
  out << "    side chain input: " << (c.hasSideChainInput ? "yes" : "no") << "\n";
  out << "    MIDI nodes: " << JoinEach(c.midiNodes, [](const ComponentDescription::MIDINode& n) {
    return MIDINodeKindName(n.kind) + " " + Quote(n.name) + " mask " + Hex32(n.mask);
  }) << "\n";
  out << "    meters: " << JoinEach(c.meterIds, [](AAX_CTypeID id) { return FourCCText(id); }) << "\n";
  out << "    private data: "
      << JoinEach(c.privateDataSizes, [](int32_t size) { return std::to_string(size) + " bytes"; }) << "\n";
  out << "    render proc: " << (c.renderProc ? "yes" : "no") << "\n";
  out << "    properties: " << c.properties.size() << "\n";
  // Each property prints its numeric ID, then its name, or "(unknown)" when PropertyName gives an
  // empty string, then its value.
  for (const auto& [id, value] : c.properties) {
    const std::string name = PropertyName(id);
    out << "      " << id << " " << (name.empty() ? "(unknown)" : name) << " = " << PropertyValueText(id, value)
        << "\n";
  }
}

}  // namespace

void PrintDescription(std::ostream& out, const Module& module) {
  const ModuleDescription& d = module.Description();
  out << "module: " << module.Path() << "\n";
  // Cast so that Hex32 shows the SDK version as an unsigned 32-bit word.
  out << "sdk version: " << Hex32(static_cast<uint32_t>(module.SdkVersion())) << "\n";
  out << "package names: " << JoinEach(d.packageNames, Quote) << "\n";
  out << "maker: " << Quote(d.manufacturerName) << "\n";
  // The version is printed both as a raw hex word and as the text VersionText reads from it.
  out << "package version: " << Hex32(d.packageVersion) << " (" << VersionText(d.packageVersion) << ")\n";
  out << "effects: " << d.effects.size() << "\n";
  for (size_t e = 0; e < d.effects.size(); ++e) {
    const EffectDescription& effect = d.effects[e];
    out << "effect " << e << ": " << Quote(effect.effectId) << "\n";
    out << "  names: " << JoinEach(effect.names, Quote) << "\n";
    out << "  categories: " << JoinEach(effect.categories, CategoryText) << "\n";
    out << "  procedures: " << JoinEach(effect.procIds, ProcText) << "\n";
    out << "  setup records: " << effect.components.size() << "\n";
    for (size_t c = 0; c < effect.components.size(); ++c) PrintComponent(out, c, effect.components[c]);
  }
  // Printed after the effects, so the description's result still appears when no effects were
  // listed.
  out << "result: " << ResultText(d.describeResult) << "\n";
}

void PrintParameters(std::ostream& out, const Instance& instance, const std::vector<HostParameter>& parameters) {
  const InstanceConfig& config = instance.Config();
  out << "instance: effect " << config.effectIndex << ", sample rate " << Number(config.sampleRate) << " Hz, input "
      << StemFormatText(config.inputStemFormat) << ", output " << StemFormatText(config.outputStemFormat) << "\n";
  std::string bypassId;
  // The count leaves out the master bypass, which is still printed among the lines below with a
  // prefix. Five parameters with one bypass print "parameters: 4" followed by five lines.
  size_t count = 0;
  for (const HostParameter& p : parameters) {
    if (p.isMasterBypass)
      bypassId = p.id;
    else
      ++count;
  }
  out << "parameters: " << count << "\n";
  for (const HostParameter& p : parameters) {
    const AAX_SParameterInfo& info = p.info;
    out << (p.isMasterBypass ? "master bypass " : "") << "ID " << Quote(p.id) << " " << Quote(info.name) << ": default "
        << Quote(p.defaultText) << " (" << Number(info.defaultValue) << "), range " << Number(info.minValue) << " .. "
        << Number(info.maxValue) << ", unit " << Quote(info.label) << ", "
        << (info.kind == AAX_eParameterKind_Discrete ? "discrete" : "continuous") << ", steps " << info.numSteps
        << (p.automatable ? ", automatable" : ", not automatable");
    if (info.numValueTexts > 0) {
      out << ", value texts";
      // valueTexts is read up to numValueTexts entries, so the info's array has to hold that many.
      for (int32_t i = 0; i < info.numValueTexts; ++i)
        out << (i ? ", " : " ") << Number(info.valueTexts[i].value) << " " << Quote(info.valueTexts[i].text);
    } else {
      out << ", no value texts";
    }
    out << "\n";
  }
  out << "master bypass: " << (bypassId.empty() ? "none" : Quote(bypassId)) << "\n";
}

void PrintAssertionReports(std::ostream& out, const HostServices& services) {
  const auto reports = services.AssertionReports();
  // Without reports nothing is printed, not even a count of zero.
  if (reports.empty()) return;
  out << "assertion reports: " << reports.size() << "\n";
  for (const AssertionReport& r : reports)
    out << "  " << r.file << ":" << r.line << ": " << Quote(r.expression) << " flags " << r.flags << "\n";
}

}  // namespace tarnivo::host
