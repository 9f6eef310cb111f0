/*
 * Describes one plug-in component to the host from a setup record. It first checks the record's
 * counts and its hybrid formats. It then adds the audio, aux, side-chain, MIDI, transport and
 * meter connections, the private data, a property map and the render procedure. Error codes from
 * the adding calls are OR-ed together and returned, so a failed step is reported without stopping
 * the rest.
 */
#include "platform/aax/AAX_Host.h"
#include "platform/framework/AAX_CIPlugParameters.h"
#include "platform/framework/SetupInfo.h"

namespace {
constexpr const char* kSourceName = "IPlugAAX_Describe";

// Reports a failed condition to the host under this file's name, with the given line and
// expression text. It passes the result through so that checks can be chained with &=.
bool Check(bool ok, int32_t line, const char* expression) {
  if (!ok) ReportAssertToHost(kSourceName, line, expression, 1);
  return ok;
}
}  // namespace

AAX_Result RegisterSetupRecord(AAX_IEffectDescriptor* descriptor, const SetupInfo& setupInfo) {
  if (!descriptor) return AAX_ERROR_NULL_ARGUMENT;
  // A record past these limits would have the loops below read beyond its arrays.
  bool ok = Check(setupInfo.mNumAuxOutputStems <= kMaxAuxOutputStems, __LINE__,
                  "setupInfo.mNumAuxOutputStems <= kMaxAuxOutputStems");
  // &= rather than an early return, so every failing check is reported before the record is
  // refused.
  ok &= Check(setupInfo.mNumAdditionalInputMIDINodes <= kMaxAdditionalMIDINodes, __LINE__,
              "setupInfo.mNumAdditionalInputMIDINodes <= kMaxAdditionalMIDINodes");
  const bool hybridIn = setupInfo.mHybridInputStemFormat != AAX_eStemFormat_None;
  const bool hybridOut = setupInfo.mHybridOutputStemFormat != AAX_eStemFormat_None;
  // The hybrid formats must be set on both sides or on neither; one alone is refused.
  ok &= Check(hybridIn == hybridOut, __LINE__,
              "(setupInfo.mHybridInputStemFormat == AAX_eStemFormat_None) == "
              "(setupInfo.mHybridOutputStemFormat == AAX_eStemFormat_None)");
  if (!ok) return AAX_ERROR_INVALID_ARGUMENT;

  AAX_IComponentDescriptor* component = descriptor->NewComponentDescriptor();
  if (!component) return AAX_ERROR_NULL_OBJECT;

  AAX_Result err = component->AddAudioIn(setupInfo.mInputStemFormat);
  err |= component->AddAudioOut(setupInfo.mOutputStemFormat);
  for (int32_t k = 0; k < setupInfo.mNumAuxOutputStems; ++k)
    err |= component->AddAuxOutputStem(setupInfo.mAuxOutputStemFormats[k], setupInfo.mAuxOutputStemNames[k].Get());
  if (setupInfo.mWantsSideChain) err |= component->AddSideChainIn();

  if (setupInfo.mNeedsGlobalMIDI)
    err |=
        component->AddMIDINode(AAX_eMIDINodeType_Global, setupInfo.mGlobalMIDINodeName, setupInfo.mGlobalMIDIEventMask);
  if (setupInfo.mNeedsInputMIDI) {
    err |= component->AddMIDINode(AAX_eMIDINodeType_LocalInput, setupInfo.mInputMIDINodeName,
                                  setupInfo.mInputMIDIChannelMask);
    // Each additional input node repeats the main input node's name and channel mask. They are
    // added only when the main input node is.
    for (int32_t k = 0; k < setupInfo.mNumAdditionalInputMIDINodes; ++k)
      err |= component->AddMIDINode(AAX_eMIDINodeType_LocalInput, setupInfo.mInputMIDINodeName,
                                    setupInfo.mInputMIDIChannelMask);
  }
  if (setupInfo.mNeedsOutputMIDI)
    err |= component->AddMIDINode(AAX_eMIDINodeType_LocalOutput, setupInfo.mOutputMIDINodeName,
                                  setupInfo.mOutputMIDIChannelMask);
  if (setupInfo.mNeedsTransport) err |= component->AddMIDINode(AAX_eMIDINodeType_Transport, "Transport", 0xFFFF);
  if (setupInfo.mNumMeters > 0) err |= component->AddMeters(setupInfo.mMeterIDs, setupInfo.mNumMeters);

  // The instance pointer the render procedure works on.
  err |= component->AddPrivateData(static_cast<int32_t>(sizeof(void*)));

  AAX_IPropertyMap* properties = component->NewPropertyMap();
  // The error bits gathered so far stay in the result along with the null-object code, and the
  // component is not added to the descriptor.
  if (!properties) return err | AAX_ERROR_NULL_OBJECT;
  err |= properties->AddProperty(AAX_eProperty_ManufacturerID, setupInfo.mManufacturerID);
  err |= properties->AddProperty(AAX_eProperty_ProductID, setupInfo.mProductID);
  err |= properties->AddProperty(AAX_eProperty_PlugInID_Native, setupInfo.mPluginID);
  // A record whose AudioSuite id is the four-character code "none" registers no AudioSuite id.
  if (setupInfo.mAudioSuiteID != AAX_FourCC("none"))
    err |= properties->AddProperty(AAX_eProperty_PlugInID_AudioSuite, setupInfo.mAudioSuiteID);
  err |= properties->AddProperty(AAX_eProperty_InputStemFormat, setupInfo.mInputStemFormat);
  err |= properties->AddProperty(AAX_eProperty_OutputStemFormat, setupInfo.mOutputStemFormat);
  if (hybridIn && hybridOut) {
    err |= properties->AddProperty(AAX_eProperty_HybridInputStemFormat, setupInfo.mHybridInputStemFormat);
    err |= properties->AddProperty(AAX_eProperty_HybridOutputStemFormat, setupInfo.mHybridOutputStemFormat);
  }
  err |= properties->AddProperty(AAX_eProperty_LatencyContribution, setupInfo.mLatency);
  err |= properties->AddProperty(AAX_eProperty_CanBypass, setupInfo.mCanBypass ? 1 : 0);
  if (setupInfo.mWantsSideChain) err |= properties->AddProperty(AAX_eProperty_SupportsSideChainInput, 1);
  if (setupInfo.mUseHostGeneratedGUI) err |= properties->AddProperty(AAX_eProperty_UsesClientGUI, 1);
  err |= properties->AddProperty(AAX_eProperty_UsesRenderProc, 1);
  // The always-process constraint is written as 0 only when mProperty304 is false; otherwise it is
  // not written at all.
  if (!setupInfo.mProperty304) err |= properties->AddProperty(AAX_eProperty_Constraint_AlwaysProcess, 0);
  if (setupInfo.mNeedsTransport) err |= properties->AddProperty(AAX_eProperty_UsesTransport, 1);

  // The properties go with the render procedure. The component is added to the descriptor last,
  // once everything else is in it.
  err |= component->AddRenderProc(&AAX_CIPlugParameters::RenderAudio, properties);
  err |= descriptor->AddComponent(component);
  return err;
}
