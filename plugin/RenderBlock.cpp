// What every block does before its samples: Blend Link, the smoother times, the designs of all twenty
// filters, and the copy that stands in for the chain while the plug-in is switched off.
#include <cmath>

#include "plugin/TARNIVO.h"

namespace {

constexpr double kFastSmoothing = 0.0001;  // seconds
constexpr double kTrimSmoothing = 0.1;
constexpr double kFilterQ = 0.8;
constexpr double kShelfQ = 0.507;

// The bell's Q follows the unsmoothed gain. A gain that is not a number matches neither case and the
// Q stays as it was.
void BellQFromGain(double gainDb, double& q) {
  if (gainDb > 0.0) {
    q = gainDb / 18.0 + 0.05;
  } else if (gainDb <= 0.0) {
    q = 0.05 - gainDb / 18.0;
  }
}

}  // namespace

void TARNIVO::RenderBlock(double** inputs, double** outputs, int32_t nFrames) {
  ApplyBlendLink();
  const double fs = GetSampleRate();
  for (int32_t k = 0; k < kNumSmoothers; ++k)
    smoothers[k].SetTime(k == kSmoothTrim ? kTrimSmoothing : kFastSmoothing, fs);
  DesignFilters(fs);
  if (powerOn.Load() == 0) {
    RenderSwitchedOff(inputs, outputs, nFrames);
    return;
  }
  RunSampleChain(inputs, outputs, nFrames);
  ReportLatencyIfChanged();
}

// Copies the Low Blend into the other three blends in every block while the link is on. The host is
// not told; the editor hears of it on its own thread, from the idle hook.
void TARNIVO::ApplyBlendLink() {
  if (blendLink.Load() != 1) return;
  static constexpr struct {
    ParamIndex param;
    RelaxedAtomic<double> TARNIVO::*field;
  } kLinked[] = {{kParamMidABlend, &TARNIVO::midABlend},
                 {kParamMidBBlend, &TARNIVO::midBBlend},
                 {kParamHighBlend, &TARNIVO::highBlend}};
  const IParam& source = *GetParam(kParamLowBlend);
  for (const auto& target : kLinked) {
    if (blendLink.Load() != 1) break;
    IParam& p = *GetParam(target.param);
    p.SetValue(ClampParamValue(p, source.Value()));
    (this->*target.field).Store(lowBlend.Load());
    editorRefreshPending.store(true, std::memory_order_release);
  }
}

void TARNIVO::OnEditorIdle() {
  if (editorRefreshPending.exchange(false, std::memory_order_acquire)) PushAllParamsToEditor();
}

// Each row designs the left record from one smoother step and the right from the next.
void TARNIVO::DesignFilters(double fs) {
  for (int32_t c = 0; c < 2; ++c) {
    StateVariableFilter& f = svFilters[8 + c];
    const double z = smoothers[kSmoothHighpass].Process(highpassHz.Load());
    f.SetGain(0.0);
    f.Design(z - 18.0, kFilterQ, kHighpass, fs);
  }
  for (int32_t c = 0; c < 2; ++c) {
    StateVariableFilter& f = svFilters[10 + c];
    const double z = smoothers[kSmoothLowpass].Process(lowpassKhz.Load());
    f.SetGain(0.0);
    f.Design(z * 1000.0, kFilterQ, kLowpass, fs);
  }
  for (int32_t c = 0; c < 2; ++c) {
    const double z = smoothers[kSmoothLowPot].Process(lowPot.Load());
    circuitFilters.Low(c).SetCoefficients(3.0 * fs, z, lowStep.Load());
  }
  for (int32_t c = 0; c < 2; ++c) {
    StateVariableFilter& f = svFilters[c];
    f.SetGain(smoothers[kSmoothLowGain].Process(lowGainDb.Load()));
    f.Design(static_cast<double>(lowFreqHz.Load()), kShelfQ, kLowShelf, fs);
  }
  for (int32_t c = 0; c < 2; ++c) {
    const double z = smoothers[kSmoothMidAPot].Process(midAPot.Load());
    circuitFilters.Mid(2 + c).SetCoefficients(2.0 * fs, z, midAStep.Load());
  }
  BellQFromGain(midAGainDb.Load(), midAQ);
  for (int32_t c = 0; c < 2; ++c) {
    StateVariableFilter& f = svFilters[2 + c];
    f.SetGain(smoothers[kSmoothMidAGain].Process(midAGainDb.Load()));
    f.Design(static_cast<double>(midAFreqHz.Load()), midAQ, kBell, 2.0 * fs);
  }
  for (int32_t c = 0; c < 2; ++c) {
    const double z = smoothers[kSmoothMidBPot].Process(midBPot.Load());
    circuitFilters.Mid(4 + c).SetCoefficients(2.0 * fs, z, midBStep.Load());
  }
  BellQFromGain(midBGainDb.Load(), midBQ);
  for (int32_t c = 0; c < 2; ++c) {
    StateVariableFilter& f = svFilters[4 + c];
    f.SetGain(smoothers[kSmoothMidBGain].Process(midBGainDb.Load()));
    f.Design(static_cast<double>(midBFreqHz.Load()), midBQ, kBell, 2.0 * fs);
  }
  for (int32_t c = 0; c < 2; ++c) {
    const double z = smoothers[kSmoothHighPot].Process(highPot.Load());
    circuitFilters.High(6 + c).SetCoefficients(fs / static_cast<double>(highStep.Load()), z);
  }
  for (int32_t c = 0; c < 2; ++c) {
    StateVariableFilter& f = svFilters[6 + c];
    f.SetGain(smoothers[kSmoothHighGain].Process(highGainDb.Load()));
    f.Design(static_cast<double>(highFreqHz.Load()), kShelfQ, kHighShelf, fs);
  }
}

// No sample state moves while switched off: the input is copied exactly, on the channels the host
// connected.
void TARNIVO::RenderSwitchedOff(double** inputs, double** outputs, int32_t nFrames) {
  const int32_t channels = CountConnectedChannels(kOutput);
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t i = 0; i < nFrames; ++i) outputs[c][i] = inputs[c][i];
  if (GetLatency() != 0) ReportLatency(0);
}
