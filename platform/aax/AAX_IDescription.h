// Read-only view of a module's description, as ACFRegisterPlugin hands it to the host. Only plain
// types cross: counts, codes and texts copied into the caller's buffers.
//
// Texts are written NUL-terminated into out[capacity]; a text that does not fit is cut and the call
// returns AAX_ERROR_INVALID_ARGUMENT. An index out of range gives AAX_ERROR_INVALID_ARGUMENT, a null
// output AAX_ERROR_NULL_ARGUMENT. Effects are those the description added (in order), components
// those added to an effect (one per setup record), properties those of the map registered with the
// component's render procedure, in the order they were added.
#pragma once

#include "platform/aax/AAX.h"
#include "platform/aax/AAX_Collection.h"
#include "platform/aax/ACFUnknown.h"

// 'AAXD' 'escr'
constexpr acfIID IID_IAAXDescriptionV1{0x41415844, 0x65736372, 1, 0};

struct AAX_SComponentSummary {
  AAX_EStemFormat inputStemFormat;   // AAX_eStemFormat_None when no audio input was added
  AAX_EStemFormat outputStemFormat;  // likewise for the output
  int32_t numAuxOutputStems;
  int32_t hasSideChainInput;
  int32_t numMIDINodes;
  int32_t numMeters;
  int32_t numPrivateData;
  int32_t numProperties;
  int32_t hasRenderProc;
};

class AAX_IACFDescription : public IACFUnknown {
 public:
  virtual AAX_Result GetDescribeResult(AAX_Result* result) const = 0;
  virtual AAX_Result GetManufacturerName(char* out, int32_t capacity) const = 0;
  // 0 when the description set none.
  virtual AAX_Result GetPackageVersion(uint32_t* version) const = 0;
  virtual AAX_Result GetNumPackageNames(int32_t* count) const = 0;
  virtual AAX_Result GetPackageName(int32_t index, char* out, int32_t capacity) const = 0;

  virtual AAX_Result GetNumEffects(int32_t* count) const = 0;
  virtual AAX_Result GetEffectID(int32_t effect, char* out, int32_t capacity) const = 0;
  virtual AAX_Result GetNumEffectNames(int32_t effect, int32_t* count) const = 0;
  virtual AAX_Result GetEffectName(int32_t effect, int32_t index, char* out, int32_t capacity) const = 0;
  virtual AAX_Result GetNumEffectCategories(int32_t effect, int32_t* count) const = 0;
  virtual AAX_Result GetEffectCategory(int32_t effect, int32_t index, uint32_t* category) const = 0;
  // Procedure IDs in the order they were added.
  virtual AAX_Result GetNumEffectProcs(int32_t effect, int32_t* count) const = 0;
  virtual AAX_Result GetEffectProcID(int32_t effect, int32_t index, int32_t* procId) const = 0;

  virtual AAX_Result GetNumComponents(int32_t effect, int32_t* count) const = 0;
  virtual AAX_Result GetComponentSummary(int32_t effect, int32_t component, AAX_SComponentSummary* out) const = 0;
  virtual AAX_Result GetComponentAuxOutputStem(int32_t effect, int32_t component, int32_t index,
                                               AAX_EStemFormat* format, char* name, int32_t capacity) const = 0;
  virtual AAX_Result GetComponentMIDINode(int32_t effect, int32_t component, int32_t index, int32_t* kind,
                                          uint32_t* mask, char* name, int32_t capacity) const = 0;
  virtual AAX_Result GetComponentMeterID(int32_t effect, int32_t component, int32_t index,
                                         AAX_CTypeID* meterId) const = 0;
  virtual AAX_Result GetComponentPrivateDataSize(int32_t effect, int32_t component, int32_t index,
                                                 int32_t* sizeBytes) const = 0;
  virtual AAX_Result GetComponentProperty(int32_t effect, int32_t component, int32_t index, int32_t* propertyId,
                                          int64_t* value) const = 0;
  // The procedure a host calls to render an instance in this configuration; null when none.
  virtual AAX_Result GetComponentRenderProc(int32_t effect, int32_t component, AAX_RenderProc* proc) const = 0;

 protected:
  ~AAX_IACFDescription() = default;
};
