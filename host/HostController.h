// The host's per-instance controller: the configuration an instance was inserted with, and what the
// instance tells the host back (latency, edits that start in its editor).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/aax/AAX_Host.h"

namespace tarnivo::host {

struct PostedValue {
  std::string parameterId;
  double normalized;
};

// What a user does in the plug-in's editor, as the host hears it.
enum class EditKind { kBegin, kValue, kEnd };
using EditListener = std::function<void(EditKind kind, const std::string& parameterId, double normalized)>;

// Owned by its instance, which releases the plug-in before it destroys the controller.
class HostController final : public AAX_IController {
 public:
  HostController(double sampleRate, AAX_EStemFormat inputStemFormat, AAX_EStemFormat outputStemFormat);
  HostController(const HostController&) = delete;
  HostController& operator=(const HostController&) = delete;
  virtual ~HostController() = default;

  ACFRESULT QueryInterface(const acfIID& iid, void** ppOut) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  AAX_Result GetSampleRate(double* sampleRate) const override;
  AAX_Result GetInputStemFormat(AAX_EStemFormat* format) const override;
  AAX_Result GetOutputStemFormat(AAX_EStemFormat* format) const override;
  // [any thread] the plug-in reports latency from its processing thread.
  AAX_Result SetSignalLatency(int32_t samples) override;
  AAX_Result GetSignalLatency(int32_t* samples) const override;
  // [any thread]
  AAX_Result PostSetValueRequest(const char* parameterId, double normalized) override;

  double SampleRate() const { return mSampleRate; }
  AAX_EStemFormat InputStemFormat() const { return mInputStemFormat; }
  AAX_EStemFormat OutputStemFormat() const { return mOutputStemFormat; }
  int32_t Latency() const { return mLatency.load(std::memory_order_relaxed); }
  // How often the plug-in has reported a latency.
  int32_t LatencyReports() const { return mLatencyReports.load(std::memory_order_relaxed); }
  // The last value posted for each parameter, in the order the parameters were first posted: a
  // long session keeps one entry a parameter, not one an edit.
  std::vector<PostedValue> PostedValues() const;

  // [editor thread] The edits of the editor: their begin and end, which come through the view
  // container, and the values in between, which come through PostSetValueRequest.
  void SetEditListener(EditListener listener) { mEditListener = std::move(listener); }
  void BeginEdit(const char* parameterId);
  void EndEdit(const char* parameterId);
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
  EditListener mEditListener;  // set before the editor opens, cleared after it closes
};

}  // namespace tarnivo::host
