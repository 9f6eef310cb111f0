#include "platform/framework/IPlugProcessor.h"

#include <algorithm>
#include <new>

IPlugProcessor::IPlugProcessor(const PluginConfig& config)
    : mLatency(config.initialLatency), mConnectedInputs(0), mConnectedOutputs(0) {
  const ChannelIoList list = ParseChannelIoText(config.channelIoText);
  for (const ChannelIoConfig& c : list.configs) {
    mMaxInputs = std::max(mMaxInputs, c.TotalChannels(kInput));
    mMaxOutputs = std::max(mMaxOutputs, c.TotalChannels(kOutput));
  }
  mConnectedInputs.store(mMaxInputs, std::memory_order_relaxed);
  mConnectedOutputs.store(mMaxOutputs, std::memory_order_relaxed);
  mInputPtrs.resize(static_cast<size_t>(mMaxInputs));
  mOutputPtrs.resize(static_cast<size_t>(mMaxOutputs));
  AllocateBuffers(kInitialBlockSize);
}

IPlugProcessor::~IPlugProcessor() = default;

void IPlugProcessor::AllocateBuffers(int32_t blockSize) {
  const size_t frames = static_cast<size_t>(blockSize);
  // Both grow before either is swapped in, so a failure leaves the old buffers in use.
  std::vector<double> in(frames * static_cast<size_t>(mMaxInputs));
  std::vector<double> out(frames * static_cast<size_t>(mMaxOutputs));
  mInputData.swap(in);
  mOutputData.swap(out);
  for (int32_t c = 0; c < mMaxInputs; ++c) mInputPtrs[static_cast<size_t>(c)] = mInputData.data() + c * frames;
  for (int32_t c = 0; c < mMaxOutputs; ++c) mOutputPtrs[static_cast<size_t>(c)] = mOutputData.data() + c * frames;
  mBlockSize = blockSize;
}

int32_t IPlugProcessor::CountConnectedChannels(ERoute direction) const {
  return (direction == kInput ? mConnectedInputs : mConnectedOutputs).load(std::memory_order_relaxed);
}

void IPlugProcessor::ReportLatency(int32_t samples) {
  mLatency.store(samples, std::memory_order_relaxed);
  TellHostLatency(samples);
}

void IPlugProcessor::PrepareForHost(double sampleRate, int32_t connectedInputs, int32_t connectedOutputs) {
  mSampleRate.store(sampleRate, std::memory_order_relaxed);
  mConnectedInputs.store(std::clamp(connectedInputs, 0, mMaxInputs), std::memory_order_relaxed);
  mConnectedOutputs.store(std::clamp(connectedOutputs, 0, mMaxOutputs), std::memory_order_relaxed);
  ResetDsp();
}

void IPlugProcessor::ProcessHostBlock(const float* const* inputs, int32_t numInputs, float* const* outputs,
                                      int32_t numOutputs, int32_t nFrames) {
  if (nFrames < 0) return;
  if (nFrames > mBlockSize) {
    try {
      AllocateBuffers(nFrames);
    } catch (const std::bad_alloc&) {
      // Nothing may escape into the host's render call: this block stays silent.
      for (int32_t c = 0; c < numOutputs; ++c)
        if (outputs && outputs[c]) std::fill(outputs[c], outputs[c] + nFrames, 0.0f);
      return;
    }
    ResetDsp();
  }
  const size_t n = static_cast<size_t>(nFrames);
  for (int32_t c = 0; c < mMaxInputs; ++c) {
    double* dst = mInputPtrs[static_cast<size_t>(c)];
    const float* src = (inputs && c < numInputs) ? inputs[c] : nullptr;
    if (src)
      for (size_t i = 0; i < n; ++i) dst[i] = static_cast<double>(src[i]);
    else
      std::fill(dst, dst + n, 0.0);
  }
  RunPluginProcess(mInputPtrs.data(), mOutputPtrs.data(), nFrames);
  for (int32_t c = 0; c < numOutputs; ++c) {
    float* dst = outputs ? outputs[c] : nullptr;
    if (!dst) continue;
    if (c < mMaxOutputs) {
      const double* src = mOutputPtrs[static_cast<size_t>(c)];
      for (size_t i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]);
    } else {
      std::fill(dst, dst + n, 0.0f);
    }
  }
}

void IPlugProcessor::RunPluginProcess(double** inputs, double** outputs, int32_t nFrames) {
  RenderBlock(inputs, outputs, nFrames);
}

void IPlugProcessor::RenderBlock(double** inputs, double** outputs, int32_t nFrames) {
  const size_t n = nFrames > 0 ? static_cast<size_t>(nFrames) : 0;
  for (int32_t c = 0; c < mMaxOutputs; ++c) {
    double* out = outputs[c];
    if (c < mMaxInputs)
      std::copy(inputs[c], inputs[c] + n, out);
    else
      std::fill(out, out + n, 0.0);
  }
}

void IPlugProcessor::ResetDsp() {}

void IPlugProcessor::TellHostLatency(int32_t) {}
