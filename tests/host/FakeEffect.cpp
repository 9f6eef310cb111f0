// A small effect for testing the SDK's entry points and the host without the real plug-in. Built as
// a module of its own; FAKE_DESCRIBE_FAILS builds the variant whose description fails, and
// FAKE_PICTURE_CUT_SHORT the one with an editor whose picture stops halfway and reports success.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/aax/AAX_CEffectParameters.h"
#include "platform/aax/AAX_Collection.h"
#include "platform/aax/AAX_Host.h"
#include "platform/aax/AAX_IEffectGUI.h"
#include "platform/os/OS.h"

namespace {

constexpr AAX_CTypeID kMono = AAX_FourCC("FKE1");
constexpr AAX_CTypeID kStereo = AAX_FourCC("FKE2");

// Fills a zeroed parameter info. The "%s" form copies each string cut to its field's size and
// always ends it with a terminator. Every parameter made here is automatable and has no value
// texts unless the caller adds them.
AAX_SParameterInfo MakeInfo(const char* id, const char* name, const char* label, int32_t kind, int32_t steps,
                            double minValue, double maxValue, double defaultValue) {
  AAX_SParameterInfo info{};
  std::snprintf(info.identifier, sizeof info.identifier, "%s", id);
  std::snprintf(info.name, sizeof info.name, "%s", name);
  std::snprintf(info.label, sizeof info.label, "%s", label);
  info.kind = kind;
  info.numSteps = steps;
  info.minValue = minValue;
  info.maxValue = maxValue;
  info.defaultValue = defaultValue;
  info.isAutomatable = 1;
  return info;
}

// Keeps the toNormalized results inside 0..1. For example, a Gain of 15 dB gives (15 + 12) / 24 =
// 1.125, which is held to 1.
double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// "1" Gain in dB (-12 .. 12), "2" Mode (three steps with texts), and the master bypass.
class FakeEffect final : public AAX_CEffectParameters {
 public:
  // Gain factor from the host's copy of "1".
  float GainFactor() const {
    // If the lookup fails, n stays 0.0, which reads as -12 dB. That gives a factor of about 0.251,
    // not silence.
    double n = 0.0;
    GetParameterNormalizedValue("1", &n);
    // n maps linearly to -12..12 dB, and dB / 20 becomes an amplitude. n = 0.5 gives 0 dB and a
    // factor of 1.0; n = 1 gives 12 dB and a factor of about 3.98.
    return static_cast<float>(std::pow(10.0, (-12.0 + 24.0 * n) / 20.0));
  }

  // [render] FAKE_LATENCY_CHANGES: the latency grows from the second block on, as a plug-in's that
  // sizes its look-ahead once it runs.
  void BlockRendered() {
#ifdef FAKE_LATENCY_CHANGES
    // The test is == rather than >=, so the latency moves from the 7 set in EffectInit to 19 once,
    // on the second block, and is not posted again on later blocks.
    if (++mBlocks == 2) Controller()->SetSignalLatency(19);
#endif
  }

#ifdef FAKE_LATENCY_CHANGES
 private:
  int mBlocks = 0;
#endif

 protected:
  AAX_Result EffectInit() override {
    AAX_CParameter::Delegates gain;
    gain.toText = [](double n, int32_t, char* out, int32_t capacity) {
      std::snprintf(out, static_cast<size_t>(capacity), "%.1f dB", -12.0 + 24.0 * n);
    };
    // This is the inverse of toText's mapping. 0 dB becomes 0.5, which matches the 0.5 passed
    // below as Gain's starting normalized value.
    gain.toNormalized = [](double real) { return Clamp01((real + 12.0) / 24.0); };
    AddParameter(std::make_unique<AAX_CParameter>(
        MakeInfo("1", "Gain", "dB", AAX_eParameterKind_Continuous, 0, -12.0, 12.0, 0.0), 0.5, gain));

    // Mode has three steps over 0..2 with default 1. The value texts are indexed by step, so the
    // default reads "Hard".
    AAX_SParameterInfo mode = MakeInfo("2", "Mode", "", AAX_eParameterKind_Discrete, 3, 0.0, 2.0, 1.0);
    const char* texts[] = {"Soft", "Hard", "Off"};
    mode.numValueTexts = 3;
    for (int i = 0; i < 3; ++i) {
      mode.valueTexts[i].value = i;
      std::snprintf(mode.valueTexts[i].text, sizeof mode.valueTexts[i].text, "%s", texts[i]);
    }
    AAX_CParameter::Delegates modeDelegates;
    modeDelegates.toText = [](double n, int32_t, char* out, int32_t capacity) {
      // The text is the step number, not its value text. n = 0.5 gives lround(1.0) = 1 and the
      // text "1"; n = 0.75 rounds 1.5 up to "2".
      std::snprintf(out, static_cast<size_t>(capacity), "%d", static_cast<int>(std::lround(n * 2.0)));
    };
    modeDelegates.toNormalized = [](double real) { return Clamp01(real / 2.0); };
    // A starting normalized value of 0.5 is step 1, the same as the default of 1.0 given in the
    // info.
    AddParameter(std::make_unique<AAX_CParameter>(mode, 0.5, modeDelegates));

    AAX_CParameter::Delegates bypass;
    bypass.toText = [](double n, int32_t, char* out, int32_t capacity) {
      // The bypass reads "on" from 0.5 upward. Its starting value of 0.0 reads "off", as its
      // default does.
      std::snprintf(out, static_cast<size_t>(capacity), "%s", n >= 0.5 ? "on" : "off");
    };
    AddParameter(std::make_unique<AAX_CParameter>(
        MakeInfo("MasterBypass", "Master Bypass", "", AAX_eParameterKind_Discrete, 2, 0.0, 1.0, 0.0), 0.0, bypass));
    // This names the parameter added just above as the master bypass.
    SetMasterBypassId("MasterBypass");

    // What a plug-in tells its host from the start: its latency, and one edit of its own.
    Controller()->SetSignalLatency(7);
    Controller()->PostSetValueRequest("2", 1.0);
    return AAX_SUCCESS;
  }
};

void RenderFake(AAX_SRenderContext* context) {
  // The instance is reached through AAX_IEffectParameters first, and only then cast down to
  // FakeEffect.
  auto* effect = static_cast<FakeEffect*>(static_cast<AAX_IEffectParameters*>(context->instance));
  // The gain is read once per block, so a change made during a block is heard from the next block.
  const float gain = effect->GainFactor();
  // Output channel c takes input c, or input 0 when there are fewer inputs. With one input and two
  // outputs, both outputs carry the one input scaled by the gain.
  for (int32_t c = 0; c < context->numOutputs; ++c)
    for (int32_t i = 0; i < context->numFrames; ++i)
      context->outputs[c][i] = context->inputs[c < context->numInputs ? c : 0][i] * gain;
  // This is called after the block's samples are written, so the second block is rendered before
  // the latency changes.
  effect->BlockRendered();
}

#ifdef FAKE_PICTURE_CUT_SHORT
// What a drawing layer that ignores a failed write leaves: the signature and header of a PNG, no
// pixels, no end, and success reported.
class CutPicture final : public AAX_IEffectGUI {
 public:
  AAX_Result Initialize(AAX_IACFEffectParameters_V4*) override { return AAX_SUCCESS; }
  AAX_Result Uninitialize() override { return AAX_SUCCESS; }
  AAX_Result GetViewSize(int32_t* width, int32_t* height) const override {
    *width = 1;
    *height = 1;
    return AAX_SUCCESS;
  }
  AAX_Result SetViewContainer(AAX_IViewContainer*) override { return AAX_SUCCESS; }
  AAX_Result AttachEditorWindow(void*) override { return AAX_SUCCESS; }
  AAX_Result DetachEditorWindow() override { return AAX_SUCCESS; }
  AAX_Result SetScreenScale(float) override { return AAX_SUCCESS; }
  AAX_Result SetEditorScale(float) override { return AAX_SUCCESS; }
  AAX_Result GetEditorWakeup(int32_t* fd, int32_t* msUntilFrame) const override {
    *fd = -1;
    *msUntilFrame = -1;
    return AAX_SUCCESS;
  }
  AAX_Result ProcessEditorEvents(bool* gone) override {
    *gone = false;
    return AAX_SUCCESS;
  }
  // Only the fixed bytes of kStart are written, with no pixel data and no end. Success is returned
  // even when the file could not be opened.
  AAX_Result WriteEditorSnapshot(const char* pngPath) override {
    static const unsigned char kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0,    0,
                                           13,   'I', 'H', 'D', 'R',  0,    0,    0,    1,    0,    0,
                                           0,    1,   8,   6,   0,    0,    0,    0x1f, 0x15, 0xc4, 0x89};
    if (FILE* file = std::fopen(pngPath, "wb")) {
      std::fwrite(kStart, 1, sizeof kStart, file);
      std::fclose(file);
    }
    return AAX_SUCCESS;
  }
};

// The cast picks the AAX_IACFEffectGUI base before the pointer becomes an IACFUnknown*.
IACFUnknown* NewEditor() { return static_cast<AAX_IACFEffectGUI*>(new CutPicture); }
#else
// Builds without FAKE_PICTURE_CUT_SHORT hand back nullptr for the editor.
IACFUnknown* NewEditor() { return nullptr; }
#endif

IACFUnknown* NewFakeEffect() { return static_cast<AAX_IACFEffectParameters_V4*>(new FakeEffect); }
// This is registered under proc ID 2 and always throws, so a host that calls it meets an exception
// from the factory itself.
IACFUnknown* NewThrowing() { throw std::bad_alloc(); }

// Result codes are merged with |=. The result is nonzero if any call failed, but the single codes
// can no longer be told apart. An early null return leaves the component unadded.
AAX_Result DescribeComponent(AAX_IEffectDescriptor* effect, AAX_EStemFormat stem, AAX_CTypeID plugInId) {
  AAX_IComponentDescriptor* c = effect->NewComponentDescriptor();
  if (!c) return AAX_ERROR_NULL_OBJECT;
  AAX_Result err = c->AddAudioIn(stem);
  err |= c->AddAudioOut(stem);
  err |= c->AddMIDINode(AAX_eMIDINodeType_Transport, "Transport", 0xFFFF);
  // Only the stereo component gets the aux output, the side chain, the local MIDI input and the
  // two meters. The mono one has its stem in and out, transport and private data.
  if (stem == AAX_eStemFormat_Stereo) {
    err |= c->AddAuxOutputStem(AAX_eStemFormat_Stereo, "Output 2");
    err |= c->AddSideChainIn();
    err |= c->AddMIDINode(AAX_eMIDINodeType_LocalInput, "Fake Midi", 1);
    const AAX_CTypeID meters[] = {AAX_FourCC("mtrL"), AAX_FourCC("mtrR")};
    err |= c->AddMeters(meters, 2);
  }
  err |= c->AddPrivateData(16);
  AAX_IPropertyMap* p = c->NewPropertyMap();
  if (!p) return AAX_ERROR_NULL_OBJECT;
  err |= p->AddProperty(AAX_eProperty_ManufacturerID, AAX_FourCC("Fake"));
  err |= p->AddProperty(AAX_eProperty_ProductID, AAX_FourCC("FKEP"));
  err |= p->AddProperty(AAX_eProperty_PlugInID_Native, plugInId);
  err |= p->AddProperty(AAX_eProperty_InputStemFormat, stem);
  err |= p->AddProperty(AAX_eProperty_OutputStemFormat, stem);
  err |= p->AddProperty(AAX_eProperty_UsesRenderProc, 1);
  err |= c->AddRenderProc(&RenderFake, p);
  err |= effect->AddComponent(c);
  return err;
}

}  // namespace

AAX_Result DescribeEffect(AAX_ICollection* collection) {
  // Lets a test see the handle the module entry recorded before the host called anything.
  if (AAX_IHostServices* services = AAX_GetHostServices()) {
    char message[64];
    // 64 bytes holds the fixed text and any printed pointer.
    std::snprintf(message, sizeof message, "module handle %p", GetStoredModuleHandle());
    services->Trace(0, message);
  }
  AAX_IEffectDescriptor* effect = collection->NewDescriptor();
  // With no descriptor, nothing else is described and the package and manufacturer details are not
  // set either.
  if (!effect) return AAX_ERROR_NULL_OBJECT;
  AAX_Result err = effect->AddName("Fake Effect");
  err |= effect->AddName("Fake");
  collection->AddPackageName("Fake Effect");
  err |= effect->AddCategory(AAX_ePlugInCategory_EQ);
  err |= DescribeComponent(effect, AAX_eStemFormat_Mono, kMono);
  err |= DescribeComponent(effect, AAX_eStemFormat_Stereo, kStereo);
  err |= effect->AddProcPtr(&NewFakeEffect, AAX_eProcID_EffectParameters);
  err |= effect->AddProcPtr(&NewEditor, AAX_eProcID_EffectGUI);
  err |= effect->AddProcPtr(&NewThrowing, static_cast<AAX_EProcID>(2));
#ifdef FAKE_DESCRIBE_FAILS
  // This overwrites whatever the calls above returned, so AddEffect is skipped. The name and
  // version below are still set.
  err = AAX_ERROR_NULL_OBJECT;
  ReportAssertToHost("FakeDescribe", 42, "err == AAX_SUCCESS", 1);
#endif
  // The effect is added only when every earlier call returned AAX_SUCCESS. Otherwise the combined
  // error is returned as it stands.
  if (err == AAX_SUCCESS) err = collection->AddEffect("com.fakemaker.aax.Fake", effect);
  collection->SetManufacturerName("Fake Maker");
  collection->SetPackageVersion(0x00010203);
  return err;
}
