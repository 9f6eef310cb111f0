/*
 * Implements the controller each instance is initialised with. The sample rate and stem formats
 * are fixed at construction and returned through getters that check for null. The latency and the
 * count of latency reports are relaxed atomics, so any thread may set them. Posted values sit in a
 * vector under mMutex, one entry for each parameter ID. The edit listener is called outside the
 * lock, and only when one is set. The reference count only counts: Release never destroys the
 * object.
 */
#include "host/HostController.h"

#include <algorithm>

namespace tarnivo::host {

HostController::HostController(double sampleRate, AAX_EStemFormat inputStemFormat, AAX_EStemFormat outputStemFormat)
    : mSampleRate(sampleRate), mInputStemFormat(inputStemFormat), mOutputStemFormat(outputStemFormat) {}

// Both the base unknown and the controller interface get the same pointer, with a reference added
// that the caller must release; any other ID sets *ppOut to null.
ACFRESULT HostController::QueryInterface(const acfIID& iid, void** ppOut) {
  if (!ppOut) return ACF_E_INVALIDARG;
  if (iid == IID_IACFUnknown || iid == IID_IAAXControllerV1) {
    *ppOut = static_cast<AAX_IController*>(this);
    AddRef();
    return ACF_OK;
  }
  *ppOut = nullptr;
  return ACF_E_NOINTERFACE;
}

uint32_t HostController::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t HostController::Release() {
  uint32_t count = mRefCount.load(std::memory_order_relaxed);
  // Decrements only while the count is above zero, and retries when another thread changed it,
  // because compare_exchange_weak reloads count when it fails. A release at zero leaves the count
  // at zero and returns 0.
  while (count > 0 && !mRefCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {}
  return count > 0 ? count - 1 : 0;
}

AAX_Result HostController::GetSampleRate(double* sampleRate) const {
  if (!sampleRate) return AAX_ERROR_NULL_ARGUMENT;
  *sampleRate = mSampleRate;
  return AAX_SUCCESS;
}

AAX_Result HostController::GetInputStemFormat(AAX_EStemFormat* format) const {
  if (!format) return AAX_ERROR_NULL_ARGUMENT;
  *format = mInputStemFormat;
  return AAX_SUCCESS;
}

AAX_Result HostController::GetOutputStemFormat(AAX_EStemFormat* format) const {
  if (!format) return AAX_ERROR_NULL_ARGUMENT;
  *format = mOutputStemFormat;
  return AAX_SUCCESS;
}

AAX_Result HostController::SetSignalLatency(int32_t samples) {
  if (samples < 0) return AAX_ERROR_INVALID_ARGUMENT;
  mLatency.store(samples, std::memory_order_relaxed);
  // Each report overwrites the last one, so reporting 64 twice leaves Latency() at 64 and
  // LatencyReports() at 2.
  mLatencyReports.fetch_add(1, std::memory_order_relaxed);
  return AAX_SUCCESS;
}

AAX_Result HostController::GetSignalLatency(int32_t* samples) const {
  if (!samples) return AAX_ERROR_NULL_ARGUMENT;
  *samples = mLatency.load(std::memory_order_relaxed);
  return AAX_SUCCESS;
}

AAX_Result HostController::PostSetValueRequest(const char* parameterId, double normalized) {
  if (!parameterId) return AAX_ERROR_NULL_ARGUMENT;
  try {
    std::lock_guard<std::mutex> lock(mMutex);
    // Matches by ID text. Posting A=0.2, then B=0.5, then A=0.7 leaves [A=0.7, B=0.5], with A in
    // its first place.
    auto same = std::find_if(mPosted.begin(), mPosted.end(),
                             [parameterId](const PostedValue& v) { return v.parameterId == parameterId; });
    if (same != mPosted.end())
      same->normalized = normalized;
    else
      mPosted.push_back({parameterId, normalized});
  } catch (...) {
    // A failed allocation becomes an error code, so no exception reaches the plug-in, and the
    // listener is not called.
    return AAX_ERROR_OUT_OF_MEMORY;
  }
  // Called after the lock is released, so a listener that calls PostedValues cannot deadlock on
  // mMutex.
  if (mEditListener) mEditListener(EditKind::kValue, parameterId, normalized);
  return AAX_SUCCESS;
}

void HostController::BeginEdit(const char* parameterId) {
  if (mEditListener && parameterId) mEditListener(EditKind::kBegin, parameterId, 0.0);
}

void HostController::EndEdit(const char* parameterId) {
  if (mEditListener && parameterId) mEditListener(EditKind::kEnd, parameterId, 0.0);
}

std::vector<PostedValue> HostController::PostedValues() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mPosted;
}

}  // namespace tarnivo::host
