/*
 * Implements the registration calls through which plug-in code describes itself. A collection
 * creates and owns effect descriptors, an effect descriptor creates and owns component
 * descriptors, and a component creates and owns property maps, each held by unique_ptr. The Add
 * calls accept only pointers made by that same parent, so a component or map must be added where
 * it was created. Each Add call checks its arguments and refuses repeats with AAX_ERROR_DUPLICATE
 * before it changes any state. A failed allocation becomes AAX_ERROR_OUT_OF_MEMORY through
 * Guarded, or a null pointer from the New calls.
 */
#include "platform/aax/AAX_CCollection.h"

#include <algorithm>
#include <new>

namespace {
// The description is plug-in code calling through plain interfaces; a failed allocation becomes a
// result code instead of an exception in the caller's lap.
template <typename F>
AAX_Result Guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return AAX_ERROR_OUT_OF_MEMORY;
  }
}

// Mono gives 1 and Stereo gives 2. None, and any format whose low 16 bits are zero, gives 0 and is
// refused.
bool IsUsableStemFormat(AAX_EStemFormat format) { return AAX_StemChannelCount(format) > 0; }

template <typename T>
bool Contains(const std::vector<T>& values, const T& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}
}  // namespace

// Property IDs are unique within a map. A repeat fails and keeps the value first added.
AAX_Result AAX_CPropertyMap::AddProperty(int32_t propertyId, int64_t value) {
  for (const auto& [id, v] : mProperties)
    if (id == propertyId) return AAX_ERROR_DUPLICATE;
  return Guarded([&] {
    mProperties.emplace_back(propertyId, value);
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CComponentDescriptor::AddAudioIn(AAX_EStemFormat format) {
  // The duplicate check comes first: a second call fails as a duplicate even with an unusable
  // format, and the first format stays.
  if (mHasAudioIn) return AAX_ERROR_DUPLICATE;
  if (!IsUsableStemFormat(format)) return AAX_ERROR_INVALID_ARGUMENT;
  mHasAudioIn = true;
  mInputStemFormat = format;
  return AAX_SUCCESS;
}

AAX_Result AAX_CComponentDescriptor::AddAudioOut(AAX_EStemFormat format) {
  if (mHasAudioOut) return AAX_ERROR_DUPLICATE;
  if (!IsUsableStemFormat(format)) return AAX_ERROR_INVALID_ARGUMENT;
  mHasAudioOut = true;
  mOutputStemFormat = format;
  return AAX_SUCCESS;
}

AAX_Result AAX_CComponentDescriptor::AddAuxOutputStem(AAX_EStemFormat format, const char* name) {
  if (!name) return AAX_ERROR_NULL_ARGUMENT;
  // At most kMaxAuxOutputStems are taken, so the 33rd call fails with AAX_ERROR_INVALID_ARGUMENT.
  if (!IsUsableStemFormat(format) || mAuxOutputStems.size() >= static_cast<size_t>(kMaxAuxOutputStems))
    return AAX_ERROR_INVALID_ARGUMENT;
  return Guarded([&] {
    mAuxOutputStems.push_back({format, name});
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CComponentDescriptor::AddSideChainIn() {
  if (mHasSideChainIn) return AAX_ERROR_DUPLICATE;
  mHasSideChainIn = true;
  return AAX_SUCCESS;
}

AAX_Result AAX_CComponentDescriptor::AddMIDINode(AAX_EMIDINodeType type, const char* name, uint32_t mask) {
  if (!name) return AAX_ERROR_NULL_ARGUMENT;
  // Only types 0 to 3 pass, since a cast can put any int32 value in the enum.
  if (type < AAX_eMIDINodeType_LocalInput || type > AAX_eMIDINodeType_Transport) return AAX_ERROR_INVALID_ARGUMENT;
  // Several input nodes may share a name; there is only one transport and one global node.
  if (type == AAX_eMIDINodeType_Transport || type == AAX_eMIDINodeType_Global)
    for (const MIDINode& node : mMIDINodes)
      if (node.type == type) return AAX_ERROR_DUPLICATE;
  return Guarded([&] {
    mMIDINodes.push_back({type, name, mask});
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CComponentDescriptor::AddMeters(const AAX_CTypeID* meterIds, int32_t count) {
  // Meters are set once. A failed call (negative count, repeated IDs) leaves mHasMeters false, so
  // the call can be made again. A count of zero with null IDs succeeds with an empty list.
  if (mHasMeters) return AAX_ERROR_DUPLICATE;
  if (count < 0) return AAX_ERROR_INVALID_ARGUMENT;
  if (count > 0 && !meterIds) return AAX_ERROR_NULL_ARGUMENT;
  return Guarded([&] {
    std::vector<AAX_CTypeID> ids(meterIds, meterIds + count);
    // Each ID is compared with those before it. For {A, B, A}, the third finds A at index 0 and
    // the whole list is refused, leaving mMeterIDs unchanged.
    for (size_t i = 0; i < ids.size(); ++i)
      if (std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(i), ids[i]) !=
          ids.begin() + static_cast<std::ptrdiff_t>(i))
        return AAX_ERROR_DUPLICATE;
    mMeterIDs = std::move(ids);
    mHasMeters = true;
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CComponentDescriptor::AddPrivateData(int32_t sizeBytes) {
  // Sizes are appended in call order; a repeated size is added again.
  if (sizeBytes <= 0) return AAX_ERROR_INVALID_ARGUMENT;
  return Guarded([&] {
    mPrivateDataSizes.push_back(sizeBytes);
    return AAX_SUCCESS;
  });
}

AAX_IPropertyMap* AAX_CComponentDescriptor::NewPropertyMap() {
  try {
    // Each map sits behind its own unique_ptr, so the returned pointer stays valid while the
    // vector grows, for as long as this descriptor lives.
    mPropertyMaps.push_back(std::make_unique<AAX_CPropertyMap>());
    return mPropertyMaps.back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Compares by pointer only, so a map made by another component is not owned.
bool AAX_CComponentDescriptor::OwnsMap(const AAX_IPropertyMap* map) const {
  for (const auto& owned : mPropertyMaps)
    if (static_cast<const AAX_IPropertyMap*>(owned.get()) == map) return true;
  return false;
}

AAX_Result AAX_CComponentDescriptor::AddRenderProc(AAX_RenderProc proc, AAX_IPropertyMap* properties) {
  if (!proc || !properties) return AAX_ERROR_NULL_ARGUMENT;
  if (mRenderProc) return AAX_ERROR_DUPLICATE;
  // The map must come from this component's NewPropertyMap, which is what makes the static_cast
  // below valid.
  if (!OwnsMap(properties)) return AAX_ERROR_INVALID_ARGUMENT;
  mRenderProc = proc;
  mRenderProperties = static_cast<const AAX_CPropertyMap*>(properties);
  return AAX_SUCCESS;
}

AAX_IComponentDescriptor* AAX_CEffectDescriptor::NewComponentDescriptor() {
  try {
    mOwnedComponents.push_back(std::make_unique<AAX_CComponentDescriptor>());
    return mOwnedComponents.back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

AAX_Result AAX_CEffectDescriptor::AddComponent(AAX_IComponentDescriptor* component) {
  if (!component) return AAX_ERROR_NULL_ARGUMENT;
  const AAX_CComponentDescriptor* found = nullptr;
  // Only components made by this effect's NewComponentDescriptor are accepted, and each only once.
  for (const auto& owned : mOwnedComponents)
    if (static_cast<AAX_IComponentDescriptor*>(owned.get()) == component) found = owned.get();
  if (!found) return AAX_ERROR_INVALID_ARGUMENT;
  if (Contains(mComponents, found)) return AAX_ERROR_DUPLICATE;
  return Guarded([&] {
    mComponents.push_back(found);
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CEffectDescriptor::AddName(const char* name) {
  if (!name) return AAX_ERROR_NULL_ARGUMENT;
  // A name must not be empty. The same name may be added more than once.
  if (!*name) return AAX_ERROR_INVALID_ARGUMENT;
  return Guarded([&] {
    mNames.emplace_back(name);
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CEffectDescriptor::AddCategory(uint32_t category) {
  // Zero carries no category bit. A value already present is refused.
  if (category == 0) return AAX_ERROR_INVALID_ARGUMENT;
  if (Contains(mCategories, category)) return AAX_ERROR_DUPLICATE;
  return Guarded([&] {
    mCategories.push_back(category);
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CEffectDescriptor::AddProcPtr(AAX_CreateObjectProc proc, AAX_EProcID procId) {
  if (!proc) return AAX_ERROR_NULL_ARGUMENT;
  // One procedure per ID: a non-null FindProc means this ID is already taken.
  if (FindProc(procId)) return AAX_ERROR_DUPLICATE;
  return Guarded([&] {
    mProcs.push_back({proc, procId});
    return AAX_SUCCESS;
  });
}

AAX_CreateObjectProc AAX_CEffectDescriptor::FindProc(int32_t procId) const {
  // Returns the first match; since AddProcPtr refuses repeats, there is at most one.
  for (const Proc& p : mProcs)
    if (p.procId == procId) return p.proc;
  return nullptr;
}

AAX_IEffectDescriptor* AAX_CCollection::NewDescriptor() {
  try {
    mDescriptors.push_back(std::make_unique<AAX_CEffectDescriptor>());
    return mDescriptors.back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

AAX_Result AAX_CCollection::AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) {
  if (!effectId || !descriptor) return AAX_ERROR_NULL_ARGUMENT;
  if (!*effectId) return AAX_ERROR_INVALID_ARGUMENT;
  const AAX_CEffectDescriptor* found = nullptr;
  for (const auto& owned : mDescriptors)
    if (static_cast<AAX_IEffectDescriptor*>(owned.get()) == descriptor) found = owned.get();
  if (!found) return AAX_ERROR_INVALID_ARGUMENT;
  // Neither the descriptor nor the effect ID may repeat. The same descriptor under a second ID
  // fails as a duplicate.
  for (const Effect& e : mEffects)
    if (e.descriptor == found || e.effectId == effectId) return AAX_ERROR_DUPLICATE;
  return Guarded([&] {
    mEffects.push_back({effectId, found});
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CCollection::AddPackageName(const char* name) {
  if (!name) return AAX_ERROR_NULL_ARGUMENT;
  if (!*name) return AAX_ERROR_INVALID_ARGUMENT;
  return Guarded([&] {
    mPackageNames.emplace_back(name);
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CCollection::SetManufacturerName(const char* name) {
  // Unlike a package name, an empty manufacturer name is accepted, and each call replaces the
  // last.
  if (!name) return AAX_ERROR_NULL_ARGUMENT;
  return Guarded([&] {
    mManufacturerName = name;
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CCollection::SetPackageVersion(uint32_t version) {
  // Any value is taken and overwrites the one before.
  mPackageVersion = version;
  return AAX_SUCCESS;
}
