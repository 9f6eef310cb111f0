#include "platform/framework/IPlugProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The conversions four samples at a time in GCC vector types, which -O2 keeps as vectors where its
// own vectoriser would not; each lane converts exactly as the scalar cast does.
using Floats4 = float __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));

void WidenSamples(const float* src, double* dst, size_t n) {
  size_t i = 0;
  for (; n - i >= 4; i += 4) {
    Floats4 f;
    std::memcpy(&f, src + i, sizeof f);
    const Doubles4 d = __builtin_convertvector(f, Doubles4);
    std::memcpy(dst + i, &d, sizeof d);
  }
  for (; i < n; ++i) dst[i] = static_cast<double>(src[i]);
}

void NarrowSamples(const double* src, float* dst, size_t n) {
  size_t i = 0;
  for (; n - i >= 4; i += 4) {
    Doubles4 d;
    std::memcpy(&d, src + i, sizeof d);
    const Floats4 f = __builtin_convertvector(d, Floats4);
    std::memcpy(dst + i, &f, sizeof f);
  }
  for (; i < n; ++i) dst[i] = static_cast<float>(src[i]);
}

}  // namespace

IPlugProcessor::IPlugProcessor(const PluginConfig& config)
    : mLatency(std::max(config.initialLatency, 0)), mConnectedInputs(0), mConnectedOutputs(0) {
  const ChannelIoList list = ParseChannelIoText(config.channelIoText);
  for (const ChannelIoConfig& c : list.configs) {
    mMaxInputs = std::max(mMaxInputs, c.TotalChannels(kInput));
    mMaxOutputs = std::max(mMaxOutputs, c.TotalChannels(kOutput));
  }
  mConnectedInputs.store(mMaxInputs, std::memory_order_relaxed);
  mConnectedOutputs.store(mMaxOutputs, std::memory_order_relaxed);
  mNumInputBuffers = std::max(mMaxInputs, kMinChannels);
  mNumOutputBuffers = std::max(mMaxOutputs, kMinChannels);
  mInputPtrs.resize(static_cast<size_t>(mNumInputBuffers));
  mOutputPtrs.resize(static_cast<size_t>(mNumOutputBuffers));
  AllocateBuffers(kInitialBlockSize);
  mDryLength = mLatency.load(std::memory_order_relaxed);
  mDryLine.assign(static_cast<size_t>(mDryLength) * static_cast<size_t>(mNumInputBuffers), 0.0);
}

IPlugProcessor::~IPlugProcessor() = default;

void IPlugProcessor::AllocateBuffers(int32_t blockSize) {
  const size_t frames = static_cast<size_t>(blockSize);
  // Both grow before either is swapped in, so a failure leaves the old buffers in use.
  std::vector<double> in(frames * static_cast<size_t>(mNumInputBuffers));
  std::vector<double> out(frames * static_cast<size_t>(mNumOutputBuffers));
  mInputData.swap(in);
  mOutputData.swap(out);
  for (int32_t c = 0; c < mNumInputBuffers; ++c)
    mInputPtrs[static_cast<size_t>(c)] = mInputData.data() + static_cast<size_t>(c) * frames;
  for (int32_t c = 0; c < mNumOutputBuffers; ++c)
    mOutputPtrs[static_cast<size_t>(c)] = mOutputData.data() + static_cast<size_t>(c) * frames;
  mBlockSize = blockSize;
}

int32_t IPlugProcessor::CountConnectedChannels(ERoute direction) const {
  return (direction == kInput ? mConnectedInputs : mConnectedOutputs).load(std::memory_order_relaxed);
}

void IPlugProcessor::ReportLatency(int32_t samples) {
  if (samples < 0) return;
  mLatency.store(samples, std::memory_order_relaxed);
  ResizeDryPath(samples);
  TellHostLatency(samples);
}

void IPlugProcessor::ResizeDryPath(int32_t samples) {
  if (samples == mDryLength && !mDryLineLost) return;
  mDryLength = samples;
  mDryPos = 0;
  try {
    // Keeps the storage it has when that is enough: only a longer line allocates.
    mDryLine.assign(static_cast<size_t>(samples) * static_cast<size_t>(mNumInputBuffers), 0.0);
    mDryLineLost = false;
  } catch (const std::bad_alloc&) {
    // Silence rather than a dry signal that is not where the host expects it.
    mDryLine.clear();
    mDryLineLost = true;
  }
}

void IPlugProcessor::RunDryPath(double* const* outputs, size_t nFrames) {
  const size_t length = static_cast<size_t>(mDryLength);
  const size_t start = static_cast<size_t>(mDryPos);
  const size_t end = length > 0 ? (start + nFrames) % length : 0;
  for (int32_t c = 0; c < mNumInputBuffers; ++c) {
    const double* in = mInputPtrs[static_cast<size_t>(c)];
    double* out = outputs ? outputs[c] : nullptr;
    if (mDryLineLost) {
      if (out) std::fill(out, out + nFrames, 0.0);
      continue;
    }
    if (length == 0) {
      if (out) std::copy(in, in + nFrames, out);
      continue;
    }
    double* line = mDryLine.data() + static_cast<size_t>(c) * length;
    if (nFrames > length && out != in) {
      // Longer than the line: the whole line comes out first, then the block's head, and the
      // block's last `length` samples are what the line holds afterwards, oldest at `end`.
      if (out) {
        std::copy(line + start, line + length, out);
        std::copy(line, line + start, out + (length - start));
        std::copy(in, in + (nFrames - length), out + length);
      }
      const double* tail = in + (nFrames - length);
      std::copy(tail, tail + (length - end), line + end);
      std::copy(tail + (length - end), in + nFrames, line);
      continue;
    }
    // Up to the end of the line, then on from its start: two runs for a block that fits the line.
    // Each run is read out before the input replaces it, so out == in leaves the line as it was,
    // as a pass sample by sample would.
    size_t pos = start;
    for (size_t done = 0; done < nFrames;) {
      const size_t run = std::min(nFrames - done, length - pos);
      if (out) std::copy(line + pos, line + pos + run, out + done);
      std::copy(in + done, in + done + run, line + pos);
      done += run;
      pos = pos + run == length ? 0 : pos + run;
    }
  }
  if (length > 0 && !mDryLineLost) mDryPos = static_cast<int32_t>(end);
}

void IPlugProcessor::PrepareForHost(double sampleRate, int32_t connectedInputs, int32_t connectedOutputs) {
  if (std::isfinite(sampleRate) && sampleRate > 0.0) mSampleRate.store(sampleRate, std::memory_order_relaxed);
  mConnectedInputs.store(std::clamp(connectedInputs, 0, mMaxInputs), std::memory_order_relaxed);
  mConnectedOutputs.store(std::clamp(connectedOutputs, 0, mMaxOutputs), std::memory_order_relaxed);
  ResetDsp();
}

void IPlugProcessor::ProcessHostBlock(const float* const* inputs, int32_t numInputs, float* const* outputs,
                                      int32_t numOutputs, int32_t nFrames) {
  if (nFrames < 0 || nFrames > kMaxBlockSize || numOutputs < 0 || (numOutputs > 0 && !outputs)) return;
  const size_t n = static_cast<size_t>(nFrames);
  auto silence = [&] {
    for (int32_t c = 0; c < numOutputs; ++c)
      if (outputs[c]) std::fill(outputs[c], outputs[c] + n, 0.0f);
  };
  bool usable = numInputs >= 0 && (numInputs == 0 || inputs);
  for (int32_t c = 0; usable && c < numInputs; ++c) usable = inputs[c] != nullptr;
  for (int32_t c = 0; usable && c < numOutputs; ++c) usable = outputs[c] != nullptr;
  if (!usable) {
    silence();
    return;
  }

  if (nFrames > mBlockSize) {
    try {
      AllocateBuffers(nFrames);
    } catch (const std::bad_alloc&) {
      // Nothing may escape into the host's render call.
      silence();
      return;
    }
    ResetDsp();
  }

  const int32_t fromHost = std::min(numInputs, mNumInputBuffers);
  for (int32_t c = 0; c < mNumInputBuffers; ++c) {
    double* dst = mInputPtrs[static_cast<size_t>(c)];
    if (c < fromHost) {
      WidenSamples(inputs[c], dst, n);
    } else {
      std::fill(dst, dst + n, 0.0);
    }
  }

  if (HostBypassed()) {
    RunDryPath(mOutputPtrs.data(), n);
  } else {
    RunPluginProcess(mInputPtrs.data(), mOutputPtrs.data(), nFrames);
    // After the hook, so that a latency it reports in this block already delays this block's input.
    RunDryPath(nullptr, n);
  }

  for (int32_t c = 0; c < numOutputs; ++c) {
    float* dst = outputs[c];
    if (c < mNumOutputBuffers) {
      NarrowSamples(mOutputPtrs[static_cast<size_t>(c)], dst, n);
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
  for (int32_t c = 0; c < mNumOutputBuffers; ++c) {
    double* out = outputs[c];
    if (c < mNumInputBuffers)
      std::copy(inputs[c], inputs[c] + n, out);
    else
      std::fill(out, out + n, 0.0);
  }
}

void IPlugProcessor::ResetDsp() {}

void IPlugProcessor::TellHostLatency(int32_t) {}
