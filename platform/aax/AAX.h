// Basic types, result codes, four-character codes, stem formats and property IDs of the host SDK.
#pragma once

#include <cstdint>

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;

enum : AAX_Result {
  AAX_SUCCESS = 0,
  AAX_ERROR_INVALID_PARAMETER_ID = -20001,
  AAX_ERROR_INVALID_STRING_CONVERSION = -20002,
  AAX_ERROR_INVALID_ARGUMENT = -20003,
  AAX_ERROR_NULL_OBJECT = -20004,
  AAX_ERROR_NULL_ARGUMENT = -20005,
  AAX_ERROR_INVALID_CHUNK_INDEX = -20006,
  AAX_ERROR_INVALID_CHUNK_ID = -20007,
  AAX_ERROR_UNIMPLEMENTED = -20008,
  AAX_ERROR_OUT_OF_MEMORY = -20009,
  AAX_ERROR_NOT_INITIALIZED = -20010,
  AAX_ERROR_DUPLICATE = -20011,
};

// First character in the most significant byte.
constexpr AAX_CTypeID AAX_FourCC(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

// A stem format's low 16 bits are its channel count.
using AAX_EStemFormat = uint32_t;
constexpr AAX_EStemFormat AAX_eStemFormat_Mono = 0x00000001;
constexpr AAX_EStemFormat AAX_eStemFormat_Stereo = 0x00010002;
constexpr AAX_EStemFormat AAX_eStemFormat_None = 0xFF9C0000;
constexpr int32_t AAX_StemChannelCount(AAX_EStemFormat format) {
  return format == AAX_eStemFormat_None ? 0 : static_cast<int32_t>(format & 0xFFFF);
}

constexpr int32_t kMaxAuxOutputStems = 32;
constexpr int32_t kMaxAdditionalMIDINodes = 15;

// Host property IDs set on a component's property map.
enum AAX_EProperty : int32_t {
  AAX_eProperty_ManufacturerID = 11,
  AAX_eProperty_ProductID = 12,
  AAX_eProperty_PlugInID_Native = 13,
  AAX_eProperty_PlugInID_AudioSuite = 14,
  AAX_eProperty_InputStemFormat = 51,
  AAX_eProperty_OutputStemFormat = 52,
  AAX_eProperty_LatencyContribution = 56,
  AAX_eProperty_CanBypass = 60,
  AAX_eProperty_HybridOutputStemFormat = 90,
  AAX_eProperty_HybridInputStemFormat = 91,
  AAX_eProperty_SupportsSideChainInput = 116,
  AAX_eProperty_UsesClientGUI = 151,
  AAX_eProperty_UsesRenderProc = 300,
  AAX_eProperty_Constraint_AlwaysProcess = 304,
  AAX_eProperty_UsesTransport = 306,
};

enum AAX_EMIDINodeType : int32_t {
  AAX_eMIDINodeType_LocalInput = 0,
  AAX_eMIDINodeType_LocalOutput = 1,
  AAX_eMIDINodeType_Global = 2,
  AAX_eMIDINodeType_Transport = 3,
};

// Procedure IDs of the factory procedures an effect registers.
enum AAX_EProcID : int32_t {
  AAX_eProcID_EffectParameters = 0,
  AAX_eProcID_EffectGUI = 1,
};

// Equalizer category bit.
constexpr uint32_t AAX_ePlugInCategory_EQ = 1;
