#include "tests/support/FakeHost.h"

namespace tarnivo::test {
namespace {

// A release that was never earned keeps the count at zero rather than wrapping it.
uint32_t ReleaseOne(std::atomic<uint32_t>& refCount) {
  // On failure compare_exchange_weak reloads count, so the loop ends only once the decrement
  // succeeds or count is seen at 0. Starting from 1, it returns 0; starting from 0, it also
  // returns 0 and stores nothing.
  uint32_t count = refCount.load(std::memory_order_relaxed);
  while (count > 0 && !refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
  }
  return count > 0 ? count - 1 : 0;
}

}  // namespace

FakeHostController::FakeHostController(double sampleRate, AAX_EStemFormat inputStemFormat,
                                       AAX_EStemFormat outputStemFormat)
    : mSampleRate(sampleRate), mInputStemFormat(inputStemFormat), mOutputStemFormat(outputStemFormat) {}

ACFRESULT FakeHostController::QueryInterface(const acfIID& iid, void** ppOut) {
  if (!ppOut) return ACF_E_INVALIDARG;
  // Only these two ids succeed, and each success adds a reference that the caller must release.
  if (iid == IID_IACFUnknown || iid == IID_IAAXControllerV1) {
    *ppOut = static_cast<AAX_IController*>(this);
    AddRef();
    return ACF_OK;
  }
  *ppOut = nullptr;
  return ACF_E_NOINTERFACE;
}

// Returns the new count: fetch_add yields the old value.
uint32_t FakeHostController::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
// Reaching zero does not destroy the object; its lifetime is left to the test.
uint32_t FakeHostController::Release() { return ReleaseOne(mRefCount); }

AAX_Result FakeHostController::GetSampleRate(double* sampleRate) const {
  if (!sampleRate) return AAX_ERROR_NULL_ARGUMENT;
  *sampleRate = mSampleRate;
  return AAX_SUCCESS;
}

AAX_Result FakeHostController::GetInputStemFormat(AAX_EStemFormat* format) const {
  if (!format) return AAX_ERROR_NULL_ARGUMENT;
  *format = mInputStemFormat;
  return AAX_SUCCESS;
}

AAX_Result FakeHostController::GetOutputStemFormat(AAX_EStemFormat* format) const {
  if (!format) return AAX_ERROR_NULL_ARGUMENT;
  *format = mOutputStemFormat;
  return AAX_SUCCESS;
}

AAX_Result FakeHostController::SetSignalLatency(int32_t samples) {
  // A negative value is refused without counting a report. A valid one updates both the latency
  // and the report count.
  if (samples < 0) return AAX_ERROR_INVALID_ARGUMENT;
  mLatency.store(samples, std::memory_order_relaxed);
  mLatencyReports.fetch_add(1, std::memory_order_relaxed);
  return AAX_SUCCESS;
}

AAX_Result FakeHostController::GetSignalLatency(int32_t* samples) const {
  if (!samples) return AAX_ERROR_NULL_ARGUMENT;
  *samples = mLatency.load(std::memory_order_relaxed);
  return AAX_SUCCESS;
}

AAX_Result FakeHostController::PostSetValueRequest(const char* parameterId, double normalized) {
  if (!parameterId) return AAX_ERROR_NULL_ARGUMENT;
  // The lock and push_back sit inside try because push_back can throw bad_alloc, for example under
  // an armed allocation trap.
  try {
    std::lock_guard<std::mutex> lock(mMutex);
    mPosted.push_back({parameterId, normalized});
  } catch (...) {
    return AAX_ERROR_OUT_OF_MEMORY;  // nothing may fly back into the plug-in
  }
  return AAX_SUCCESS;
}

// Returns a copy taken under the lock, so a test can read it while plug-in threads keep posting.
std::vector<PostedValue> FakeHostController::PostedValues() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mPosted;
}

ACFRESULT FakeHostServices::QueryInterface(const acfIID& iid, void** ppOut) {
  if (!ppOut) return ACF_E_INVALIDARG;
  if (iid == IID_IACFUnknown || iid == IID_IAAXHostServicesV1) {
    *ppOut = static_cast<AAX_IHostServices*>(this);
    AddRef();
    return ACF_OK;
  }
  *ppOut = nullptr;
  return ACF_E_NOINTERFACE;
}

uint32_t FakeHostServices::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
uint32_t FakeHostServices::Release() { return ReleaseOne(mRefCount); }

AAX_Result FakeHostServices::HandleAssertFailure(const char* file, int32_t line, const char* expression,
                                                 int32_t flags) {
  try {
    std::lock_guard<std::mutex> lock(mMutex);
    // A null file or expression is stored as an empty string.
    mReports.push_back({file ? file : "", line, expression ? expression : "", flags});
  } catch (...) {
    return AAX_ERROR_OUT_OF_MEMORY;
  }
  return AAX_SUCCESS;
}

// The trace level is ignored; only the text is kept.
AAX_Result FakeHostServices::Trace(int32_t, const char* message) {
  try {
    std::lock_guard<std::mutex> lock(mMutex);
    mTraces.emplace_back(message ? message : "");
  } catch (...) {
    return AAX_ERROR_OUT_OF_MEMORY;
  }
  return AAX_SUCCESS;
}

std::vector<AssertionReport> FakeHostServices::AssertionReports() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mReports;
}

std::vector<std::string> FakeHostServices::TraceMessages() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mTraces;
}

// Clears assertion reports and traces together under one lock; posted values on the controller are
// not affected.
void FakeHostServices::Clear() {
  std::lock_guard<std::mutex> lock(mMutex);
  mReports.clear();
  mTraces.clear();
}

}  // namespace tarnivo::test
