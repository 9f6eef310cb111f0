// Description interfaces: what an effect's description calls to register itself with the host.
// The collection owns every descriptor, component descriptor and property map it hands out.
#pragma once

#include "platform/aax/AAX.h"

class IACFUnknown;
struct AAX_SRenderContext;

using AAX_RenderProc = void (*)(AAX_SRenderContext* context);
// Factory procedures: each creates one new object (reference count zero) or returns null.
using AAX_CreateObjectProc = IACFUnknown* (*)();

class AAX_IPropertyMap {
 public:
  virtual AAX_Result AddProperty(int32_t propertyId, int64_t value) = 0;

 protected:
  ~AAX_IPropertyMap() = default;
};

class AAX_IComponentDescriptor {
 public:
  virtual AAX_Result AddAudioIn(AAX_EStemFormat format) = 0;
  virtual AAX_Result AddAudioOut(AAX_EStemFormat format) = 0;
  virtual AAX_Result AddAuxOutputStem(AAX_EStemFormat format, const char* name) = 0;
  virtual AAX_Result AddSideChainIn() = 0;
  virtual AAX_Result AddMIDINode(AAX_EMIDINodeType type, const char* name, uint32_t mask) = 0;
  virtual AAX_Result AddMeters(const AAX_CTypeID* meterIds, int32_t count) = 0;
  virtual AAX_Result AddPrivateData(int32_t sizeBytes) = 0;
  virtual AAX_IPropertyMap* NewPropertyMap() = 0;
  // Registers the render procedure with the properties that describe this configuration.
  virtual AAX_Result AddRenderProc(AAX_RenderProc proc, AAX_IPropertyMap* properties) = 0;

 protected:
  ~AAX_IComponentDescriptor() = default;
};

class AAX_IEffectDescriptor {
 public:
  virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
  virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
  virtual AAX_Result AddName(const char* name) = 0;
  virtual AAX_Result AddCategory(uint32_t category) = 0;
  virtual AAX_Result AddProcPtr(AAX_CreateObjectProc proc, AAX_EProcID procId) = 0;

 protected:
  ~AAX_IEffectDescriptor() = default;
};

class AAX_ICollection {
 public:
  virtual AAX_IEffectDescriptor* NewDescriptor() = 0;  // null when none can be had
  virtual AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) = 0;
  virtual AAX_Result AddPackageName(const char* name) = 0;
  virtual AAX_Result SetManufacturerName(const char* name) = 0;
  virtual AAX_Result SetPackageVersion(uint32_t version) = 0;

 protected:
  ~AAX_ICollection() = default;
};

// Provided by the plug-in: registers its effects with the collection.
AAX_Result DescribeEffect(AAX_ICollection* collection);
