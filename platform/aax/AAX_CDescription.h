// The read-only description handed to the host: a reference-counted view over one collection that a
// description has filled. It keeps the collection, so everything it reports stays valid while the
// host holds it.
#pragma once

#include <memory>

#include "platform/aax/AAX_CCollection.h"
#include "platform/aax/AAX_IDescription.h"

// Reference counting comes from CACFUnknown. The constructor and destructor are private, so
// instances come only from New and outside code cannot delete one directly.
class AAX_CDescription final : public AAX_IACFDescription, public CACFUnknown {
 public:
  // A new description holding one reference for the caller; throws std::bad_alloc.
  static AAX_CDescription* New();

  // For the registration: the collection to describe into, then the description's result.
  AAX_CCollection& Collection() { return *mCollection; }
  // Stores the value GetDescribeResult later reports; until it is called, mDescribeResult stays
  // AAX_SUCCESS.
  void SetDescribeResult(AAX_Result result) { mDescribeResult = result; }

  ACFRESULT QueryInterface(const acfIID& iid, void** ppOut) override;
  ACF_DECLARE_STANDARD_UNKNOWN()

  AAX_Result GetDescribeResult(AAX_Result* result) const override;
  AAX_Result GetManufacturerName(char* out, int32_t capacity) const override;
  AAX_Result GetPackageVersion(uint32_t* version) const override;
  AAX_Result GetNumPackageNames(int32_t* count) const override;
  AAX_Result GetPackageName(int32_t index, char* out, int32_t capacity) const override;

  // Effect indexes run from 0 to GetNumEffects - 1, and name, category, procedure and component
  // indexes run up to their own counts. Any index outside gives AAX_ERROR_INVALID_ARGUMENT.
  AAX_Result GetNumEffects(int32_t* count) const override;
  AAX_Result GetEffectID(int32_t effect, char* out, int32_t capacity) const override;
  AAX_Result GetNumEffectNames(int32_t effect, int32_t* count) const override;
  AAX_Result GetEffectName(int32_t effect, int32_t index, char* out, int32_t capacity) const override;
  AAX_Result GetNumEffectCategories(int32_t effect, int32_t* count) const override;
  AAX_Result GetEffectCategory(int32_t effect, int32_t index, uint32_t* category) const override;
  AAX_Result GetNumEffectProcs(int32_t effect, int32_t* count) const override;
  AAX_Result GetEffectProcID(int32_t effect, int32_t index, int32_t* procId) const override;

  AAX_Result GetNumComponents(int32_t effect, int32_t* count) const override;
  AAX_Result GetComponentSummary(int32_t effect, int32_t component, AAX_SComponentSummary* out) const override;
  AAX_Result GetComponentAuxOutputStem(int32_t effect, int32_t component, int32_t index, AAX_EStemFormat* format,
                                       char* name, int32_t capacity) const override;
  AAX_Result GetComponentMIDINode(int32_t effect, int32_t component, int32_t index, int32_t* kind, uint32_t* mask,
                                  char* name, int32_t capacity) const override;
  AAX_Result GetComponentMeterID(int32_t effect, int32_t component, int32_t index, AAX_CTypeID* meterId) const override;
  AAX_Result GetComponentPrivateDataSize(int32_t effect, int32_t component, int32_t index,
                                         int32_t* sizeBytes) const override;
  AAX_Result GetComponentProperty(int32_t effect, int32_t component, int32_t index, int32_t* propertyId,
                                  int64_t* value) const override;
  AAX_Result GetComponentRenderProc(int32_t effect, int32_t component, AAX_RenderProc* proc) const override;

 private:
  AAX_CDescription();
  ~AAX_CDescription() override = default;

  // Both return null for any index out of range, and every indexed getter turns that null into
  // AAX_ERROR_INVALID_ARGUMENT.
  const AAX_CEffectDescriptor* EffectAt(int32_t effect) const;
  const AAX_CComponentDescriptor* ComponentAt(int32_t effect, int32_t component) const;

  // Owns every descriptor, component and property map the getters read, so the pointers kept in
  // Effects() and Components() stay valid for the description's lifetime.
  std::unique_ptr<AAX_CCollection> mCollection;
  AAX_Result mDescribeResult = AAX_SUCCESS;
};
