// One configuration of an effect as its description registers it: stem formats, codes, MIDI and
// transport nodes, meters and the host properties that follow from them. A new record holds the
// defaults below; RegisterSetupRecord turns it into one component of the effect.
#pragma once

#include <cstdint>

#include "platform/aax/AAX.h"
#include "platform/aax/AAX_Collection.h"
#include "platform/framework/FixedText.h"

struct SetupInfo {
  bool mNeedsGlobalMIDI = false;
  const char* mGlobalMIDINodeName = "GlobalMIDI";
  uint32_t mGlobalMIDIEventMask = 0xFFFF;
  bool mNeedsInputMIDI = false;
  const char* mInputMIDINodeName = "InputMIDI";
  uint32_t mInputMIDIChannelMask = 0xFFFF;
  int32_t mNumAdditionalInputMIDINodes = 0;
  bool mNeedsOutputMIDI = false;
  const char* mOutputMIDINodeName = "OutputMIDI";
  uint32_t mOutputMIDIChannelMask = 0xFFFF;
  bool mNeedsTransport = false;
  int32_t mNumMeters = 0;
  const AAX_CTypeID* mMeterIDs = nullptr;
  int32_t mNumAuxOutputStems = 0;
  // Held in the record itself, so that each name lives as long as the record that registers it.
  FixedText<33> mAuxOutputStemNames[kMaxAuxOutputStems];
  AAX_EStemFormat mAuxOutputStemFormats[kMaxAuxOutputStems];
  AAX_EStemFormat mHybridInputStemFormat = AAX_eStemFormat_None;
  AAX_EStemFormat mHybridOutputStemFormat = AAX_eStemFormat_None;
  AAX_EStemFormat mInputStemFormat = AAX_eStemFormat_Mono;
  AAX_EStemFormat mOutputStemFormat = AAX_eStemFormat_Mono;
  bool mUseHostGeneratedGUI = false;
  bool mCanBypass = true;
  bool mWantsSideChain = false;
  AAX_CTypeID mManufacturerID = AAX_FourCC("none");
  AAX_CTypeID mProductID = AAX_FourCC("none");
  AAX_CTypeID mPluginID = AAX_FourCC("none");
  AAX_CTypeID mAudioSuiteID = AAX_FourCC("none");
  bool mProperty304 = true;
  int32_t mLatency = 0;

  SetupInfo() {
    for (AAX_EStemFormat& f : mAuxOutputStemFormats) f = AAX_eStemFormat_Mono;
  }
};

// [main thread] Adds one component for the record to the effect: audio in and out, auxiliary output
// stems, side chain, MIDI and transport nodes, meters, the framework's private data and render
// procedure, and the host properties. Returns the results of those steps combined by bitwise OR. A
// record that breaks a limit (auxiliary stems, additional MIDI nodes, exactly one hybrid format) is
// reported to the host and refused with AAX_ERROR_INVALID_ARGUMENT; nothing of it is added.
AAX_Result RegisterSetupRecord(AAX_IEffectDescriptor* descriptor, const SetupInfo& setupInfo);
