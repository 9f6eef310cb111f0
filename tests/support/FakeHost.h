// What a host hands a plug-in, for tests that drive the framework and the plug-in without the host
// library: the per-instance controller, which records latency reports and edits the plug-in posts,
// and the module-wide services, which record assertion reports and traces.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/aax/AAX_Host.h"

namespace tarnivo::test {

struct PostedValue {
  std::string parameterId;
  double normalized;
};

// Must outlive the plug-in it is handed to, which releases it.
class FakeHostController final : public AAX_IController {
 public:
  FakeHostController(double sampleRate, AAX_EStemFormat inputStemFormat, AAX_EStemFormat outputStemFormat);
  FakeHostController(const FakeHostController&) = delete;
  FakeHostController& operator=(const FakeHostController&) = delete;
  virtual ~FakeHostController() = default;

  ACFRESULT QueryInterface(const acfIID& iid, void** ppOut) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  AAX_Result GetSampleRate(double* sampleRate) const override;
  AAX_Result GetInputStemFormat(AAX_EStemFormat* format) const override;
  AAX_Result GetOutputStemFormat(AAX_EStemFormat* format) const override;
  // [any thread] The plug-in reports latency from the processing thread.
  AAX_Result SetSignalLatency(int32_t samples) override;
  AAX_Result GetSignalLatency(int32_t* samples) const override;
  // [any thread]
  AAX_Result PostSetValueRequest(const char* parameterId, double normalized) override;

  int32_t Latency() const { return mLatency.load(std::memory_order_relaxed); }
  // How often the plug-in has reported a latency.
  int32_t LatencyReports() const { return mLatencyReports.load(std::memory_order_relaxed); }
  std::vector<PostedValue> PostedValues() const;
  uint32_t RefCount() const { return mRefCount.load(std::memory_order_relaxed); }

 private:
  const double mSampleRate;
  const AAX_EStemFormat mInputStemFormat;
  const AAX_EStemFormat mOutputStemFormat;
  std::atomic<uint32_t> mRefCount{0};
  std::atomic<int32_t> mLatency{0};
  std::atomic<int32_t> mLatencyReports{0};
  mutable std::mutex mMutex;
  std::vector<PostedValue> mPosted;
};

struct AssertionReport {
  std::string file;
  int32_t line;
  std::string expression;
  int32_t flags;
};

// Must outlive every use through AAX_SetHostServices.
class FakeHostServices final : public AAX_IHostServices {
 public:
  FakeHostServices() = default;
  FakeHostServices(const FakeHostServices&) = delete;
  FakeHostServices& operator=(const FakeHostServices&) = delete;
  virtual ~FakeHostServices() = default;

  ACFRESULT QueryInterface(const acfIID& iid, void** ppOut) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  // [any thread]
  AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* expression, int32_t flags) override;
  AAX_Result Trace(int32_t priority, const char* message) override;

  std::vector<AssertionReport> AssertionReports() const;
  std::vector<std::string> TraceMessages() const;
  void Clear();

 private:
  std::atomic<uint32_t> mRefCount{0};
  mutable std::mutex mMutex;
  std::vector<AssertionReport> mReports;
  std::vector<std::string> mTraces;
};

}  // namespace tarnivo::test
