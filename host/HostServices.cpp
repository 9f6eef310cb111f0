/*
 * Records what a module reports to the host. Assertion failures and trace messages go into two
 * vectors guarded by one mutex, and callers get copies of them. A null text is stored as an empty
 * string. A failed allocation becomes AAX_ERROR_OUT_OF_MEMORY instead of an exception. The
 * reference count works as the controller's does: it counts, stays at zero rather than going
 * below, and never destroys the object.
 */
#include "host/HostServices.h"

namespace tarnivo::host {

ACFRESULT HostServices::QueryInterface(const acfIID& iid, void** ppOut) {
  if (!ppOut) return ACF_E_INVALIDARG;
  if (iid == IID_IACFUnknown || iid == IID_IAAXHostServicesV1) {
    *ppOut = static_cast<AAX_IHostServices*>(this);
    AddRef();
    return ACF_OK;
  }
  *ppOut = nullptr;
  return ACF_E_NOINTERFACE;
}

uint32_t HostServices::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t HostServices::Release() {
  // A release the module never earned would wrap the count; keep it at zero instead.
  uint32_t count = mRefCount.load(std::memory_order_relaxed);
  while (count > 0 && !mRefCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {}
  return count > 0 ? count - 1 : 0;
}

AAX_Result HostServices::HandleAssertFailure(const char* file, int32_t line, const char* expression, int32_t flags) {
  try {
    std::lock_guard<std::mutex> lock(mMutex);
    mReports.push_back({file ? file : "", line, expression ? expression : "", flags});
  } catch (...) {
    return AAX_ERROR_OUT_OF_MEMORY;  // nothing may fly back into the module
  }
  return AAX_SUCCESS;
}

AAX_Result HostServices::Trace(int32_t priority, const char* message) {
  try {
    std::lock_guard<std::mutex> lock(mMutex);
    mTraces.push_back({priority, message ? message : ""});
  } catch (...) {
    return AAX_ERROR_OUT_OF_MEMORY;
  }
  return AAX_SUCCESS;
}

std::vector<AssertionReport> HostServices::AssertionReports() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mReports;
}

std::vector<TraceMessage> HostServices::TraceMessages() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mTraces;
}

// Both lists are cleared under one lock, so a reader never sees one list cleared and the other
// not.
void HostServices::Clear() {
  std::lock_guard<std::mutex> lock(mMutex);
  mReports.clear();
  mTraces.clear();
}

}  // namespace tarnivo::host
