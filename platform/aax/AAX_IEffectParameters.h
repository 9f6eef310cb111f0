// The effect-parameters interface the host holds for every instance, and its chunk record.
#pragma once

#include <cstddef>

#include "platform/aax/AAX.h"
#include "platform/aax/ACFUnknown.h"

// A state chunk as the host stores it: a 56-byte header, then fSize bytes of data. The host
// allocates the record large enough for its data (AAX_ChunkRecordSize).
struct AAX_SPlugInChunk {
  int32_t fSize;  // bytes of fData
  int32_t fVersion;
  AAX_CTypeID fManID;
  AAX_CTypeID fProdID;
  AAX_CTypeID fPlugID;
  AAX_CTypeID fChunkID;
  char fName[32];
  char fData[1];
};
static_assert(offsetof(AAX_SPlugInChunk, fSize) == 0);
static_assert(offsetof(AAX_SPlugInChunk, fChunkID) == 20);
static_assert(offsetof(AAX_SPlugInChunk, fData) == 56);
constexpr size_t AAX_ChunkRecordSize(size_t dataBytes) { return offsetof(AAX_SPlugInChunk, fData) + dataBytes; }

enum AAX_EParameterKind : int32_t {
  AAX_eParameterKind_Continuous = 0,
  AAX_eParameterKind_Discrete = 1,
};

// What a host's parameter list shows of one parameter, in the parameter's own unit.
struct AAX_SParameterInfo {
  static constexpr int kMaxValueTexts = 16;
  char identifier[32];
  char name[32];
  char label[32];
  int32_t kind;      // AAX_EParameterKind
  int32_t numSteps;  // 0 for continuous parameters
  double minValue;
  double maxValue;
  double defaultValue;
  int32_t isAutomatable;
  int32_t numValueTexts;
  struct ValueText {
    double value;
    char text[32];
  } valueTexts[kMaxValueTexts];
};

class AAX_IACFEffectParameters : public IACFUnknown {
 public:
  // [main thread] controller: the host's AAX_IController for this instance, queried by IID.
  virtual AAX_Result Initialize(IACFUnknown* controller) = 0;
  virtual AAX_Result Uninitialize() = 0;

  // Parameters, addressed by their ID texts. Texts are written NUL-terminated into out[capacity].
  virtual AAX_Result GetNumberOfParameters(int32_t* count) const = 0;
  virtual AAX_Result GetMasterBypassParameter(char* idOut, int32_t capacity) const = 0;
  virtual AAX_Result GetParameterIDFromIndex(int32_t index, char* idOut, int32_t capacity) const = 0;
  virtual AAX_Result GetParameterIndex(const char* id, int32_t* index) const = 0;
  virtual AAX_Result GetParameterName(const char* id, char* out, int32_t capacity) const = 0;
  virtual AAX_Result GetParameterNumberOfSteps(const char* id, int32_t* steps) const = 0;
  virtual AAX_Result GetParameterIsAutomatable(const char* id, bool* automatable) const = 0;
  virtual AAX_Result GetParameterNormalizedValue(const char* id, double* value) const = 0;
  virtual AAX_Result GetParameterDefaultNormalizedValue(const char* id, double* value) const = 0;
  // [main thread] host automation and control surfaces.
  virtual AAX_Result SetParameterNormalizedValue(const char* id, double value) = 0;
  virtual AAX_Result GetParameterValueString(const char* id, double normalized, int32_t maxChars, char* out,
                                             int32_t capacity) const = 0;
  virtual AAX_Result GetParameterValueFromString(const char* id, double* normalized, const char* text) const = 0;

  // State chunks.
  virtual AAX_Result GetNumberOfChunks(int32_t* count) const = 0;
  virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const = 0;
  virtual AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) const = 0;
  virtual AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) const = 0;
  virtual AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) = 0;
  virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const = 0;

 protected:
  ~AAX_IACFEffectParameters() = default;
};

class AAX_IACFEffectParameters_V2 : public AAX_IACFEffectParameters {
 public:
  // [main thread] the host's periodic idle call.
  virtual AAX_Result TimerWakeup() = 0;

 protected:
  ~AAX_IACFEffectParameters_V2() = default;
};

class AAX_IACFEffectParameters_V3 : public AAX_IACFEffectParameters_V2 {
 public:
  virtual AAX_Result GetParameterInfo(const char* id, AAX_SParameterInfo* info) const = 0;
  // Position of a value in the parameter's own unit (dB, Hz, step number ...), clamped to its range.
  virtual AAX_Result GetParameterNormalizedFromReal(const char* id, double real, double* normalized) const = 0;

 protected:
  ~AAX_IACFEffectParameters_V3() = default;
};

class AAX_IACFEffectParameters_V4 : public AAX_IACFEffectParameters_V3 {
 public:
  virtual AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) = 0;

 protected:
  ~AAX_IACFEffectParameters_V4() = default;
};

// The reference-counted effect-parameters object: the interface chain plus CACFUnknown.
class AAX_IEffectParameters : public AAX_IACFEffectParameters_V4, public CACFUnknown {
 public:
  ACFRESULT QueryInterface(const acfIID& iid, void** ppOut) override {
    if (!ppOut) return ACF_E_INVALIDARG;
    if (iid == IID_IACFUnknown || iid == IID_IAAXEffectParametersV1 || iid == IID_IAAXEffectParametersV2 ||
        iid == IID_IAAXEffectParametersV3 || iid == IID_IAAXEffectParametersV4) {
      *ppOut = static_cast<AAX_IACFEffectParameters_V4*>(this);
      AddRef();
      return ACF_OK;
    }
    *ppOut = nullptr;
    return ACF_E_NOINTERFACE;
  }
  ACF_DECLARE_STANDARD_UNKNOWN()
};
