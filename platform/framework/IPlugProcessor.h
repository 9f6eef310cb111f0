// The processing side of a plug-in: sample rate, latency, the channel buffers the host's blocks are
// converted into, and the process and reset hooks.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/framework/ChannelIo.h"
#include "platform/framework/IPlugConfig.h"

class IPlugProcessor {
 public:
  static constexpr int32_t kInitialBlockSize = 512;
  static constexpr double kDefaultSampleRate = 44100.0;

  // Channel buffers for the widest configuration of the channel text, kInitialBlockSize frames each.
  // Throws std::bad_alloc.
  explicit IPlugProcessor(const PluginConfig& config);
  virtual ~IPlugProcessor();
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  double GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  // The latency last reported.
  int32_t GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  int32_t GetBlockSize() const { return mBlockSize; }
  int32_t MaxChannels(ERoute direction) const { return direction == kInput ? mMaxInputs : mMaxOutputs; }
  // The channels the host connected in the configuration the instance was inserted with.
  int32_t CountConnectedChannels(ERoute direction) const;

  // [processing thread] Tells the host the processing latency; afterwards GetLatency() == samples.
  void ReportLatency(int32_t samples);

  // [main thread] Before any block: stores the host's sample rate and connections, then ResetDsp.
  void PrepareForHost(double sampleRate, int32_t connectedInputs, int32_t connectedOutputs);

  // [processing thread] One host block of 32-bit channels: converted to doubles (inputs the host did
  // not connect are silent), processed, converted back; outputs beyond the plug-in's are cleared. A
  // block longer than any before first grows the buffers and resets.
  void ProcessHostBlock(const float* const* inputs, int32_t numInputs, float* const* outputs, int32_t numOutputs,
                        int32_t nFrames);
  // [processing thread] The process hook on the framework's double buffers.
  void RunPluginProcess(double** inputs, double** outputs, int32_t nFrames);

 protected:
  // [processing thread] Hooks for the plug-in. The framework's process copies each input to the
  // output of the same number and clears further outputs; its reset does nothing.
  virtual void RenderBlock(double** inputs, double** outputs, int32_t nFrames);
  virtual void ResetDsp();
  // [processing thread] The binding's way of telling its host; nothing here.
  virtual void TellHostLatency(int32_t samples);

 private:
  void AllocateBuffers(int32_t blockSize);

  std::atomic<double> mSampleRate{kDefaultSampleRate};
  std::atomic<int32_t> mLatency;
  std::atomic<int32_t> mConnectedInputs;
  std::atomic<int32_t> mConnectedOutputs;
  int32_t mMaxInputs = 0;
  int32_t mMaxOutputs = 0;
  int32_t mBlockSize = 0;
  std::vector<double> mInputData;
  std::vector<double> mOutputData;
  std::vector<double*> mInputPtrs;
  std::vector<double*> mOutputPtrs;
};
