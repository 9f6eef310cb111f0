/*
 * Tells the host, before any instance exists, what the effect is: its names, category and one
 * setup record per channel configuration, then the two factory procedures, and last the effect
 * itself under an identifier. Each step's result is folded into one error value by bitwise OR, so
 * a failure never stops later steps, and each failed check is reported to the host under a fixed
 * source name, text and code. The maker name and package version are set whatever the outcome.
 */
#include "plugin/Description.h"

#include <cstdio>
#include <string>

#include "platform/aax/AAX_Host.h"
#include "platform/framework/IPlugAAX.h"
#include "plugin/Config.h"

namespace {

constexpr const char* kSourceName = "IPlugAAX_Describe";
constexpr const char* kFailedCheck = "err == AAX_SUCCESS";
// The host's log names each failed check by a source name and a line: fixed numbers that identify
// the check (setup record, side-chain setup record, adding the effect), not lines of this file.
constexpr int32_t kLineSetupRecord = 236;
constexpr int32_t kLineSideChainSetupRecord = 198;
constexpr int32_t kLineAddEffect = 251;

constexpr AAX_CTypeID kPlugInIds[] = {AAX_FourCC("IEF1"), AAX_FourCC("IEF2")};
constexpr AAX_CTypeID kAudioSuiteIds[] = {AAX_FourCC("IEA1"), AAX_FourCC("IEA2")};
constexpr const char* kMidiNodeName = "TARNIVO Midi";
constexpr uint32_t kPackageVersion = 0x00020000;

// Built on the first call from a fixed prefix, the maker name, an aax segment and the product
// name, joined by dots; the static keeps c_str valid for AddEffect.
const std::string& EffectId() {
  static const std::string id = std::string("com.") + kMakerName + ".aax." + kProductName;
  return id;
}

void ReportFailedCheck(int32_t line) { ReportAssertToHost(kSourceName, line, kFailedCheck, 1); }

}  // namespace

const EffectDescriptionConstants& TarnivoDescription() {
  // The id tables hold two entries each and numIds is that length; the description loops stop at
  // whichever of configurations or ids runs out first.
  static const EffectDescriptionConstants constants{kPluginName, kChannelIoText, kPlugInIds, kAudioSuiteIds, 2};
  return constants;
}

// Chooses by the bus's channel count alone, and configIdx is not read; counts with no case, such
// as 0, 11 to 15 or above 16, give no stem format.
AAX_EStemFormat StemFormatForBus(int32_t, ERoute direction, int32_t busIdx, const ChannelIoConfig& config) {
  switch (config.NChansOnBus(direction, busIdx)) {
    case 1: return 0x00000001;
    case 2: return 0x00010002;
    case 3: return 0x00020003;
    case 4: return 0x000E0004;
    case 5: return 0x00050005;
    case 6: return 0x00060006;
    case 7: return 0x000B0007;
    case 8: return 0x000C0008;
    case 9: return 0x00120009;
    case 10: return 0x000D000A;
    case 16: return 0x00130010;
    default: return AAX_eStemFormat_None;
  }
}

void FillSetupInfo(int32_t configIdx, const ChannelIoConfig& config, AAX_CTypeID plugInId, AAX_CTypeID audioSuiteId,
                   SetupInfo& s) {
  s.mInputStemFormat = StemFormatForBus(configIdx, kInput, 0, config);
  s.mOutputStemFormat = StemFormatForBus(configIdx, kOutput, 0, config);
  // Aux buses are the output buses after the main one: with one output bus this is 0, and the
  // first aux bus is named Output 2 because the main bus is output 1.
  s.mNumAuxOutputStems = config.NBuses(kOutput) - 1;
  // More buses than the record holds are left to the registration's limit check.
  for (int32_t k = 0; k < s.mNumAuxOutputStems && k < kMaxAuxOutputStems; ++k) {
    s.mAuxOutputStemFormats[k] = StemFormatForBus(configIdx, kOutput, k + 1, config);
    char name[33];
    std::snprintf(name, sizeof name, "Output %i", static_cast<int>(k + 2));
    s.mAuxOutputStemNames[k].Set(name);
  }
  s.mManufacturerID = kMakerCode;
  s.mProductID = kPluginCode;
  s.mPluginID = plugInId;
  s.mAudioSuiteID = audioSuiteId;
  s.mCanBypass = true;
  s.mNeedsInputMIDI = false;
  s.mInputMIDINodeName = kMidiNodeName;
  s.mInputMIDIChannelMask = 1;
  s.mNeedsOutputMIDI = false;
  s.mOutputMIDINodeName = kMidiNodeName;
  s.mOutputMIDIChannelMask = 1;
  s.mNeedsTransport = true;
  // The real latency is reported while running.
  s.mLatency = 0;
}

AAX_Result DescribeEffectFrom(AAX_ICollection* collection, const EffectDescriptionConstants& constants) {
  if (!collection) return AAX_ERROR_NULL_ARGUMENT;
  AAX_IEffectDescriptor* descriptor = collection->NewDescriptor();
  if (!descriptor) return AAX_ERROR_NULL_OBJECT;

  AAX_Result err = AAX_SUCCESS;

  // One name per line; an empty line ends the names.
  const std::string names = constants.pluginName ? constants.pluginName : "";
  // For names A, newline, B it adds A then B; two newlines in a row stop it after A, and a
  // trailing newline ends the loop once pos reaches the size.
  for (size_t pos = 0; pos < names.size();) {
    const size_t newline = names.find('\n', pos);
    const size_t length = (newline == std::string::npos ? names.size() : newline) - pos;
    if (length == 0) break;
    const std::string line = names.substr(pos, length);
    err |= descriptor->AddName(line.c_str());
    collection->AddPackageName(line.c_str());
    if (newline == std::string::npos) break;
    pos = newline + 1;
  }

  err |= descriptor->AddCategory(AAX_ePlugInCategory_EQ);

  const ChannelIoList io = ParseChannelIoText(constants.channelIoText);
  // With at most one input bus everywhere, configuration i takes id i. Otherwise only
  // configurations with exactly one input bus are registered, each asking for a side chain, and
  // ids are taken in order by the count described, so a skipped configuration uses none.
  if (io.maxInputBuses <= 1) {
    for (size_t i = 0; i < io.configs.size() && i < static_cast<size_t>(constants.numIds); ++i) {
      SetupInfo setupInfo;
      FillSetupInfo(static_cast<int32_t>(i), io.configs[i], constants.plugInIds[i], constants.audioSuiteIds[i],
                    setupInfo);
      err |= RegisterSetupRecord(descriptor, setupInfo);
      if (err != AAX_SUCCESS) ReportFailedCheck(kLineSetupRecord);
    }
  } else {
    int32_t described = 0;
    for (size_t i = 0; i < io.configs.size() && described < constants.numIds; ++i) {
      if (io.configs[i].NBuses(kInput) != 1) continue;
      SetupInfo setupInfo;
      FillSetupInfo(static_cast<int32_t>(i), io.configs[i], constants.plugInIds[described],
                    constants.audioSuiteIds[described], setupInfo);
      setupInfo.mWantsSideChain = true;
      ++described;
      err |= RegisterSetupRecord(descriptor, setupInfo);
      if (err != AAX_SUCCESS) ReportFailedCheck(kLineSideChainSetupRecord);
    }
  }

  err |= descriptor->AddProcPtr(&NewPluginForHost, AAX_eProcID_EffectParameters);
  err |= descriptor->AddProcPtr(&CreateEditorBridge, AAX_eProcID_EffectGUI);

  // The effect is added only when every earlier step succeeded; its result then replaces err, and
  // a failure, earlier or here, is reported under the add-effect code.
  if (err == AAX_SUCCESS) err = collection->AddEffect(EffectId().c_str(), descriptor);
  if (err != AAX_SUCCESS) ReportFailedCheck(kLineAddEffect);

  collection->SetManufacturerName(kMakerName);
  collection->SetPackageVersion(kPackageVersion);
  return err;
}

AAX_Result DescribeEffect(AAX_ICollection* collection) { return DescribeEffectFrom(collection, TarnivoDescription()); }
