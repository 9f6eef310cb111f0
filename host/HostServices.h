// The host's module-wide services, and the unknown the host hands to a module's entry points. It
// records every assertion report and trace message the module sends.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/aax/AAX_Host.h"

namespace tarnivo::host {

struct AssertionReport {
  std::string file;
  int32_t line;
  std::string expression;
  int32_t flags;
};

struct TraceMessage {
  int32_t priority;
  std::string message;
};

// Owned by the host, not by its reference count: it must outlive every module that holds it.
class HostServices final : public AAX_IHostServices {
 public:
  HostServices() = default;
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;
  virtual ~HostServices() = default;

  ACFRESULT QueryInterface(const acfIID& iid, void** ppOut) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // [any thread]
  AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* expression, int32_t flags) override;
  AAX_Result Trace(int32_t priority, const char* message) override;

  std::vector<AssertionReport> AssertionReports() const;
  std::vector<TraceMessage> TraceMessages() const;
  void Clear();
  // References the modules hold; 0 once every module has shut down.
  uint32_t RefCount() const { return mRefCount.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> mRefCount{0};
  mutable std::mutex mMutex;
  std::vector<AssertionReport> mReports;
  std::vector<TraceMessage> mTraces;
};

}  // namespace tarnivo::host
