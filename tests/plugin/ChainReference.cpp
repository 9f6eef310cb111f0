/*
 * Renders a block the slow, literal way on the same plug-in object the block routine uses, so a
 * test can compare outputs and every piece of state bit for bit. Prepare first settles the blend
 * link, the smoother times and every filter design for the block. Each frame then passes a trim
 * stage, two input curves (oversampled or not), and the low, two mid and high bands in series.
 * Each band mixes a circuit path with a filter path by its smoothed blend. Every smoother step and
 * filter call advances state, so each must happen as often and in the same order as in the block
 * routine.
 */
#include "ChainReference.h"

#include <cmath>

namespace tarnivo::test {
namespace {

// Held per thread and set at each call, so the curve helpers, which take no argument for it, use
// the tanh that ReferenceRenderBlock was given, and a run on another thread keeps its own.
thread_local double (*gTanh)(double) = Tanh;

// The part both curves share: 0.9·tanh(u³) − 0.02·tanh(u⁴). The products are grouped as written
// because the result must match the block routine bit for bit, and another order of multiplication
// can round differently.
double Tail(double u) {
  const double u3 = (u * u) * u;
  const double u4 = u * u3;
  return 0.9 * gTanh(u3) - 0.02 * gTanh(u4);
}
// Both curves stay near u for small u, since the tail starts at u³. For large u they part: at u =
// 10, curve N is about 1 + 0.88 = 1.88, while curve A keeps the input and is about 10.88.
double CurveA(double u) { return Tail(u) + u; }
double CurveN(double u) { return Tail(u) + gTanh(u); }

// Moves smoother k one step toward the target's current value and returns that step's output.
// Every call changes the smoother, so the number of calls per block is part of what must match.
double Step(TARNIVO& p, int32_t k, const RelaxedAtomic<double>& target) {
  return p.smoothers[k].Process(target.Load());
}

// Bell width from the unsmoothed gain in dB. For example, 9 dB gives 9/18 + 0.05 = 0.55, −9 dB
// gives the same 0.55, and 0 dB gives 0.05. For NaN neither test holds, and q keeps its previous
// value.
void BellQ(double g, double& q) {
  if (g > 0.0) q = g / 18.0 + 0.05;
  if (g <= 0.0) q = 0.05 - g / 18.0;
}

// Per-block setup, run before any frame. With the blend link on, the low band's blend is copied to
// the other three bands. It goes both into their parameters, clamped to each one's range, and into
// the fields the frames read. The editor is then flagged to refresh.
void Prepare(TARNIVO& p, double fs) {
  if (p.blendLink.Load() == 1) {
    const ParamIndex targets[] = {kParamMidABlend, kParamMidBBlend, kParamHighBlend};
    RelaxedAtomic<double>* fields[] = {&p.midABlend, &p.midBBlend, &p.highBlend};
    for (int t = 0; t < 3; ++t) {
      // The link is read again before each band, so if it is switched off during the copy, the
      // bands not yet reached keep their own blends.
      if (p.blendLink.Load() != 1) break;
      IParam& param = *p.GetParam(targets[t]);
      param.value.exchange(ClampParamValue(param, p.GetParam(kParamLowBlend)->Value()));
      fields[t]->Store(p.lowBlend.Load());
      p.editorRefreshPending.store(true, std::memory_order_release);
    }
  }
  // Smoother times are set anew each block from the current rate: fifteen at 0.0001 and the last
  // at 0.1.
  for (int k = 0; k < 15; ++k) p.smoothers[k].SetTime(0.0001, fs);
  p.smoothers[15].SetTime(0.1, fs);

  // Step sits inside the channel loop, so each design here moves its smoother twice per block, and
  // the right channel's filter is built from the second step. The high-pass corner is the smoothed
  // value less 18.
  for (int c = 0; c < 2; ++c) {
    const double z = Step(p, kSmoothHighpass, p.highpassHz);
    p.svFilters[8 + c].SetGain(0.0);
    p.svFilters[8 + c].Design(z - 18.0, 0.8, kHighpass, fs);
  }
  for (int c = 0; c < 2; ++c) {
    const double z = Step(p, kSmoothLowpass, p.lowpassKhz);
    p.svFilters[10 + c].SetGain(0.0);
    // The low-pass value is smoothed in kHz and designed in Hz: 12 becomes 12000.
    p.svFilters[10 + c].Design(z * 1000.0, 0.8, kLowpass, fs);
  }
  // The low circuit takes three times the rate, the two mid circuits twice the rate, and the high
  // circuit the rate divided by its step value.
  for (int c = 0; c < 2; ++c)
    p.circuitFilters.low[c].SetCoefficients(3.0 * fs, Step(p, kSmoothLowPot, p.lowPot), p.lowStep.Load());
  for (int c = 0; c < 2; ++c) {
    p.svFilters[c].SetGain(Step(p, kSmoothLowGain, p.lowGainDb));
    p.svFilters[c].Design(p.lowFreqHz.Load(), 0.507, kLowShelf, fs);
  }
  for (int c = 0; c < 2; ++c)
    p.circuitFilters.midA[c].SetCoefficients(2.0 * fs, Step(p, kSmoothMidAPot, p.midAPot), p.midAStep.Load());
  BellQ(p.midAGainDb.Load(), p.midAQ);
  for (int c = 0; c < 2; ++c) {
    p.svFilters[2 + c].SetGain(Step(p, kSmoothMidAGain, p.midAGainDb));
    // The mid bells are designed at twice the rate because each mid band runs two samples per
    // frame ahead of its decimators.
    p.svFilters[2 + c].Design(p.midAFreqHz.Load(), p.midAQ, kBell, 2.0 * fs);
  }
  for (int c = 0; c < 2; ++c)
    p.circuitFilters.midB[c].SetCoefficients(2.0 * fs, Step(p, kSmoothMidBPot, p.midBPot), p.midBStep.Load());
  BellQ(p.midBGainDb.Load(), p.midBQ);
  for (int c = 0; c < 2; ++c) {
    p.svFilters[4 + c].SetGain(Step(p, kSmoothMidBGain, p.midBGainDb));
    p.svFilters[4 + c].Design(p.midBFreqHz.Load(), p.midBQ, kBell, 2.0 * fs);
  }
  for (int c = 0; c < 2; ++c)
    p.circuitFilters.high[c].SetCoefficients(fs / p.highStep.Load(), Step(p, kSmoothHighPot, p.highPot));
  for (int c = 0; c < 2; ++c) {
    p.svFilters[6 + c].SetGain(Step(p, kSmoothHighGain, p.highGainDb));
    p.svFilters[6 + c].Design(p.highFreqHz.Load(), 0.507, kHighShelf, fs);
  }
}

}  // namespace

void ReferenceRenderBlock(TARNIVO& p, double** in, double** out, int32_t nFrames, int32_t powerOffFrom,
                          double (*tanh)(double)) {
  // Set before Prepare and the frames, so every curve in this block uses the given tanh.
  gTanh = tanh;
  const double fs = p.GetSampleRate();
  // Prepare runs even when the power is off. The smoothers, the blend link and the filter designs
  // therefore advance on a passed-through block too.
  Prepare(p, fs);
  // Off for the whole block: the connected output channels copy the input, the latency returns to
  // 0 unless it is 0 already, and no frame runs through the chain.
  if (p.powerOn.Load() == 0) {
    const int32_t n = p.CountConnectedChannels(kOutput);
    for (int32_t i = 0; i < nFrames; ++i)
      for (int32_t c = 0; c < n; ++c) out[c][i] = in[c][i];
    if (p.GetLatency() != 0) p.ReportLatency(0);
    return;
  }
  // Reads the live power switch at each call unless powerOffFrom is set. With powerOffFrom = 10,
  // for example, frames 10 and later pass through.
  auto power = [&](int32_t i) { return powerOffFrom >= 0 && i >= powerOffFrom ? 0 : p.powerOn.Load(); };
  // 10^−10.02, about 9.55e-11, applied to every output sample.
  const double outputFactor = std::pow(10.0, -10.02);

  for (int32_t i = 0; i < nFrames; ++i) {
    // The offset flips sign each frame; it is added at the input and taken off again at the
    // output.
    p.chainDenormalOffset = -p.chainDenormalOffset;
    const double d = p.chainDenormalOffset;

    double xin[2] = {in[0][i], in[1][i]};
    // NaN and infinities become 0 here so that they never reach the filters' states. The
    // frame-level passthrough below still copies the raw input.
    for (double& v : xin)
      if (!std::isfinite(v)) v = 0.0;
    // High-pass, then low-pass, then trim on each channel. Step runs once per channel, so the trim
    // smoother moves twice here.
    double xL = p.svFilters[10].Process(p.svFilters[8].Process(xin[0] + d)) * Step(p, kSmoothTrim, p.trimGain);
    double xR = p.svFilters[11].Process(p.svFilters[9].Process(xin[1] + d)) * Step(p, kSmoothTrim, p.trimGain);

    const double v = p.inputAmount.Load();
    const double sa = p.driveA.Load();
    const double sn = p.driveN.Load();
    double aL = 0.0, aR = 0.0, nL = 0.0, nR = 0.0;
    // Oversampled by 2. Each sample goes into the up filter, followed by a zero. The output is
    // doubled to make up for the stuffed zero, shaped, and divided by the drive. The down filter
    // takes both results, but only the first is kept. The second pass is still needed because it
    // advances all four filters.
    if (p.oversampleFactor.Load() == 2) {
      HalfBandFilter* h = p.halfBandFilters;
      for (int j = 0; j < 2; ++j) {
        const double wL = h[0].Process(j == 0 ? xL : 0.0);
        const double wR = h[2].Process(j == 0 ? xR : 0.0);
        const double yL = CurveA((wL + wL) * sa) / sa;
        const double yR = CurveA((wR + wR) * sa) / sa;
        const double oL = h[1].Process(yL);
        const double oR = h[3].Process(yR);
        if (j == 0) aL = oL, aR = oR;
      }
      for (int j = 0; j < 2; ++j) {
        const double wL = h[4].Process(j == 0 ? xL : 0.0);
        const double wR = h[6].Process(j == 0 ? xR : 0.0);
        const double yL = CurveN((wL + wL) * sn) / sn;
        const double yR = CurveN((wR + wR) * sn) / sn;
        const double oL = h[5].Process(yL);
        const double oR = h[7].Process(yR);
        if (j == 0) nL = oL, nR = oR;
      }
    } else {
      // Without oversampling, the curves take the trimmed sample directly. Dividing by the drive
      // keeps small inputs near unity gain, since both curves approach u near zero.
      aL = CurveA(sa * xL) / sa;
      aR = CurveA(sa * xR) / sa;
      nL = CurveN(sn * xL) / sn;
      nR = CurveN(sn * xR) / sn;
    }
    // The weights are percentages, not fractions: at v = 30 the result is 70·N + 30·A.
    const double mixL = (100.0 - v) * nL + v * aL;
    const double mixR = (100.0 - v) * nR + v * aR;

    // Two smoother steps per channel, one for each weight. While the smoother moves, the circuit
    // and filter paths may therefore use slightly different blends; once it has settled, s1 to s4
    // are equal.
    auto mixBand = [&](int32_t k, const RelaxedAtomic<double>& target, double n0, double a0, double n1, double a1,
                       double& l, double& r) {
      const double s1 = Step(p, k, target);
      const double s2 = Step(p, k, target);
      l = (100.0 - s1) * n0 + s2 * a0;
      const double s3 = Step(p, k, target);
      const double s4 = Step(p, k, target);
      r = (100.0 - s3) * n1 + s4 * a1;
    };

    double lowL, lowR;
    {
      const double n0 = p.circuitFilters.low[0].Process(-mixL);
      const double n1 = p.circuitFilters.low[1].Process(-mixR);
      const double a0 = p.svFilters[0].Process(mixL);
      const double a1 = p.svFilters[1].Process(mixR);
      mixBand(kSmoothLowBlend, p.lowBlend, n0, a0, n1, a1, lowL, lowR);
    }
    // The band's circuits, its bells and its decimators for circuits N and A, each a left-right pair.
    auto midBand = [&](MidCircuitFilter* circuits, int32_t bells, int32_t decN, int32_t decA, const double inL,
                       const double inR, int32_t k, const RelaxedAtomic<double>& target, double& l, double& r) {
      double nOut[2], aOut[2];
      const double ins[2] = {inL, inR};
      for (int c = 0; c < 2; ++c) {
        MidCircuitFilter& cf = circuits[c];
        // The circuit runs at twice the rate, taking the sample and then a zero, and the decimator
        // turns the pair back into one output. The bell path does the same on the negated input.
        const double p0 = cf.Process(ins[c]);
        const double p1 = cf.Process(0.0);
        nOut[c] = p.halfBandDecimators[decN + c].Process(p0, p1);
        StateVariableFilter& sv = p.svFilters[bells + c];
        const double q0 = sv.Process(-ins[c]);
        const double q1 = sv.Process(0.0);
        aOut[c] = p.halfBandDecimators[decA + c].Process(q0, q1);
      }
      mixBand(k, target, nOut[0], aOut[0], nOut[1], aOut[1], l, r);
    };
    double midAL, midAR, midBL, midBR;
    // The bands run in series: mid A takes the low band's output and mid B takes mid A's. Each has
    // its own bells and decimators, with indices 0–3 for A and 4–7 for B.
    midBand(p.circuitFilters.midA, 2, 0, 2, lowL, lowR, kSmoothMidABlend, p.midABlend, midAL, midAR);
    midBand(p.circuitFilters.midB, 4, 4, 6, midAL, midAR, kSmoothMidBBlend, p.midBBlend, midBL, midBR);

    double highL, highR;
    {
      const double n0 = p.circuitFilters.high[0].Process(midBL);
      const double n1 = p.circuitFilters.high[1].Process(midBR);
      const double a0 = p.svFilters[6].Process(-midBL);
      const double a1 = p.svFilters[7].Process(-midBR);
      mixBand(kSmoothHighBlend, p.highBlend, n0, a0, n1, a1, highL, highR);
    }

    // Trim and output each step once per channel, in the order t, o, t2, o2, and that order is
    // part of what must match.
    if (power(i) != 0) {
      const double t = Step(p, kSmoothTrim, p.trimGain);
      const double o = Step(p, kSmoothOutput, p.outputGain);
      out[0][i] = outputFactor * ((-highL - d) * o) / t;
      const double t2 = Step(p, kSmoothTrim, p.trimGain);
      const double o2 = Step(p, kSmoothOutput, p.outputGain);
      out[1][i] = outputFactor * ((-highR - d) * o2) / t2;
    } else {
      // Switched off mid-block: the raw input passes, and no trim or output step is taken for this
      // frame.
      out[0][i] = in[0][i];
      out[1][i] = in[1][i];
    }
  }
  // power(nFrames) is 0 once powerOffFrom is at most nFrames, so a block switched off partway asks
  // for no latency. With the power on and 32 latency samples, it asks for 32; switched off, it
  // asks for 0.
  const int32_t wanted = p.latencySamples.Load() * power(nFrames);
  if (wanted != p.GetLatency()) p.ReportLatency(wanted);
}

}  // namespace tarnivo::test
