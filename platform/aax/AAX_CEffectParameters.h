// Base of an effect's parameters object: keeps the host parameters and answers the host's calls
// about them; derived classes create the parameters in EffectInit and take over what they need.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/aax/AAX_CParameter.h"
#include "platform/aax/AAX_Host.h"
#include "platform/aax/AAX_IEffectParameters.h"

class AAX_CEffectParameters : public AAX_IEffectParameters {
 public:
  AAX_CEffectParameters() = default;
  ~AAX_CEffectParameters() override;

  AAX_Result Initialize(IACFUnknown* controller) override;
  AAX_Result Uninitialize() override;

  AAX_Result GetNumberOfParameters(int32_t* count) const override;
  AAX_Result GetMasterBypassParameter(char* idOut, int32_t capacity) const override;
  AAX_Result GetParameterIDFromIndex(int32_t index, char* idOut, int32_t capacity) const override;
  AAX_Result GetParameterIndex(const char* id, int32_t* index) const override;
  AAX_Result GetParameterName(const char* id, char* out, int32_t capacity) const override;
  AAX_Result GetParameterNumberOfSteps(const char* id, int32_t* steps) const override;
  AAX_Result GetParameterIsAutomatable(const char* id, bool* automatable) const override;
  AAX_Result GetParameterNormalizedValue(const char* id, double* value) const override;
  AAX_Result GetParameterDefaultNormalizedValue(const char* id, double* value) const override;
  AAX_Result SetParameterNormalizedValue(const char* id, double value) override;
  AAX_Result GetParameterValueString(const char* id, double normalized, int32_t maxChars, char* out,
                                     int32_t capacity) const override;
  AAX_Result GetParameterValueFromString(const char* id, double* normalized, const char* text) const override;

  // No chunk support of its own: one chunk is announced, the rest is for derived classes.
  AAX_Result GetNumberOfChunks(int32_t* count) const override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) const override;
  AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) const override;
  AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) override;
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const override;

  AAX_Result TimerWakeup() override;
  AAX_Result GetParameterInfo(const char* id, AAX_SParameterInfo* info) const override;
  AAX_Result GetParameterNormalizedFromReal(const char* id, double real, double* normalized) const override;
  AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override;

 protected:
  // Called at the end of Initialize, once the controller is known.
  virtual AAX_Result EffectInit() { return AAX_SUCCESS; }
  // Every host change of a parameter lands here; the default stores the host's copy.
  virtual AAX_Result UpdateParameterNormalizedValue(const char* id, double value);

  AAX_IController* Controller() const { return mController; }
  AAX_CParameter* FindParameter(const char* id) const;
  AAX_CParameter* ParameterAt(int32_t index) const;
  void AddParameter(std::unique_ptr<AAX_CParameter> parameter);
  void SetMasterBypassId(const char* id) { mMasterBypassId = id ? id : ""; }

 private:
  AAX_IController* mController = nullptr;
  std::vector<std::unique_ptr<AAX_CParameter>> mParameters;
  std::string mMasterBypassId;
};
