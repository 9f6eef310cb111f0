// The processing side of a plug-in: sample rate, latency, the channel buffers the host's blocks are
// converted into, the dry path played while the host bypasses the plug-in, and the process and reset
// hooks.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/framework/ChannelIo.h"
#include "platform/framework/IPlugConfig.h"

class IPlugProcessor {
 public:
  static constexpr int32_t kInitialBlockSize = 512;
  // A host block longer than this is taken for a damaged count and refused.
  static constexpr int32_t kMaxBlockSize = 1 << 20;
  // The process hook always gets at least this many input and output channels.
  static constexpr int32_t kMinChannels = 2;
  static constexpr double kDefaultSampleRate = 44100.0;

  // Channel buffers for the widest configuration of the channel text (at least kMinChannels),
  // kInitialBlockSize frames each. Throws std::bad_alloc.
  explicit IPlugProcessor(const PluginConfig& config);
  virtual ~IPlugProcessor();
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  double GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  // The latency last reported.
  int32_t GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  // The largest block so far, at least kInitialBlockSize: the frames every channel buffer holds.
  int32_t GetBlockSize() const { return mBlockSize; }
  int32_t MaxChannels(ERoute direction) const { return direction == kInput ? mMaxInputs : mMaxOutputs; }
  // The channels the host connected in the configuration the instance was inserted with.
  int32_t CountConnectedChannels(ERoute direction) const;

  // [processing thread] Tells the host the processing latency; afterwards GetLatency() == samples and
  // the dry path is delayed by that many samples, starting from silence. Only a change of the value
  // resizes the dry path, which may allocate. A negative latency is ignored.
  void ReportLatency(int32_t samples);

  // [any thread] The host's own bypass: while engaged, blocks play the dry path instead of the
  // process hook.
  void SetHostBypass(bool engaged) { mHostBypass.store(engaged, std::memory_order_relaxed); }
  bool HostBypassed() const { return mHostBypass.load(std::memory_order_relaxed); }

  // [main thread] Before any block: stores the host's sample rate (a rate that is not a positive
  // number keeps the one stored) and connections, then ResetDsp.
  void PrepareForHost(double sampleRate, int32_t connectedInputs, int32_t connectedOutputs);

  // [processing thread] One host block of 32-bit channels: converted to doubles (inputs the host did
  // not connect are silent), processed, converted back; outputs beyond the plug-in's are cleared. A
  // block longer than any before first grows the buffers, then resets. The dry path hears every
  // block, so that engaging the host's bypass plays on without a gap.
  // A block is refused, and the process hook not called, when nFrames is negative or above
  // kMaxBlockSize, a channel count is negative, or a pointer the counts promise is null. A refused
  // block with a frame count in range silences the output channels it has pointers for; with a frame
  // count out of range it writes nothing. A block that cannot grow the buffers is silenced too.
  void ProcessHostBlock(const float* const* inputs, int32_t numInputs, float* const* outputs, int32_t numOutputs,
                        int32_t nFrames);
  // [processing thread] The process hook on the framework's double buffers.
  void RunPluginProcess(double** inputs, double** outputs, int32_t nFrames);

 protected:
  // [processing thread] Hooks for the plug-in. inputs and outputs hold at least kMinChannels
  // buffers of nFrames samples each; nFrames may be 0. The framework's process copies each input
  // to the output of the same number; its reset does nothing.
  virtual void RenderBlock(double** inputs, double** outputs, int32_t nFrames);
  virtual void ResetDsp();
  // [processing thread] The binding's way of telling its host; nothing here.
  virtual void TellHostLatency(int32_t samples);

 private:
  void AllocateBuffers(int32_t blockSize);
  void ResizeDryPath(int32_t samples);
  // Delays the first nFrames of every input buffer through the dry path into outputs, or only
  // feeds the path when outputs is null.
  void RunDryPath(double* const* outputs, size_t nFrames);

  std::atomic<double> mSampleRate{kDefaultSampleRate};
  std::atomic<int32_t> mLatency;
  std::atomic<int32_t> mConnectedInputs;
  std::atomic<int32_t> mConnectedOutputs;
  std::atomic<bool> mHostBypass{false};
  int32_t mMaxInputs = 0;
  int32_t mMaxOutputs = 0;
  int32_t mNumInputBuffers = 0;
  int32_t mNumOutputBuffers = 0;
  int32_t mBlockSize = 0;
  std::vector<double> mInputData;
  std::vector<double> mOutputData;
  std::vector<double*> mInputPtrs;
  std::vector<double*> mOutputPtrs;

  // The dry path: per input buffer a ring of mDryLength samples, written at mDryPos. Processing
  // thread only.
  std::vector<double> mDryLine;
  int32_t mDryLength = 0;
  int32_t mDryPos = 0;
  bool mDryLineLost = false;  // the last resize found no memory: the dry path plays silence
};
