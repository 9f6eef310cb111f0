// The sample loop of a block that starts with the power on.
//
// The block runs in stretches of up to 64 frames, stage after stage: every stage steps its records
// through the stretch before the next stage starts. Each record, each smoother and the denormal offset
// still sees exactly the sequence of calls and values that the frame-by-frame loop gives it, so every
// bit comes out the same; what changes is that independent records run side by side, records stay
// in registers for a whole stretch, and the half-band filters and decimators run batched. The fields
// that other threads write are read once per use as before; a stretch reads a frame's power and
// oversampling state before it starts on that frame.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

#include "dsp/BatchedHalfBand.h"
#include "plugin/TARNIVO.h"

namespace {

constexpr int32_t kStretch = batched::kMaxCalls;

const double kOutputFactor = std::pow(10.0, -10.02);

inline double CurveTail(double u) {
  const double u3 = (u * u) * u;
  const double u4 = u * u3;
  return 0.9 * std::tanh(u3) - 0.02 * std::tanh(u4);
}
inline double ShapeA(double u) { return CurveTail(u) + u; }
inline double ShapeN(double u) { return CurveTail(u) + std::tanh(u); }

// One NaN or infinity would otherwise sit in the recursive filters' states for good.
inline double Mend(double x) { return std::isfinite(x) ? x : 0.0; }

// A smoother that has come to rest: once a step with target t leaves z where it was, every further
// step with that same target (bit for bit) returns the same z, so the arithmetic can be skipped until
// the target moves. The target is still read at every step.
class Resting {
 public:
  explicit Resting(const ParamSmoother& s) : s_(s) {}
  double Step(double target) {
    const uint64_t t = std::bit_cast<uint64_t>(target);
    if (resting_ && t == restTarget_) return s_.z;
    const uint64_t before = std::bit_cast<uint64_t>(s_.z);
    const double z = s_.Process(target);
    resting_ = std::bit_cast<uint64_t>(z) == before;
    restTarget_ = t;
    return z;
  }
  const ParamSmoother& Get() const { return s_; }

 private:
  ParamSmoother s_;
  uint64_t restTarget_ = 0;
  bool resting_ = false;
};

// The values of one stretch, frame by frame.
struct Stretch {
  int32_t n = 0;
  // Read from the other threads' fields.
  int32_t oversampled[kStretch];
  int32_t powered[kStretch];
  double amount[kStretch];
  double driveA[kStretch];
  double driveN[kStretch];
  // Smoother values: trim at the input and the output, output gain, and per band the four blend steps.
  double trimIn[kStretch][2];
  double trimOut[kStretch][2];
  double gainOut[kStretch][2];
  double blend[4][kStretch][4];
  double offset[kStretch];
  // The signal between the stages, left and right.
  double x[2][kStretch];
  double mix[2][kStretch];
  double low[2][kStretch];
  double midA[2][kStretch];
  double midB[2][kStretch];
  double high[2][kStretch];
};

void ReadFields(TARNIVO& p, Stretch& s) {
  for (int32_t i = 0; i < s.n; ++i) {
    s.oversampled[i] = p.oversampleFactor.Load() == 2;
    s.powered[i] = p.powerOn.Load() != 0;
    s.amount[i] = p.inputAmount.Load();
    s.driveA[i] = p.driveA.Load();
    s.driveN[i] = p.driveN.Load();
  }
  double d = p.chainDenormalOffset;
  for (int32_t i = 0; i < s.n; ++i) {
    d = -d;
    s.offset[i] = d;
  }
  p.chainDenormalOffset = d;
}

// Each smoother's steps in the order the frame loop takes them: trim left and right at the input,
// four steps per band blend, and trim and output gain per channel at the output of a powered frame.
void StepSmoothers(TARNIVO& p, Stretch& s) {
  Resting trim(p.smoothers[kSmoothTrim]);
  Resting gain(p.smoothers[kSmoothOutput]);
  Resting blends[4] = {Resting(p.smoothers[kSmoothLowBlend]), Resting(p.smoothers[kSmoothMidABlend]),
                       Resting(p.smoothers[kSmoothMidBBlend]), Resting(p.smoothers[kSmoothHighBlend])};
  const RelaxedAtomic<double>* targets[4] = {&p.lowBlend, &p.midABlend, &p.midBBlend, &p.highBlend};
  for (int32_t i = 0; i < s.n; ++i) {
    s.trimIn[i][0] = trim.Step(p.trimGain.Load());
    s.trimIn[i][1] = trim.Step(p.trimGain.Load());
    for (int b = 0; b < 4; ++b)
      for (int k = 0; k < 4; ++k) s.blend[b][i][k] = blends[b].Step(targets[b]->Load());
    if (s.powered[i]) {
      s.trimOut[i][0] = trim.Step(p.trimGain.Load());
      s.gainOut[i][0] = gain.Step(p.outputGain.Load());
      s.trimOut[i][1] = trim.Step(p.trimGain.Load());
      s.gainOut[i][1] = gain.Step(p.outputGain.Load());
    }
  }
  p.smoothers[kSmoothTrim] = trim.Get();
  p.smoothers[kSmoothOutput] = gain.Get();
  p.smoothers[kSmoothLowBlend] = blends[0].Get();
  p.smoothers[kSmoothMidABlend] = blends[1].Get();
  p.smoothers[kSmoothMidBBlend] = blends[2].Get();
  p.smoothers[kSmoothHighBlend] = blends[3].Get();
}

// Offset, high-pass, low-pass and trim.
void InputFilters(TARNIVO& p, Stretch& s, const double* inL, const double* inR) {
  StateVariableFilter hpL = p.svFilters[8], hpR = p.svFilters[9];
  StateVariableFilter lpL = p.svFilters[10], lpR = p.svFilters[11];
  for (int32_t i = 0; i < s.n; ++i) {
    const double d = s.offset[i];
    s.x[0][i] = lpL.Process(hpL.Process(Mend(inL[i]) + d)) * s.trimIn[i][0];
    s.x[1][i] = lpR.Process(hpR.Process(Mend(inR[i]) + d)) * s.trimIn[i][1];
  }
  p.svFilters[8] = hpL;
  p.svFilters[9] = hpR;
  p.svFilters[10] = lpL;
  p.svFilters[11] = lpR;
}

// One curve of one channel at twice the rate, over the frames listed in frames[0 .. m - 1].
template <double (*Shape)(double)>
void OversampledCurve(HalfBandFilter& up, HalfBandFilter& down, const int32_t* frames, int32_t m, const double* x,
                      const double* drive, double* curve) {
  double in[kStretch], w0[kStretch], w1[kStretch], y0[kStretch], y1[kStretch], out[kStretch];
  for (int32_t k = 0; k < m; ++k) in[k] = x[frames[k]];
  batched::Upsample(up, in, m, w0, w1);
  for (int32_t k = 0; k < m; ++k) {
    const double sd = drive[frames[k]];
    y0[k] = Shape((w0[k] + w0[k]) * sd) / sd;
    y1[k] = Shape((w1[k] + w1[k]) * sd) / sd;
  }
  batched::Downsample(down, y0, y1, m, out);
  for (int32_t k = 0; k < m; ++k) curve[frames[k]] = out[k];
}

void InputStage(TARNIVO& p, Stretch& s) {
  double curveA[2][kStretch], curveN[2][kStretch];
  int32_t frames[kStretch];
  int32_t m = 0;
  for (int32_t i = 0; i < s.n; ++i) {
    if (s.oversampled[i]) {
      frames[m++] = i;
      continue;
    }
    const double sa = s.driveA[i];
    const double sn = s.driveN[i];
    for (int c = 0; c < 2; ++c) {
      curveA[c][i] = ShapeA(sa * s.x[c][i]) / sa;
      curveN[c][i] = ShapeN(sn * s.x[c][i]) / sn;
    }
  }
  if (m > 0) {
    HalfBandFilter* h = p.halfBandFilters;
    for (int c = 0; c < 2; ++c) {
      OversampledCurve<ShapeA>(h[2 * c], h[2 * c + 1], frames, m, s.x[c], s.driveA, curveA[c]);
      OversampledCurve<ShapeN>(h[4 + 2 * c], h[5 + 2 * c], frames, m, s.x[c], s.driveN, curveN[c]);
    }
  }
  for (int32_t i = 0; i < s.n; ++i) {
    const double v = s.amount[i];
    for (int c = 0; c < 2; ++c) s.mix[c][i] = (100.0 - v) * curveN[c][i] + v * curveA[c][i];
  }
}

// w: one frame's four blend steps; channel c weighs circuit N with the first of its two, A with the
// second.
inline double Blend(const double* w, int c, double n, double a) { return (100.0 - w[2 * c]) * n + w[2 * c + 1] * a; }

// The low band feeds circuit N the negated mix and circuit A the mix.
void LowBand(TARNIVO& p, Stretch& s) {
  LowCircuitFilter nL = p.circuitFilters.Low(0), nR = p.circuitFilters.Low(1);
  StateVariableFilter aL = p.svFilters[0], aR = p.svFilters[1];
  for (int32_t i = 0; i < s.n; ++i) {
    const double l = s.mix[0][i], r = s.mix[1][i];
    const double nl = nL.Process(-l), nr = nR.Process(-r);
    const double al = aL.Process(l), ar = aR.Process(r);
    s.low[0][i] = Blend(s.blend[0][i], 0, nl, al);
    s.low[1][i] = Blend(s.blend[0][i], 1, nr, ar);
  }
  p.circuitFilters.Low(0) = nL;
  p.circuitFilters.Low(1) = nR;
  p.svFilters[0] = aL;
  p.svFilters[1] = aR;
}

// A mid band at twice the rate: each filter once with the frame's input and once with zero, then
// decimated. first is the band's left circuit and bell record, dec its first decimator (N left, N
// right, A left, A right), band its blend. Circuit N gets the input, circuit A its negation.
void MidBand(TARNIVO& p, Stretch& s, int32_t first, int32_t dec, int band, const double (&in)[2][kStretch],
             double (&out)[2][kStretch]) {
  MidCircuitFilter nL = p.circuitFilters.Mid(first), nR = p.circuitFilters.Mid(first + 1);
  StateVariableFilter aL = p.svFilters[first], aR = p.svFilters[first + 1];
  batched::DecimatorStretch d0(p.halfBandDecimators[dec]), d1(p.halfBandDecimators[dec + 1]),
      d2(p.halfBandDecimators[dec + 2]), d3(p.halfBandDecimators[dec + 3]);
  double* const older[4] = {d0.Older(), d1.Older(), d2.Older(), d3.Older()};
  double* const newer[4] = {d0.Newer(), d1.Newer(), d2.Newer(), d3.Newer()};
  for (int32_t i = 0; i < s.n; ++i) {
    const double l = in[0][i], r = in[1][i];
    older[0][i] = nL.Process(l);
    newer[0][i] = nL.Process(0.0);
    older[1][i] = nR.Process(r);
    newer[1][i] = nR.Process(0.0);
    older[2][i] = aL.Process(-l);
    newer[2][i] = aL.Process(0.0);
    older[3][i] = aR.Process(-r);
    newer[3][i] = aR.Process(0.0);
  }
  p.circuitFilters.Mid(first) = nL;
  p.circuitFilters.Mid(first + 1) = nR;
  p.svFilters[first] = aL;
  p.svFilters[first + 1] = aR;
  double decimated[4][kStretch];
  d0.Finish(p.halfBandDecimators[dec], s.n, decimated[0]);
  d1.Finish(p.halfBandDecimators[dec + 1], s.n, decimated[1]);
  d2.Finish(p.halfBandDecimators[dec + 2], s.n, decimated[2]);
  d3.Finish(p.halfBandDecimators[dec + 3], s.n, decimated[3]);
  for (int32_t i = 0; i < s.n; ++i) {
    out[0][i] = Blend(s.blend[band][i], 0, decimated[0][i], decimated[2][i]);
    out[1][i] = Blend(s.blend[band][i], 1, decimated[1][i], decimated[3][i]);
  }
}

// The high band feeds circuit N its input and circuit A the negation.
void HighBand(TARNIVO& p, Stretch& s) {
  HighCircuitFilter nL = p.circuitFilters.High(6), nR = p.circuitFilters.High(7);
  StateVariableFilter aL = p.svFilters[6], aR = p.svFilters[7];
  for (int32_t i = 0; i < s.n; ++i) {
    const double l = s.midB[0][i], r = s.midB[1][i];
    const double nl = nL.Process(l), nr = nR.Process(r);
    const double al = aL.Process(-l), ar = aR.Process(-r);
    s.high[0][i] = Blend(s.blend[3][i], 0, nl, al);
    s.high[1][i] = Blend(s.blend[3][i], 1, nr, ar);
  }
  p.circuitFilters.High(6) = nL;
  p.circuitFilters.High(7) = nR;
  p.svFilters[6] = aL;
  p.svFilters[7] = aR;
}

// A frame that finds the power off passes its input through exactly.
void Output(const Stretch& s, const double* inL, const double* inR, double* outL, double* outR) {
  for (int32_t i = 0; i < s.n; ++i) {
    if (s.powered[i]) {
      const double d = s.offset[i];
      outL[i] = kOutputFactor * ((-s.high[0][i] - d) * s.gainOut[i][0]) / s.trimOut[i][0];
      outR[i] = kOutputFactor * ((-s.high[1][i] - d) * s.gainOut[i][1]) / s.trimOut[i][1];
    } else {
      outL[i] = inL[i];
      outR[i] = inR[i];
    }
  }
}

}  // namespace

void TARNIVO::RunSampleChain(double** inputs, double** outputs, int32_t nFrames) {
  Stretch s;
  for (int32_t start = 0; start < nFrames; start += kStretch) {
    s.n = std::min(kStretch, nFrames - start);
    const double* inL = inputs[0] + start;
    const double* inR = inputs[1] + start;
    ReadFields(*this, s);
    StepSmoothers(*this, s);
    InputFilters(*this, s, inL, inR);
    InputStage(*this, s);
    LowBand(*this, s);
    MidBand(*this, s, 2, 0, 1, s.low, s.midA);
    MidBand(*this, s, 4, 4, 2, s.midA, s.midB);
    HighBand(*this, s);
    Output(s, inL, inR, outputs[0] + start, outputs[1] + start);
  }
}
