/*
 * Turns raw numbers from the plug-in interface into readable text: result codes, four-character
 * codes, stem formats, property IDs and values, MIDI node kinds, categories, proc IDs and packed
 * versions. Each function stands alone, keeps no state and returns a new string. A known value
 * gets its name beside or in place of the number. Unknown values fall back to plain decimal,
 * except in PropertyName, which returns an empty string. PropertyValueText picks FourCCText or
 * StemFormatText by property, and both of those format through Hex32.
 */
#include "host/Format.h"

#include <cstdio>

namespace tarnivo::host {

std::string Hex32(uint32_t value) {
  // Sixteen bytes is more than enough for "0x", eight hex digits and the terminator, so the output
  // is never cut short.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string ResultText(int32_t code) {
  const char* name = nullptr;
  // Any code missing from this list leaves name null, so the result is just the decimal number.
  switch (code) {
    case AAX_SUCCESS: name = "AAX_SUCCESS"; break;
    case ACF_FALSE: name = "ACF_FALSE"; break;
    case ACF_E_NOINTERFACE: name = "ACF_E_NOINTERFACE"; break;
    case ACF_E_INVALIDARG: name = "ACF_E_INVALIDARG"; break;
    case ACF_E_OUTOFMEMORY: name = "ACF_E_OUTOFMEMORY"; break;
    case ACF_E_CLASSNOTREG: name = "ACF_E_CLASSNOTREG"; break;
    case ACF_E_FAIL: name = "ACF_E_FAIL"; break;
    case AAX_ERROR_INVALID_PARAMETER_ID: name = "AAX_ERROR_INVALID_PARAMETER_ID"; break;
    case AAX_ERROR_INVALID_STRING_CONVERSION: name = "AAX_ERROR_INVALID_STRING_CONVERSION"; break;
    case AAX_ERROR_INVALID_ARGUMENT: name = "AAX_ERROR_INVALID_ARGUMENT"; break;
    case AAX_ERROR_NULL_OBJECT: name = "AAX_ERROR_NULL_OBJECT"; break;
    case AAX_ERROR_NULL_ARGUMENT: name = "AAX_ERROR_NULL_ARGUMENT"; break;
    case AAX_ERROR_INVALID_CHUNK_INDEX: name = "AAX_ERROR_INVALID_CHUNK_INDEX"; break;
    case AAX_ERROR_INVALID_CHUNK_ID: name = "AAX_ERROR_INVALID_CHUNK_ID"; break;
    case AAX_ERROR_UNIMPLEMENTED: name = "AAX_ERROR_UNIMPLEMENTED"; break;
    case AAX_ERROR_OUT_OF_MEMORY: name = "AAX_ERROR_OUT_OF_MEMORY"; break;
    case AAX_ERROR_NOT_INITIALIZED: name = "AAX_ERROR_NOT_INITIALIZED"; break;
    case AAX_ERROR_DUPLICATE: name = "AAX_ERROR_DUPLICATE"; break;
    default: break;
  }
  // For example, AAX_SUCCESS gives its number followed by " (AAX_SUCCESS)".
  return name ? std::to_string(code) + " (" + name + ")" : std::to_string(code);
}

std::string FourCCText(uint32_t code) {
  std::string text = "'";
  // Reads bytes from most significant to least, so 0x41424344 gives "'ABCD' (0x41424344)". Bytes
  // outside printable ASCII show as '.'.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((code >> shift) & 0xFF);
    text += (c >= 0x20 && c < 0x7F) ? c : '.';
  }
  return text + "' (" + Hex32(code) + ")";
}

std::string StemFormatText(AAX_EStemFormat format) {
  if (format == AAX_eStemFormat_None) return Hex32(format) + " (none)";
  // The count is used only by the final generic case, after mono and stereo have been named.
  const int32_t channels = AAX_StemChannelCount(format);
  if (format == AAX_eStemFormat_Mono) return Hex32(format) + " (mono)";
  if (format == AAX_eStemFormat_Stereo) return Hex32(format) + " (stereo)";
  return Hex32(format) + " (" + std::to_string(channels) + " channels)";
}

std::string PropertyName(int32_t propertyId) {
  switch (propertyId) {
    case AAX_eProperty_ManufacturerID: return "ManufacturerID";
    case AAX_eProperty_ProductID: return "ProductID";
    case AAX_eProperty_PlugInID_Native: return "PlugInID_Native";
    case AAX_eProperty_PlugInID_AudioSuite: return "PlugInID_AudioSuite";
    case AAX_eProperty_InputStemFormat: return "InputStemFormat";
    case AAX_eProperty_OutputStemFormat: return "OutputStemFormat";
    case AAX_eProperty_LatencyContribution: return "LatencyContribution";
    case AAX_eProperty_CanBypass: return "CanBypass";
    case AAX_eProperty_HybridOutputStemFormat: return "HybridOutputStemFormat";
    case AAX_eProperty_HybridInputStemFormat: return "HybridInputStemFormat";
    case AAX_eProperty_SupportsSideChainInput: return "SupportsSideChainInput";
    case AAX_eProperty_UsesClientGUI: return "UsesClientGUI";
    case AAX_eProperty_UsesRenderProc: return "UsesRenderProc";
    case AAX_eProperty_Constraint_AlwaysProcess: return "Constraint_AlwaysProcess";
    case AAX_eProperty_UsesTransport: return "UsesTransport";
    // An empty name marks an unknown property, so callers can test for it.
    default: return "";
  }
}

std::string PropertyValueText(int32_t propertyId, int64_t value) {
  // Values outside 0..0xFFFFFFFF would change when cast to uint32_t, so they skip the code and
  // stem-format views and print as plain decimal.
  const bool fitsCode = value >= 0 && value <= 0xFFFFFFFFLL;
  switch (propertyId) {
    case AAX_eProperty_ManufacturerID:
    case AAX_eProperty_ProductID:
    case AAX_eProperty_PlugInID_Native:
    case AAX_eProperty_PlugInID_AudioSuite:
      if (fitsCode) return FourCCText(static_cast<uint32_t>(value));
      break;
    case AAX_eProperty_InputStemFormat:
    case AAX_eProperty_OutputStemFormat:
    case AAX_eProperty_HybridInputStemFormat:
    case AAX_eProperty_HybridOutputStemFormat:
      if (fitsCode) return StemFormatText(static_cast<AAX_EStemFormat>(value));
      break;
    default: break;
  }
  return std::to_string(value);
}

std::string MIDINodeKindName(int32_t kind) {
  switch (kind) {
    case AAX_eMIDINodeType_LocalInput: return "input";
    case AAX_eMIDINodeType_LocalOutput: return "output";
    case AAX_eMIDINodeType_Global: return "global";
    case AAX_eMIDINodeType_Transport: return "transport";
    // Keeps the unknown value visible, for example "kind 7".
    default: return "kind " + std::to_string(kind);
  }
}

std::string CategoryText(uint32_t category) {
  // Only the EQ category is named; any other category prints as its number.
  if (category == AAX_ePlugInCategory_EQ) return "1 (EQ)";
  return std::to_string(category);
}

std::string ProcText(int32_t procId) {
  switch (procId) {
    case AAX_eProcID_EffectParameters: return "0 (effect parameters)";
    case AAX_eProcID_EffectGUI: return "1 (editor)";
    default: return std::to_string(procId);
  }
}

std::string VersionText(uint32_t version) {
  // The upper 16 bits hold the major part, bits 8–15 the minor part and the low byte the last
  // part. For example, 0x00010203 gives "1.2.3".
  return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xFF) + "." +
         std::to_string(version & 0xFF);
}

}  // namespace tarnivo::host
