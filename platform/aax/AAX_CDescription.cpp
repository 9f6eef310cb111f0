/*
 * Answers the host's read-only queries by walking the collection a description filled: effects by
 * position, then each effect's names, categories, procedures and components, then each component's
 * stems, MIDI nodes, meters, private data blocks and render properties. Every indexed getter finds
 * its position through EffectAt and ComponentAt, which check each index and give null on a miss,
 * so a bad index becomes AAX_ERROR_INVALID_ARGUMENT. In every indexed getter the range check comes
 * before the null check on output pointers, so a bad index with a null pointer still reports
 * INVALID_ARGUMENT. Text leaves only through CopyText.
 */
#include "platform/aax/AAX_CDescription.h"

#include <cstring>
#include <string>

namespace {
// Copies at most capacity - 1 bytes and always terminates what it writes. A longer text is still
// written, cut short, but the call reports AAX_ERROR_INVALID_ARGUMENT so callers can tell
// truncation apart. For "Reverb" (6 bytes) with capacity 4, room is 3 and the buffer gets "Rev"
// with INVALID_ARGUMENT; capacity 7 copies all six bytes and succeeds.
AAX_Result CopyText(const std::string& text, char* out, int32_t capacity) {
  if (!out) return AAX_ERROR_NULL_ARGUMENT;
  // A capacity must leave room for the terminator; zero or negative is refused before any write,
  // which also keeps the size_t subtraction below from wrapping.
  if (capacity <= 0) return AAX_ERROR_INVALID_ARGUMENT;
  const size_t room = static_cast<size_t>(capacity) - 1;
  const size_t keep = text.size() < room ? text.size() : room;
  std::memcpy(out, text.data(), keep);
  out[keep] = '\0';
  return keep == text.size() ? AAX_SUCCESS : AAX_ERROR_INVALID_ARGUMENT;
}

// Negative indexes are refused before the cast to size_t, where -1 would otherwise become a huge
// value and pass the size test.
template <typename V>
bool InRange(const V& values, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < values.size();
}

// Sizes are narrowed to int32_t to fit the interface's count type.
template <typename V>
AAX_Result CountOf(const V& values, int32_t* count) {
  if (!count) return AAX_ERROR_NULL_ARGUMENT;
  *count = static_cast<int32_t>(values.size());
  return AAX_SUCCESS;
}
}  // namespace

// The collection is created with the description and owned by it; make_unique throws
// std::bad_alloc if memory runs out.
AAX_CDescription::AAX_CDescription() : mCollection(std::make_unique<AAX_CCollection>()) {}

AAX_CDescription* AAX_CDescription::New() {
  AAX_CDescription* description = new AAX_CDescription;
  // This AddRef is the one reference the caller receives; the caller gives it back when done with
  // the description.
  description->AddRef();
  return description;
}

// Both the base unknown ID and the description ID return the same AAX_IACFDescription pointer,
// with a new reference for the caller. Any other ID clears *ppOut and reports ACF_E_NOINTERFACE.
ACFRESULT AAX_CDescription::QueryInterface(const acfIID& iid, void** ppOut) {
  if (!ppOut) return ACF_E_INVALIDARG;
  if (iid == IID_IACFUnknown || iid == IID_IAAXDescriptionV1) {
    *ppOut = static_cast<AAX_IACFDescription*>(this);
    AddRef();
    return ACF_OK;
  }
  *ppOut = nullptr;
  return ACF_E_NOINTERFACE;
}

// Positions count only effects passed to AddEffect, in that order; descriptors made by
// NewDescriptor but never added cannot be reached here.
const AAX_CEffectDescriptor* AAX_CDescription::EffectAt(int32_t effect) const {
  const auto& effects = mCollection->Effects();
  return InRange(effects, effect) ? effects[static_cast<size_t>(effect)].descriptor : nullptr;
}

// Null unless both the effect index and the component index are in range; components likewise
// count only those added to the effect.
const AAX_CComponentDescriptor* AAX_CDescription::ComponentAt(int32_t effect, int32_t component) const {
  const AAX_CEffectDescriptor* e = EffectAt(effect);
  if (!e || !InRange(e->Components(), component)) return nullptr;
  return e->Components()[static_cast<size_t>(component)];
}

// Reports what SetDescribeResult stored, or AAX_SUCCESS if it was never called.
AAX_Result AAX_CDescription::GetDescribeResult(AAX_Result* result) const {
  if (!result) return AAX_ERROR_NULL_ARGUMENT;
  *result = mDescribeResult;
  return AAX_SUCCESS;
}

AAX_Result AAX_CDescription::GetManufacturerName(char* out, int32_t capacity) const {
  return CopyText(mCollection->ManufacturerName(), out, capacity);
}

AAX_Result AAX_CDescription::GetPackageVersion(uint32_t* version) const {
  if (!version) return AAX_ERROR_NULL_ARGUMENT;
  *version = mCollection->PackageVersion();
  return AAX_SUCCESS;
}

AAX_Result AAX_CDescription::GetNumPackageNames(int32_t* count) const {
  return CountOf(mCollection->PackageNames(), count);
}

AAX_Result AAX_CDescription::GetPackageName(int32_t index, char* out, int32_t capacity) const {
  const auto& names = mCollection->PackageNames();
  if (!InRange(names, index)) return AAX_ERROR_INVALID_ARGUMENT;
  return CopyText(names[static_cast<size_t>(index)], out, capacity);
}

AAX_Result AAX_CDescription::GetNumEffects(int32_t* count) const { return CountOf(mCollection->Effects(), count); }

// Effect IDs are the strings given to AddEffect, copied under CopyText's truncation rule.
AAX_Result AAX_CDescription::GetEffectID(int32_t effect, char* out, int32_t capacity) const {
  const auto& effects = mCollection->Effects();
  if (!InRange(effects, effect)) return AAX_ERROR_INVALID_ARGUMENT;
  return CopyText(effects[static_cast<size_t>(effect)].effectId, out, capacity);
}

AAX_Result AAX_CDescription::GetNumEffectNames(int32_t effect, int32_t* count) const {
  const AAX_CEffectDescriptor* e = EffectAt(effect);
  return e ? CountOf(e->Names(), count) : AAX_ERROR_INVALID_ARGUMENT;
}

AAX_Result AAX_CDescription::GetEffectName(int32_t effect, int32_t index, char* out, int32_t capacity) const {
  const AAX_CEffectDescriptor* e = EffectAt(effect);
  if (!e || !InRange(e->Names(), index)) return AAX_ERROR_INVALID_ARGUMENT;
  return CopyText(e->Names()[static_cast<size_t>(index)], out, capacity);
}

AAX_Result AAX_CDescription::GetNumEffectCategories(int32_t effect, int32_t* count) const {
  const AAX_CEffectDescriptor* e = EffectAt(effect);
  return e ? CountOf(e->Categories(), count) : AAX_ERROR_INVALID_ARGUMENT;
}

AAX_Result AAX_CDescription::GetEffectCategory(int32_t effect, int32_t index, uint32_t* category) const {
  const AAX_CEffectDescriptor* e = EffectAt(effect);
  if (!e || !InRange(e->Categories(), index)) return AAX_ERROR_INVALID_ARGUMENT;
  if (!category) return AAX_ERROR_NULL_ARGUMENT;
  *category = e->Categories()[static_cast<size_t>(index)];
  return AAX_SUCCESS;
}

AAX_Result AAX_CDescription::GetNumEffectProcs(int32_t effect, int32_t* count) const {
  const AAX_CEffectDescriptor* e = EffectAt(effect);
  return e ? CountOf(e->Procs(), count) : AAX_ERROR_INVALID_ARGUMENT;
}

AAX_Result AAX_CDescription::GetEffectProcID(int32_t effect, int32_t index, int32_t* procId) const {
  const AAX_CEffectDescriptor* e = EffectAt(effect);
  if (!e || !InRange(e->Procs(), index)) return AAX_ERROR_INVALID_ARGUMENT;
  if (!procId) return AAX_ERROR_NULL_ARGUMENT;
  *procId = e->Procs()[static_cast<size_t>(index)].procId;
  return AAX_SUCCESS;
}

AAX_Result AAX_CDescription::GetNumComponents(int32_t effect, int32_t* count) const {
  const AAX_CEffectDescriptor* e = EffectAt(effect);
  return e ? CountOf(e->Components(), count) : AAX_ERROR_INVALID_ARGUMENT;
}

// Gives the counts for one component so the host can bound its per-index queries. numProperties is
// zero when no property map was registered with a render procedure, and both flags are written as
// 1 or 0.
AAX_Result AAX_CDescription::GetComponentSummary(int32_t effect, int32_t component, AAX_SComponentSummary* out) const {
  const AAX_CComponentDescriptor* c = ComponentAt(effect, component);
  if (!c) return AAX_ERROR_INVALID_ARGUMENT;
  if (!out) return AAX_ERROR_NULL_ARGUMENT;
  out->inputStemFormat = c->InputStemFormat();
  out->outputStemFormat = c->OutputStemFormat();
  out->numAuxOutputStems = static_cast<int32_t>(c->AuxOutputStems().size());
  out->hasSideChainInput = c->HasSideChainIn() ? 1 : 0;
  out->numMIDINodes = static_cast<int32_t>(c->MIDINodes().size());
  out->numMeters = static_cast<int32_t>(c->MeterIDs().size());
  out->numPrivateData = static_cast<int32_t>(c->PrivateDataSizes().size());
  out->numProperties = c->RenderProperties() ? static_cast<int32_t>(c->RenderProperties()->Properties().size()) : 0;
  out->hasRenderProc = c->RenderProc() ? 1 : 0;
  return AAX_SUCCESS;
}

// The format is written before the name is copied, so a null or too small name buffer still leaves
// *format set while the call reports an error.
AAX_Result AAX_CDescription::GetComponentAuxOutputStem(int32_t effect, int32_t component, int32_t index,
                                                       AAX_EStemFormat* format, char* name, int32_t capacity) const {
  const AAX_CComponentDescriptor* c = ComponentAt(effect, component);
  if (!c || !InRange(c->AuxOutputStems(), index)) return AAX_ERROR_INVALID_ARGUMENT;
  if (!format) return AAX_ERROR_NULL_ARGUMENT;
  const auto& stem = c->AuxOutputStems()[static_cast<size_t>(index)];
  *format = stem.format;
  return CopyText(stem.name, name, capacity);
}

// Kind and mask are written before the name, so a failing name copy still leaves them set.
AAX_Result AAX_CDescription::GetComponentMIDINode(int32_t effect, int32_t component, int32_t index, int32_t* kind,
                                                  uint32_t* mask, char* name, int32_t capacity) const {
  const AAX_CComponentDescriptor* c = ComponentAt(effect, component);
  if (!c || !InRange(c->MIDINodes(), index)) return AAX_ERROR_INVALID_ARGUMENT;
  if (!kind || !mask) return AAX_ERROR_NULL_ARGUMENT;
  const auto& node = c->MIDINodes()[static_cast<size_t>(index)];
  *kind = node.type;
  *mask = node.mask;
  return CopyText(node.name, name, capacity);
}

AAX_Result AAX_CDescription::GetComponentMeterID(int32_t effect, int32_t component, int32_t index,
                                                 AAX_CTypeID* meterId) const {
  const AAX_CComponentDescriptor* c = ComponentAt(effect, component);
  if (!c || !InRange(c->MeterIDs(), index)) return AAX_ERROR_INVALID_ARGUMENT;
  if (!meterId) return AAX_ERROR_NULL_ARGUMENT;
  *meterId = c->MeterIDs()[static_cast<size_t>(index)];
  return AAX_SUCCESS;
}

AAX_Result AAX_CDescription::GetComponentPrivateDataSize(int32_t effect, int32_t component, int32_t index,
                                                         int32_t* sizeBytes) const {
  const AAX_CComponentDescriptor* c = ComponentAt(effect, component);
  if (!c || !InRange(c->PrivateDataSizes(), index)) return AAX_ERROR_INVALID_ARGUMENT;
  if (!sizeBytes) return AAX_ERROR_NULL_ARGUMENT;
  *sizeBytes = c->PrivateDataSizes()[static_cast<size_t>(index)];
  return AAX_SUCCESS;
}

// Properties come only from the map registered with the render procedure; without one, every index
// counts as out of range.
AAX_Result AAX_CDescription::GetComponentProperty(int32_t effect, int32_t component, int32_t index, int32_t* propertyId,
                                                  int64_t* value) const {
  const AAX_CComponentDescriptor* c = ComponentAt(effect, component);
  if (!c || !c->RenderProperties() || !InRange(c->RenderProperties()->Properties(), index))
    return AAX_ERROR_INVALID_ARGUMENT;
  if (!propertyId || !value) return AAX_ERROR_NULL_ARGUMENT;
  const auto& [id, v] = c->RenderProperties()->Properties()[static_cast<size_t>(index)];
  *propertyId = id;
  *value = v;
  return AAX_SUCCESS;
}

// A component without a render procedure gives a null *proc with AAX_SUCCESS; only the summary's
// hasRenderProc flag tells that case apart beforehand.
AAX_Result AAX_CDescription::GetComponentRenderProc(int32_t effect, int32_t component, AAX_RenderProc* proc) const {
  const AAX_CComponentDescriptor* c = ComponentAt(effect, component);
  if (!c) return AAX_ERROR_INVALID_ARGUMENT;
  if (!proc) return AAX_ERROR_NULL_ARGUMENT;
  *proc = c->RenderProc();
  return AAX_SUCCESS;
}
