/*
 * Implements the base parameters object. It holds a controller reference taken in Initialize and a
 * list of owned parameters, and answers parameter queries by looking a parameter up by identifier
 * (linear strcmp, first match) or by position in the order AddParameter appended them. Host writes
 * go through SetParameterNormalizedValue, which checks the identifier and value and then calls the
 * virtual UpdateParameterNormalizedValue, so derived classes see each change. The chunk calls
 * report a count of one and otherwise return chunk errors; timer and notification calls do
 * nothing.
 */
#include "platform/aax/AAX_CEffectParameters.h"

#include <cmath>
#include <cstring>

namespace {
// Unlike the description's copy helper, both a null buffer and a non-positive capacity give
// AAX_ERROR_NULL_ARGUMENT, and truncation still reports success: "Gain" with capacity 3 becomes
// "Ga". The text goes to strlen, so it must be a valid terminated string.
AAX_Result CopyText(const char* text, char* out, int32_t capacity) {
  if (!out || capacity <= 0) return AAX_ERROR_NULL_ARGUMENT;
  const size_t n = std::strlen(text);
  const size_t keep = n < static_cast<size_t>(capacity - 1) ? n : static_cast<size_t>(capacity - 1);
  std::memcpy(out, text, keep);
  out[keep] = '\0';
  return AAX_SUCCESS;
}
}  // namespace

// Gives back the controller reference kept from Initialize, unless Uninitialize already released
// it and cleared the pointer.
AAX_CEffectParameters::~AAX_CEffectParameters() {
  if (mController) mController->Release();
}

// A controller that does not expose the controller interface is refused with
// AAX_ERROR_NULL_OBJECT, and any earlier controller is kept. On success an earlier controller is
// released before it is replaced, so a second Initialize does not hold two references.
// EffectInit's result becomes the result of the call.
AAX_Result AAX_CEffectParameters::Initialize(IACFUnknown* controller) {
  if (!controller) return AAX_ERROR_NULL_ARGUMENT;
  void* found = nullptr;
  if (controller->QueryInterface(IID_IAAXControllerV1, &found) != ACF_OK || !found) return AAX_ERROR_NULL_OBJECT;
  if (mController) mController->Release();
  mController = static_cast<AAX_IController*>(found);
  return EffectInit();
}

AAX_Result AAX_CEffectParameters::Uninitialize() {
  if (mController) mController->Release();
  // Clearing the pointer keeps the destructor from releasing the same reference a second time.
  mController = nullptr;
  return AAX_SUCCESS;
}

// A null identifier matches nothing; when identifiers repeat, the first parameter added wins.
AAX_CParameter* AAX_CEffectParameters::FindParameter(const char* id) const {
  if (!id) return nullptr;
  for (const auto& p : mParameters)
    if (std::strcmp(p->Identifier(), id) == 0) return p.get();
  return nullptr;
}

AAX_CParameter* AAX_CEffectParameters::ParameterAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= mParameters.size()) return nullptr;
  return mParameters[static_cast<size_t>(index)].get();
}

// Ownership moves in; the new parameter's index is the count before the call.
void AAX_CEffectParameters::AddParameter(std::unique_ptr<AAX_CParameter> parameter) {
  mParameters.push_back(std::move(parameter));
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* count) const {
  if (!count) return AAX_ERROR_NULL_ARGUMENT;
  *count = static_cast<int32_t>(mParameters.size());
  return AAX_SUCCESS;
}

// With no master bypass set, the stored identifier is empty and the call still succeeds with an
// empty string.
AAX_Result AAX_CEffectParameters::GetMasterBypassParameter(char* idOut, int32_t capacity) const {
  return CopyText(mMasterBypassId.c_str(), idOut, capacity);
}

// An index outside 0 to count - 1 is reported as AAX_ERROR_INVALID_PARAMETER_ID, not as an
// argument error.
AAX_Result AAX_CEffectParameters::GetParameterIDFromIndex(int32_t index, char* idOut, int32_t capacity) const {
  const AAX_CParameter* p = ParameterAt(index);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  return CopyText(p->Identifier(), idOut, capacity);
}

// On any miss, a null id included, *index is set to -1 as well as returning the error.
AAX_Result AAX_CEffectParameters::GetParameterIndex(const char* id, int32_t* index) const {
  if (!index) return AAX_ERROR_NULL_ARGUMENT;
  for (size_t i = 0; i < mParameters.size(); ++i) {
    if (id && std::strcmp(mParameters[i]->Identifier(), id) == 0) {
      *index = static_cast<int32_t>(i);
      return AAX_SUCCESS;
    }
  }
  *index = -1;
  return AAX_ERROR_INVALID_PARAMETER_ID;
}

AAX_Result AAX_CEffectParameters::GetParameterName(const char* id, char* out, int32_t capacity) const {
  const AAX_CParameter* p = FindParameter(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  return CopyText(p->Name(), out, capacity);
}

AAX_Result AAX_CEffectParameters::GetParameterNumberOfSteps(const char* id, int32_t* steps) const {
  if (!steps) return AAX_ERROR_NULL_ARGUMENT;
  const AAX_CParameter* p = FindParameter(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  *steps = p->NumberOfSteps();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIsAutomatable(const char* id, bool* automatable) const {
  if (!automatable) return AAX_ERROR_NULL_ARGUMENT;
  const AAX_CParameter* p = FindParameter(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  *automatable = p->IsAutomatable();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(const char* id, double* value) const {
  if (!value) return AAX_ERROR_NULL_ARGUMENT;
  const AAX_CParameter* p = FindParameter(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  *value = p->GetNormalizedValue();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterDefaultNormalizedValue(const char* id, double* value) const {
  if (!value) return AAX_ERROR_NULL_ARGUMENT;
  const AAX_CParameter* p = FindParameter(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  *value = p->DefaultNormalized();
  return AAX_SUCCESS;
}

// The identifier is checked before the value, so an unknown id with a NaN value reports
// INVALID_PARAMETER_ID. NaN and infinities never reach the virtual update.
AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(const char* id, double value) {
  if (!FindParameter(id)) return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!std::isfinite(value)) return AAX_ERROR_INVALID_ARGUMENT;
  return UpdateParameterNormalizedValue(id, value);
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(const char* id, double value) {
  AAX_CParameter* p = FindParameter(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  // The parameter decides whether the value is acceptable; a false return becomes
  // AAX_ERROR_INVALID_ARGUMENT.
  return p->SetNormalizedValue(value) ? AAX_SUCCESS : AAX_ERROR_INVALID_ARGUMENT;
}

// The buffer is checked before the identifier, so an unknown id with a null buffer reports
// AAX_ERROR_NULL_ARGUMENT. Success is returned whatever ToText writes.
AAX_Result AAX_CEffectParameters::GetParameterValueString(const char* id, double normalized, int32_t maxChars,
                                                          char* out, int32_t capacity) const {
  if (!out || capacity <= 0) return AAX_ERROR_NULL_ARGUMENT;
  const AAX_CParameter* p = FindParameter(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  p->ToText(normalized, maxChars, out, capacity);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterValueFromString(const char* id, double* normalized,
                                                              const char* text) const {
  if (!normalized || !text) return AAX_ERROR_NULL_ARGUMENT;
  const AAX_CParameter* p = FindParameter(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  // A text the parameter cannot parse gives AAX_ERROR_INVALID_STRING_CONVERSION.
  return p->FromText(text, normalized) ? AAX_SUCCESS : AAX_ERROR_INVALID_STRING_CONVERSION;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const {
  if (!count) return AAX_ERROR_NULL_ARGUMENT;
  *count = 1;
  return AAX_SUCCESS;
}

// Every index is refused, and *chunkId is zeroed when the pointer is given.
AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t, AAX_CTypeID* chunkId) const {
  if (chunkId) *chunkId = 0;
  return AAX_ERROR_INVALID_CHUNK_INDEX;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID, uint32_t* size) const {
  if (size) *size = 0;
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID, AAX_SPlugInChunk*) const { return AAX_ERROR_INVALID_CHUNK_ID; }

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID, const AAX_SPlugInChunk*) { return AAX_ERROR_INVALID_CHUNK_ID; }

// Reports equality for any chunk, a null one included.
AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk*, bool* isEqual) const {
  if (isEqual) *isEqual = true;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::TimerWakeup() { return AAX_SUCCESS; }

AAX_Result AAX_CEffectParameters::GetParameterInfo(const char* id, AAX_SParameterInfo* info) const {
  if (!info) return AAX_ERROR_NULL_ARGUMENT;
  const AAX_CParameter* p = FindParameter(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  *info = p->Info();
  return AAX_SUCCESS;
}

// Non-finite real values are refused after the identifier check; the conversion itself is left to
// the parameter.
AAX_Result AAX_CEffectParameters::GetParameterNormalizedFromReal(const char* id, double real,
                                                                 double* normalized) const {
  if (!normalized) return AAX_ERROR_NULL_ARGUMENT;
  const AAX_CParameter* p = FindParameter(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!std::isfinite(real)) return AAX_ERROR_INVALID_ARGUMENT;
  *normalized = p->ToNormalized(real);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::NotificationReceived(AAX_CTypeID, const void*, uint32_t) { return AAX_SUCCESS; }
