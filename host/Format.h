// Texts the host shows for the SDK's codes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/aax/AAX.h"
#include "platform/aax/ACFUnknown.h"

namespace tarnivo::host {

// "0x0000002A"
std::string Hex32(uint32_t value);
// "-20004 (AAX_ERROR_NULL_OBJECT)"; the number alone for codes without a name.
std::string ResultText(int32_t code);
// "'Mrvh' (0x4D727668)"; characters that cannot be shown become '.'.
std::string FourCCText(uint32_t code);
// "0x00010002 (stereo)"
std::string StemFormatText(AAX_EStemFormat format);
// "ManufacturerID"; empty for an unknown ID.
std::string PropertyName(int32_t propertyId);
// The property's value as the host reads it: codes as four characters, stem formats by name.
std::string PropertyValueText(int32_t propertyId, int64_t value);
std::string MIDINodeKindName(int32_t kind);
// "1 (EQ)"
std::string CategoryText(uint32_t category);
// "0 (effect parameters)"
std::string ProcText(int32_t procId);
// "2.0.0" from major in bits 16 to 31, minor in 8 to 15, patch in 0 to 7.
std::string VersionText(uint32_t version);

}  // namespace tarnivo::host
