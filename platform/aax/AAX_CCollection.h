// The module side of a description: records what an effect's description registers. The collection
// owns every descriptor, component and property map it hands out; they live as long as it does.
//
// Misuse is refused with a result code and leaves the record as it was: a null argument
// (AAX_ERROR_NULL_ARGUMENT), an object that another collection, descriptor or component handed out
// or a value out of range (AAX_ERROR_INVALID_ARGUMENT), and anything registered twice
// (AAX_ERROR_DUPLICATE). Running out of memory gives AAX_ERROR_OUT_OF_MEMORY or a null object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/aax/AAX_Collection.h"

class AAX_CPropertyMap final : public AAX_IPropertyMap {
 public:
  AAX_Result AddProperty(int32_t propertyId, int64_t value) override;

  // In the order they were added.
  const std::vector<std::pair<int32_t, int64_t>>& Properties() const { return mProperties; }

 private:
  std::vector<std::pair<int32_t, int64_t>> mProperties;
};

class AAX_CComponentDescriptor final : public AAX_IComponentDescriptor {
 public:
  struct MIDINode {
    AAX_EMIDINodeType type;
    std::string name;
    uint32_t mask;
  };
  struct AuxOutputStem {
    AAX_EStemFormat format;
    std::string name;
  };

  AAX_Result AddAudioIn(AAX_EStemFormat format) override;
  AAX_Result AddAudioOut(AAX_EStemFormat format) override;
  AAX_Result AddAuxOutputStem(AAX_EStemFormat format, const char* name) override;
  AAX_Result AddSideChainIn() override;
  AAX_Result AddMIDINode(AAX_EMIDINodeType type, const char* name, uint32_t mask) override;
  AAX_Result AddMeters(const AAX_CTypeID* meterIds, int32_t count) override;
  AAX_Result AddPrivateData(int32_t sizeBytes) override;
  AAX_IPropertyMap* NewPropertyMap() override;
  AAX_Result AddRenderProc(AAX_RenderProc proc, AAX_IPropertyMap* properties) override;

  bool HasAudioIn() const { return mHasAudioIn; }
  bool HasAudioOut() const { return mHasAudioOut; }
  AAX_EStemFormat InputStemFormat() const { return mInputStemFormat; }
  AAX_EStemFormat OutputStemFormat() const { return mOutputStemFormat; }
  const std::vector<AuxOutputStem>& AuxOutputStems() const { return mAuxOutputStems; }
  bool HasSideChainIn() const { return mHasSideChainIn; }
  const std::vector<MIDINode>& MIDINodes() const { return mMIDINodes; }
  const std::vector<AAX_CTypeID>& MeterIDs() const { return mMeterIDs; }
  const std::vector<int32_t>& PrivateDataSizes() const { return mPrivateDataSizes; }
  AAX_RenderProc RenderProc() const { return mRenderProc; }
  // The map registered with the render procedure; null before.
  const AAX_CPropertyMap* RenderProperties() const { return mRenderProperties; }

 private:
  bool OwnsMap(const AAX_IPropertyMap* map) const;

  bool mHasAudioIn = false;
  bool mHasAudioOut = false;
  AAX_EStemFormat mInputStemFormat = AAX_eStemFormat_None;
  AAX_EStemFormat mOutputStemFormat = AAX_eStemFormat_None;
  std::vector<AuxOutputStem> mAuxOutputStems;
  bool mHasSideChainIn = false;
  std::vector<MIDINode> mMIDINodes;
  bool mHasMeters = false;
  std::vector<AAX_CTypeID> mMeterIDs;
  std::vector<int32_t> mPrivateDataSizes;
  std::vector<std::unique_ptr<AAX_CPropertyMap>> mPropertyMaps;
  AAX_RenderProc mRenderProc = nullptr;
  const AAX_CPropertyMap* mRenderProperties = nullptr;
};

class AAX_CEffectDescriptor final : public AAX_IEffectDescriptor {
 public:
  struct Proc {
    AAX_CreateObjectProc proc;
    AAX_EProcID procId;
  };

  AAX_IComponentDescriptor* NewComponentDescriptor() override;
  AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
  AAX_Result AddName(const char* name) override;
  AAX_Result AddCategory(uint32_t category) override;
  AAX_Result AddProcPtr(AAX_CreateObjectProc proc, AAX_EProcID procId) override;

  const std::vector<std::string>& Names() const { return mNames; }
  const std::vector<uint32_t>& Categories() const { return mCategories; }
  const std::vector<Proc>& Procs() const { return mProcs; }
  // Null when no procedure has that ID.
  AAX_CreateObjectProc FindProc(int32_t procId) const;
  // Added components only, in the order they were added.
  const std::vector<const AAX_CComponentDescriptor*>& Components() const { return mComponents; }

 private:
  std::vector<std::unique_ptr<AAX_CComponentDescriptor>> mOwnedComponents;
  std::vector<const AAX_CComponentDescriptor*> mComponents;
  std::vector<std::string> mNames;
  std::vector<uint32_t> mCategories;
  std::vector<Proc> mProcs;
};

class AAX_CCollection final : public AAX_ICollection {
 public:
  struct Effect {
    std::string effectId;
    const AAX_CEffectDescriptor* descriptor;
  };

  AAX_IEffectDescriptor* NewDescriptor() override;
  AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) override;
  AAX_Result AddPackageName(const char* name) override;
  AAX_Result SetManufacturerName(const char* name) override;
  AAX_Result SetPackageVersion(uint32_t version) override;

  // Added effects only, in the order they were added.
  const std::vector<Effect>& Effects() const { return mEffects; }
  const std::vector<std::string>& PackageNames() const { return mPackageNames; }
  const std::string& ManufacturerName() const { return mManufacturerName; }
  uint32_t PackageVersion() const { return mPackageVersion; }

 private:
  std::vector<std::unique_ptr<AAX_CEffectDescriptor>> mDescriptors;
  std::vector<Effect> mEffects;
  std::vector<std::string> mPackageNames;
  std::string mManufacturerName;
  uint32_t mPackageVersion = 0;
};
