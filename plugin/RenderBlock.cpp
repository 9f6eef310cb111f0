// What every block does before its samples: Blend Link, the smoother times, the designs of all twenty
// filters, and the copy that stands in for the chain while the plug-in is switched off.
#include <cmath>

#include "plugin/TARNIVO.h"

namespace {

constexpr double kFastSmoothing = 0.0001;  // seconds
constexpr double kTrimSmoothing = 0.1;
constexpr double kFilterQ = 0.8;
constexpr double kShelfQ = 0.507;

// The mid bands run at twice the sample rate, and their circuit A filters are designed for it.
double MidBandRate(double fs) { return 2.0 * fs; }

// The circuit N filters' rate terms K. Where K is c times the rate a filter runs at, a feature of its
// prototype at F lands near 2F / c: the low band's at two thirds of F, the mid bands' (K their own
// rate) at twice F, the high band's at 2 highStep F, so that its shelf moves up with the step.
double LowRateTerm(double fs) { return 3.0 * fs; }
double MidRateTerm(double fs) { return MidBandRate(fs); }
double HighRateTerm(double fs, int32_t step) { return fs / static_cast<double>(step); }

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

// Each row designs the left record from one smoother step and the right from the next; the target is
// read at each step.
void TARNIVO::DesignFilters(double fs) {
  auto bothChannels = [this](SmootherIndex k, const RelaxedAtomic<double>& target, auto design) {
    for (int32_t c = 0; c < 2; ++c) design(c, smoothers[k].Process(target.Load()));
  };
  bothChannels(kSmoothHighpass, highpassHz, [&](int32_t c, double z) {
    StateVariableFilter& f = Highpass()[c];
    f.SetGain(0.0);
    f.Design(z - 18.0, kFilterQ, kHighpass, fs);  // the control's 20 Hz is a 2 Hz corner
  });
  bothChannels(kSmoothLowpass, lowpassKhz, [&](int32_t c, double z) {
    StateVariableFilter& f = Lowpass()[c];
    f.SetGain(0.0);
    f.Design(z * 1000.0, kFilterQ, kLowpass, fs);
  });
  bothChannels(kSmoothLowPot, lowPot,
               [&](int32_t c, double z) { circuitFilters.low[c].SetCoefficients(LowRateTerm(fs), z, lowStep.Load()); });
  // Circuit A of a band: the smoothed gain, then the design at the band's frequency.
  auto shelfOrBell = [](StereoRecords<StateVariableFilter> records, const RelaxedAtomic<int32_t>& freqHz, double q,
                        SvfMode mode, double rate) {
    return [records, &freqHz, q, mode, rate](int32_t c, double z) {
      StateVariableFilter& f = records[c];
      f.SetGain(z);
      f.Design(static_cast<double>(freqHz.Load()), q, mode, rate);
    };
  };
  bothChannels(kSmoothLowGain, lowGainDb, shelfOrBell(LowShelf(), lowFreqHz, kShelfQ, kLowShelf, fs));
  bothChannels(kSmoothMidAPot, midAPot, [&](int32_t c, double z) {
    circuitFilters.midA[c].SetCoefficients(MidRateTerm(fs), z, midAStep.Load());
  });
  BellQFromGain(midAGainDb.Load(), midAQ);
  bothChannels(kSmoothMidAGain, midAGainDb, shelfOrBell(MidABell(), midAFreqHz, midAQ, kBell, MidBandRate(fs)));
  bothChannels(kSmoothMidBPot, midBPot, [&](int32_t c, double z) {
    circuitFilters.midB[c].SetCoefficients(MidRateTerm(fs), z, midBStep.Load());
  });
  BellQFromGain(midBGainDb.Load(), midBQ);
  bothChannels(kSmoothMidBGain, midBGainDb, shelfOrBell(MidBBell(), midBFreqHz, midBQ, kBell, MidBandRate(fs)));
  bothChannels(kSmoothHighPot, highPot, [&](int32_t c, double z) {
    circuitFilters.high[c].SetCoefficients(HighRateTerm(fs, highStep.Load()), z);
  });
  bothChannels(kSmoothHighGain, highGainDb, shelfOrBell(HighShelf(), highFreqHz, kShelfQ, kHighShelf, fs));
}

// No sample state moves while switched off: the input is copied exactly, on the channels the host
// connected.
void TARNIVO::RenderSwitchedOff(double** inputs, double** outputs, int32_t nFrames) {
  const int32_t channels = CountConnectedChannels(kOutput);
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t i = 0; i < nFrames; ++i) outputs[c][i] = inputs[c][i];
  if (GetLatency() != 0) ReportLatency(0);
}
