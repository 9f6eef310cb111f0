/*
 * Binds the plug-in's parameters and saved state to the host's effect-parameters interface.
 * CreateHostParameters publishes one host parameter per plug-in parameter, with ID i+1, whose text
 * and normalization delegates call back into that IParam; the master bypass follows them.
 * EffectInit runs it again, then prepares the processor from the host's sample rate and stem
 * formats. Host value changes pass through ApplyHostParamValue, which stores the host's copy
 * before touching the plug-in. The chunk calls carry the whole plug-in state as one chunk named by
 * the plug-in's code, and RenderAudio hands each host block to the processor.
 */
#include "platform/framework/AAX_CIPlugParameters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// snprintf cuts the text to 31 characters and always terminates; a null source gives an empty
// field.
void CopyInto(char (&out)[32], const char* text) { std::snprintf(out, sizeof out, "%s", text ? text : ""); }

// What the host shows for a position: the number with the label; for an integer parameter just the
// number (its label is empty, and its value texts are the editor's).
// The number is the editor's, so that one value has one text on both sides.
void HostValueText(const IParam& p, double normalized, int32_t maxChars, char* out, int32_t capacity) {
  // The host's position is turned into a real value and passed through ClampParamValue before
  // formatting.
  const double v = ClampParamValue(p, p.FromNormalized(normalized));
  char number[40];
  // An integer shows rounded to the nearest whole number, so a real value of 2.6 shows as 3.
  if (p.kind == IParam::Kind::kInteger)
    std::snprintf(number, sizeof number, "%lld", static_cast<long long>(std::llround(v)));
  else
    FormatParamNumber(p, v, number);
  char text[80];
  if (p.kind == IParam::Kind::kInteger || p.label.Empty())
    std::snprintf(text, sizeof text, "%s", number);
  else
    std::snprintf(text, sizeof text, "%s %s", number, p.label.Get());
  // keep is the count of characters written: capacity - 1 leaves room for the terminator, and a
  // positive maxChars below that shortens it. For example, capacity 32 with maxChars 6 gives 6
  // characters plus the terminator; a maxChars of 0 or less sets no limit but the capacity.
  int32_t keep = capacity - 1;
  if (maxChars > 0 && maxChars < keep) keep = maxChars;
  std::snprintf(out, static_cast<size_t>(keep) + 1, "%s", text);
}

bool HostTextToNormalized(const IParam& p, const char* text, double* normalized) {
  char* end = nullptr;
  // strtod reads a leading number and ignores what follows, such as a label, so "3.5 dB" reads as
  // 3.5. Text with no number, or one that is infinite or NaN, is refused and *normalized is left
  // untouched.
  const double v = std::strtod(text, &end);
  if (end == text || !std::isfinite(v)) return false;
  *normalized = p.ToNormalized(ClampParamValue(p, v));
  return true;
}

AAX_SParameterInfo HostInfoOf(const IParam& p, const char* id) {
  AAX_SParameterInfo info{};
  CopyInto(info.identifier, id);
  CopyInto(info.name, p.name.Get());
  CopyInto(info.label, p.label.Get());
  const bool integer = p.kind == IParam::Kind::kInteger;
  info.kind = integer ? AAX_eParameterKind_Discrete : AAX_eParameterKind_Continuous;
  // A discrete parameter has one step per whole value, both ends included: a range of 0 to 4 gives
  // 5 steps. The difference is truncated, not rounded.
  info.numSteps = integer ? static_cast<int32_t>(p.maxValue - p.minValue) + 1 : 0;
  info.minValue = p.minValue;
  info.maxValue = p.maxValue;
  info.defaultValue = p.defaultValue;
  info.isAutomatable = p.IsAutomatable() ? 1 : 0;
  for (const IParam::ValueText& vt : p.valueTexts) {
    // Value texts beyond kMaxValueTexts are dropped; the first ones are kept in order.
    if (info.numValueTexts >= AAX_SParameterInfo::kMaxValueTexts) break;
    auto& slot = info.valueTexts[info.numValueTexts++];
    slot.value = vt.value;
    CopyInto(slot.text, vt.text.Get());
  }
  return info;
}

}  // namespace

AAX_CIPlugParameters::AAX_CIPlugParameters(IPlugAPIBase& plugin, IPlugProcessor& processor)
    : mPlugin(plugin), mProcessor(processor) {}

AAX_CIPlugParameters::~AAX_CIPlugParameters() = default;

void AAX_CIPlugParameters::CreateHostParameters() {
  int32_t existing = 0;
  GetNumberOfParameters(&existing);
  // Resumes where an earlier, failed initialisation stopped.
  for (int32_t i = existing; i < mPlugin.NParams(); ++i) {
    // The delegates capture this pointer, so the IParam has to live as long as the host parameter
    // does.
    const IParam* p = mPlugin.GetParam(i);
    char id[32];
    // IDs count from 1, so index 0 is "1"; ReadChunk builds its IDs the same way.
    std::snprintf(id, sizeof id, "%d", static_cast<int>(i + 1));
    AAX_CParameter::Delegates d;
    d.toText = [p](double n, int32_t maxChars, char* out, int32_t capacity) {
      HostValueText(*p, n, maxChars, out, capacity);
    };
    d.fromText = [p](const char* text, double* n) { return HostTextToNormalized(*p, text, n); };
    d.toNormalized = [p](double real) { return p->ToNormalized(ClampParamValue(*p, real)); };
    // The host's first position is the normalized form of the default value.
    AddParameter(std::make_unique<AAX_CParameter>(HostInfoOf(*p, id), p->ToNormalized(p->defaultValue), d));
  }
  // existing exceeds NParams only when the bypass was already added after every plug-in parameter,
  // so a repeated call adds neither again.
  if (existing <= mPlugin.NParams()) {
    AAX_SParameterInfo info{};
    CopyInto(info.identifier, kMasterBypassId);
    CopyInto(info.name, "Master Bypass");
    info.kind = AAX_eParameterKind_Discrete;
    info.numSteps = 2;
    info.minValue = 0.0;
    info.maxValue = 1.0;
    info.defaultValue = 0.0;
    info.isAutomatable = 1;
    AAX_CParameter::Delegates d;
    // Off below 0.5, On from 0.5; maxChars is not used.
    d.toText = [](double n, int32_t, char* out, int32_t capacity) {
      std::snprintf(out, static_cast<size_t>(capacity), "%s", n >= 0.5 ? "On" : "Off");
    };
    // Any real value snaps to 0 or 1.
    d.toNormalized = [](double real) { return real >= 0.5 ? 1.0 : 0.0; };
    SetMasterBypassId(kMasterBypassId);
    AddParameter(std::make_unique<AAX_CParameter>(info, 0.0, d));
  }
}

AAX_Result AAX_CIPlugParameters::EffectInit() {
  try {
    CreateHostParameters();
  } catch (const std::bad_alloc&) {
    return AAX_ERROR_OUT_OF_MEMORY;
  }
  double sampleRate = IPlugProcessor::kDefaultSampleRate;
  AAX_EStemFormat inFormat = AAX_eStemFormat_None;
  AAX_EStemFormat outFormat = AAX_eStemFormat_None;
  AAX_IController* controller = Controller();
  // A failed query falls back to the default, and so does a rate that is zero, negative or NaN;
  // the !(x > 0) form catches NaN as well.
  if (controller->GetSampleRate(&sampleRate) != AAX_SUCCESS || !(sampleRate > 0.0))
    sampleRate = IPlugProcessor::kDefaultSampleRate;
  if (controller->GetInputStemFormat(&inFormat) != AAX_SUCCESS) inFormat = AAX_eStemFormat_None;
  if (controller->GetOutputStemFormat(&outFormat) != AAX_SUCCESS) outFormat = AAX_eStemFormat_None;
  mProcessor.PrepareForHost(sampleRate, AAX_StemChannelCount(inFormat), AAX_StemChannelCount(outFormat));
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::UpdateParameterNormalizedValue(const char* id, double value) {
  return ApplyHostParamValue(id, value);
}

AAX_Result AAX_CIPlugParameters::ApplyHostParamValue(const char* id, double normalized) {
  // Refused before anything is stored, so neither the host's copy nor the plug-in changes.
  if (!std::isfinite(normalized)) return AAX_ERROR_INVALID_ARGUMENT;
  // If the base refuses the value, the plug-in parameter is left as it is.
  const AAX_Result stored = AAX_CEffectParameters::UpdateParameterNormalizedValue(id, normalized);
  if (stored != AAX_SUCCESS) return stored;
  int32_t index = -1;
  GetParameterIndex(id, &index);
  IParam* p = mPlugin.GetParam(index);
  // A null parameter means the ID names no plug-in parameter; of those IDs, only the master bypass
  // has an effect.
  if (!p) {
    if (id && std::strcmp(id, kMasterBypassId) == 0) mProcessor.SetHostBypass(normalized >= 0.5);
    return AAX_SUCCESS;
  }
  // A value that SetValue rejects is reported as an invalid argument, and neither the editor queue
  // nor OnParamChange hears of it.
  if (!p->SetValue(ClampParamValue(*p, p->FromNormalized(normalized)))) return AAX_ERROR_INVALID_ARGUMENT;
  mPlugin.QueueParamForEditor(index);
  mPlugin.OnParamChange(index, kParamSourceHost, -1);
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::TimerWakeup() {
  mPlugin.EditorIdleTick();
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::ChunkIdAt(int32_t index, AAX_CTypeID* chunkId) const {
  if (!chunkId) return AAX_ERROR_NULL_ARGUMENT;
  *chunkId = index == 0 ? static_cast<AAX_CTypeID>(mPlugin.PluginCode()) : 0;
  return index == 0 ? AAX_SUCCESS : AAX_ERROR_INVALID_CHUNK_INDEX;
}

AAX_Result AAX_CIPlugParameters::MeasureChunk(AAX_CTypeID chunkId, uint32_t* size) const {
  if (!size) return AAX_ERROR_NULL_ARGUMENT;
  *size = 0;
  if (chunkId != static_cast<AAX_CTypeID>(mPlugin.PluginCode())) return AAX_ERROR_INVALID_CHUNK_ID;
  // The size comes from writing the whole state into a scratch buffer. It matches what WriteChunk
  // copies as long as the state does not change between the two calls.
  IByteChunk scratch;
  mPlugin.SaveState(scratch);
  *size = static_cast<uint32_t>(scratch.Size());
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::WriteChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) const {
  if (!chunk) return AAX_ERROR_NULL_ARGUMENT;
  if (chunkId != static_cast<AAX_CTypeID>(mPlugin.PluginCode())) return AAX_ERROR_INVALID_CHUNK_ID;
  IByteChunk state;
  // A failed save is reported as an invalid chunk ID.
  if (!mPlugin.SaveState(state)) return AAX_ERROR_INVALID_CHUNK_ID;
  chunk->fSize = static_cast<int32_t>(state.Size());
  // An empty state copies nothing and still reports size 0 with success.
  if (state.Size() > 0) std::memcpy(chunk->fData, state.Data(), state.Size());
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::ReadChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) {
  if (!chunk) return AAX_ERROR_NULL_ARGUMENT;
  if (chunkId != static_cast<AAX_CTypeID>(mPlugin.PluginCode())) return AAX_ERROR_INVALID_CHUNK_ID;
  // Read as a length, a negative size would ask for a copy of most of the address space.
  if (chunk->fSize < 0) return AAX_ERROR_INVALID_ARGUMENT;
  IByteChunk state;
  // The record's bytes are copied into a buffer of their own before LoadState reads them from
  // position 0.
  state.PutBytes(chunk->fData, static_cast<size_t>(chunk->fSize));
  mPlugin.LoadState(state, 0);
  // Only the host's copies: the plug-in's values are stored and derived already.
  for (int32_t i = 0; i < mPlugin.NParams(); ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "%d", static_cast<int>(i + 1));
    // The base is called directly, so no OnParamChange or editor queueing runs for each parameter;
    // AfterStateRestore updates the editor once at the end.
    AAX_CEffectParameters::UpdateParameterNormalizedValue(id, mPlugin.GetParam(i)->NormalizedValue());
  }
  AfterStateRestore();
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::CompareChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const {
  if (!chunk || !isEqual) return AAX_ERROR_NULL_ARGUMENT;
  if (chunk->fChunkID != static_cast<AAX_CTypeID>(mPlugin.PluginCode())) {
    *isEqual = true;
    return AAX_SUCCESS;
  }
  IByteChunk state;
  // With a size of zero or less the buffer stays empty; a negative size makes the result unequal
  // without asking the plug-in at all.
  if (chunk->fSize > 0) state.PutBytes(chunk->fData, static_cast<size_t>(chunk->fSize));
  *isEqual = chunk->fSize >= 0 && mPlugin.CompareParamValues(state, 0);
  return AAX_SUCCESS;
}

void AAX_CIPlugParameters::AfterStateRestore() { mPlugin.PushAllParamsToEditor(); }

AAX_Result AAX_CIPlugParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const {
  return ChunkIdAt(index, chunkId);
}

AAX_Result AAX_CIPlugParameters::GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) const {
  return MeasureChunk(chunkId, size);
}

AAX_Result AAX_CIPlugParameters::GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) const {
  return WriteChunk(chunkId, chunk);
}

AAX_Result AAX_CIPlugParameters::SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) {
  return ReadChunk(chunkId, chunk);
}

AAX_Result AAX_CIPlugParameters::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const {
  return CompareChunk(chunk, isEqual);
}

void AAX_CIPlugParameters::RenderAudio(AAX_SRenderContext* context) {
  // Without a context or an instance, nothing is rendered and the outputs are left as they are.
  if (!context || !context->instance) return;
  auto* effect = static_cast<AAX_IEffectParameters*>(context->instance);
  // instance has to be the AAX_IEffectParameters interface of an AAX_CIPlugParameters; each
  // static_cast adjusts the pointer one step down the hierarchy.
  auto* self = static_cast<AAX_CIPlugParameters*>(static_cast<AAX_CEffectParameters*>(effect));
  self->mProcessor.ProcessHostBlock(context->inputs, context->numInputs, context->outputs, context->numOutputs,
                                    context->numFrames);
}
