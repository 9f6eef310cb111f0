// The sample loop of a block that starts with the power on.
//
// Words used here:
// - sub-block: up to 128 consecutive frames of a block, and the values of each (struct SubBlock);
//   every stage runs a whole sub-block before the next stage takes it.
// - record: the state of one filter, half-band filter or decimator, one channel (the plug-in's
//   fields, reached by stage through its views).
// - lane: one place of a vector of doubles; records stepped side by side, one per lane, each see
//   exactly the operations their own step would do (dsp/Lanes.h).
// - lane layout: how the band stages are laid into lanes, two or four (plugin/SampleChain.h); each
//   layout is compiled for one instruction set or more (a variant), and every one gives the same bits.
// The frame-by-frame routine that all of this must match bit for bit is ReferenceRenderBlock in
// tests/plugin/ChainReference.cpp.
//
// The block runs in sub-blocks through the input stages: every stage steps its records through the
// sub-block before the next stage starts, the half-band filters and the tanh batched. The band stages
// then run as a pipeline, each stage some frames behind the one before it, so that the recursions of
// different records, each bound by its own chain of dependent operations, overlap: in the four-lane
// layout (taken by default where the processor has AVX-512) one loop over the block's frames steps all
// four bands and the mid bands' decimators; in the two-lane layout (SSE2 and AVX2) the stages run a
// sub-block apart, two at a time. Each record, each smoother and the denormal offset still sees exactly
// the sequence of calls and values that the frame-by-frame loop gives it, so every bit comes out the
// same. The fields that other threads write are read once per use as before; a sub-block reads a
// frame's power and oversampling state before it starts on that frame.
#include "plugin/SampleChain.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "dsp/BatchedHalfBand.h"
#include "dsp/DecimatorLanes.h"
#include "dsp/LaneWidth.h"
#include "dsp/Lanes.h"
#include "plugin/TARNIVO.h"

namespace {

using lanes::Pair;
using lanes::Quad;
using lanes::QuadMask;

// The whole chain is compiled once per variant (ChainVariant), each with every stage inlined.
#define CHAIN_INLINE [[gnu::always_inline]] inline

constexpr int32_t kSubBlock = batched::kMaxCalls;
// How many frames each band stage of the four-lane loop runs behind the one before it: enough for a
// decimator's sums to be made before the next stage takes them.
constexpr int32_t kLag = 4;
static_assert(kSubBlock >= 2 * kLag);

// Each of the five mixes weighs its two paths by shares that sum to 100, so the signal arrives 10^10
// times too loud; 10^-10.02 takes that back and 0.4 dB more.
const double kOutputFactor = std::pow(10.0, -10.02);

// A non-finite input sample becomes 0 before it reaches a recursive filter: one NaN or infinity would
// otherwise sit in the filters' states for good.
CHAIN_INLINE double ZeroIfNotFinite(double x) { return std::isfinite(x) ? x : 0.0; }

// A smoother that has come to rest: once a step with target t leaves z where it was, every further
// step with that same target (bit for bit) returns the same z, so the arithmetic can be skipped.
// out[0 .. n - 1] takes n successive steps towards target.
CHAIN_INLINE void StepsTowards(ParamSmoother& smoother, double target, double* out, int32_t n) {
  int32_t k = 0;
  for (; k < n; ++k) {
    const uint64_t before = std::bit_cast<uint64_t>(smoother.z);
    out[k] = smoother.Process(target);
    if (std::bit_cast<uint64_t>(out[k]) == before) break;
  }
  const double z = smoother.z;
  const Pair rest = {z, z};
  for (++k; k < n && (k & 1) != 0; ++k) out[k] = z;
  for (; k + 2 <= n; k += 2) std::memcpy(out + k, &rest, sizeof rest);
  for (; k < n; ++k) out[k] = z;
}

// The values of one sub-block, frame by frame.
struct SubBlock {
  int32_t n = 0;
  int32_t start = 0;  // its first frame in the block
  // Read from the other threads' fields.
  int32_t oversampled[kSubBlock];
  int32_t powered[kSubBlock];
  double amount[kSubBlock];
  double driveA[kSubBlock];
  double driveN[kSubBlock];
  // Smoother values: trim at the input and the output, output gain, and per band the four blend steps.
  double trimIn[kSubBlock][2];
  double trimOut[kSubBlock][2];
  double gainOut[kSubBlock][2];
  double blend[4][kSubBlock][4];
  double offset[kSubBlock];
  // The signal between the stages, left and right.
  double x[2][kSubBlock];
  double mix[2][kSubBlock];
  double low[2][kSubBlock];
  double midA[2][kSubBlock];
  double midB[2][kSubBlock];
  double high[2][kSubBlock];
};

// Zeros throughout, in place of the sub-block of a stage that has none.
const SubBlock kSilence{};

// The most sub-blocks a lane layout keeps at once.
constexpr int32_t kSubBlocksHeld = 3;

CHAIN_INLINE void ReadFields(TARNIVO& p, SubBlock& s) {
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
// The targets are read once for the sub-block: a change another thread makes during the sub-block then
// counts from the next one, as if it had landed just after this one started, which the frame loop
// could have seen as well.
CHAIN_INLINE void StepSmoothers(TARNIVO& p, SubBlock& s) {
  int32_t powered = 0;
  for (int32_t i = 0; i < s.n; ++i) powered += s.powered[i];
  double trim[4 * kSubBlock], gain[2 * kSubBlock];
  StepsTowards(p.smoothers[kSmoothTrim], p.trimGain.Load(), trim, 2 * (s.n + powered));
  StepsTowards(p.smoothers[kSmoothOutput], p.outputGain.Load(), gain, 2 * powered);
  const double* t = trim;
  const double* g = gain;
  for (int32_t i = 0; i < s.n; ++i) {
    s.trimIn[i][0] = *t++;
    s.trimIn[i][1] = *t++;
    if (s.powered[i]) {
      s.trimOut[i][0] = *t++;
      s.gainOut[i][0] = *g++;
      s.trimOut[i][1] = *t++;
      s.gainOut[i][1] = *g++;
    }
  }
  const SmootherIndex blends[4] = {kSmoothLowBlend, kSmoothMidABlend, kSmoothMidBBlend, kSmoothHighBlend};
  const RelaxedAtomic<double>* targets[4] = {&p.lowBlend, &p.midABlend, &p.midBBlend, &p.highBlend};
  for (int b = 0; b < 4; ++b) StepsTowards(p.smoothers[blends[b]], targets[b]->Load(), &s.blend[b][0][0], 4 * s.n);
}

// The left and right records of a stage, one per lane.
template <typename Lanes, typename Record>
CHAIN_INLINE Lanes GatherPair(const StereoRecords<Record>& records) {
  Lanes l;
  lanes::Gather(l, records.left, records.right);
  return l;
}
template <typename Lanes, typename Record>
CHAIN_INLINE void ScatterPair(const Lanes& l, const StereoRecords<Record>& records) {
  lanes::Scatter(l, records.left, records.right);
}
using CircuitPair = circuit::Lanes<Pair>;
using SvfPair = svf::Lanes<Pair>;

CHAIN_INLINE Pair SvfStep(SvfPair& r, Pair x) {
  Pair y;
  svf::Step(r, x, y);
  return y;
}

CHAIN_INLINE Pair Interleave(const double (*channels)[kSubBlock], int32_t i) {
  return Pair{channels[0][i], channels[1][i]};
}
CHAIN_INLINE void Deinterleave(Pair v, double (*channels)[kSubBlock], int32_t i) {
  channels[0][i] = v[0];
  channels[1][i] = v[1];
}
CHAIN_INLINE Pair Load(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// Four doubles at p; by way of a reference, since a 256-bit value returned outside an AVX function
// would change the calling convention.
CHAIN_INLINE void LoadQuad(const double* p, Quad& v) { std::memcpy(&v, p, sizeof v); }
CHAIN_INLINE void StoreQuad(double* p, const Quad& v) { std::memcpy(p, &v, sizeof v); }

// The arithmetic of the bands, written once for every lane layout: V is a Pair or a Quad (the input
// mix's crossfade also a double), and each lane steps its own record. Lanes go by reference (see
// LoadQuad).

// Every mix of two paths: toN percent of path n, toA percent of path a; the shares sum to 100.
template <typename V>
CHAIN_INLINE void Crossfade(const V& toN, const V& toA, const V& n, const V& a, V& out) {
  out = (100.0 - toN) * n + toA * a;
}

// A band's blend of its two circuits. w: one frame's four blend steps, the stereo pair of lanes it
// covers weighing circuit N by the first of its two (left, right) and circuit A by the second.
CHAIN_INLINE void BlendWeights(const double* w, Pair& toN, Pair& toA) {
  toN = Pair{w[0], w[2]};
  toA = Pair{w[1], w[3]};
}
CHAIN_INLINE void BlendWeights(const double* w, const double* v, Quad& toN, Quad& toA) {
  toN = Quad{w[0], w[2], v[0], v[2]};
  toA = Quad{w[1], w[3], v[1], v[3]};
}
template <typename V, typename... Frames>
CHAIN_INLINE void Blend(const V& n, const V& a, V& out, const Frames*... w) {
  V toN, toA;
  BlendWeights(w..., toN, toA);
  Crossfade(toN, toA, n, a, out);
}

// The records of a band's two circuits, or of two bands' side by side.
template <typename V>
struct BandRecords {
  circuit::Lanes<V> n;
  svf::Lanes<V> a;
};

// The low band or the high band at the sample rate. lowBand is -1 in a lane of the low band and +1 in
// one of the high band: the low band feeds circuit N the negated input and circuit A the input, the
// high band circuit N its input and circuit A the negation.
template <typename V>
CHAIN_INLINE void OuterBandStep(BandRecords<V>& r, const V& lowBand, const V& x, V& yn, V& ya) {
  V xn, xa;
  lanes::FlipSigns(x, lowBand, xn);
  lanes::FlipSigns(x, -lowBand, xa);
  circuit::Step(r.n, xn, yn);
  svf::Step(r.a, xa, ya);
}

// A mid band at twice the rate, its input zero-stuffed: each circuit steps once on the frame's input
// and once on zero, circuit N on the input and circuit A on its negation. The four outputs go to the
// decimators, each pair in time order.
template <typename V>
CHAIN_INLINE void MidBandStep(BandRecords<V>& r, const V& x, V& n0, V& n1, V& a0, V& a1) {
  const V zero = {};
  const V minus = -x;
  circuit::Step(r.n, x, n0);
  circuit::Step(r.n, zero, n1);
  svf::Step(r.a, minus, a0);
  svf::Step(r.a, zero, a1);
}

// Offset, high-pass, low-pass and trim.
CHAIN_INLINE void InputFilters(TARNIVO& p, SubBlock& s, const double* inL, const double* inR) {
  SvfPair hpRecords = GatherPair<SvfPair>(p.Highpass());
  SvfPair lpRecords = GatherPair<SvfPair>(p.Lowpass());
  SvfPair hp = hpRecords, lp = lpRecords;
  for (int32_t i = 0; i < s.n; ++i) {
    const Pair in = Pair{ZeroIfNotFinite(inL[i]), ZeroIfNotFinite(inR[i])} + s.offset[i];
    Deinterleave(SvfStep(lp, SvfStep(hp, in)) * Load(s.trimIn[i]), s.x, i);
  }
  hpRecords = hp;
  lpRecords = lp;
  ScatterPair(hpRecords, p.Highpass());
  ScatterPair(lpRecords, p.Lowpass());
}

// The input stage's two curves over a batch of n values: out[k] = Shape(u[k]) / divisor[k], with
// curve A (0.9 tanh(u³) - 0.02 tanh(u⁴)) + u and curve N the same with tanh(u) in place of u, where
// u³ = (u u) u and u⁴ = u u³. All the tanh of a batch run in lanes at once. n <= 2 * kSubBlock.
template <bool kCurveN>
CHAIN_INLINE void Curves(const double* u, const double* divisor, int32_t n, double* out) {
  double t[3 * 2 * kSubBlock];
  double* const cube = t;
  double* const fourth = t + n;
  double* const plain = t + 2 * n;
  int32_t k = 0;
  for (; k + 4 <= n; k += 4) {
    Quad v;
    LoadQuad(u + k, v);
    const Quad c = (v * v) * v;
    StoreQuad(cube + k, c);
    StoreQuad(fourth + k, v * c);
    StoreQuad(plain + k, v);
  }
  for (; k < n; ++k) {
    cube[k] = (u[k] * u[k]) * u[k];
    fourth[k] = u[k] * cube[k];
    plain[k] = u[k];
  }
  batched::Tanh(t, (kCurveN ? 3 : 2) * n);
  for (k = 0; k + 4 <= n; k += 4) {
    Quad c, f, v, d;
    LoadQuad(cube + k, c);
    LoadQuad(fourth + k, f);
    LoadQuad(plain + k, v);
    LoadQuad(divisor + k, d);
    StoreQuad(out + k, (0.9 * c - 0.02 * f + v) / d);
  }
  for (; k < n; ++k) out[k] = (0.9 * cube[k] - 0.02 * fourth[k] + plain[k]) / divisor[k];
}

// The frames a curve runs over: those listed, or all of a sub-block (frames[k] = k), where the values
// are read and written in place, four at a time.
struct AllFrames {
  int32_t operator[](int32_t k) const { return k; }
};
template <typename Frames>
inline constexpr bool kInPlace = std::is_same_v<Frames, AllFrames>;

// One curve of one channel at twice the rate, over frames[0 .. m - 1].
template <bool kCurveN, typename Frames>
CHAIN_INLINE void OversampledCurve(HalfBandFilter& up, HalfBandFilter& down, const Frames& frames, int32_t m,
                                   const double* x, const double* drive, double* curve) {
  double in[kSubBlock], w0[kSubBlock], w1[kSubBlock], u[2 * kSubBlock], d[2 * kSubBlock], y[2 * kSubBlock],
      out[kSubBlock];
  const double* samples = x;
  if constexpr (!kInPlace<Frames>) {
    for (int32_t k = 0; k < m; ++k) in[k] = x[frames[k]];
    samples = in;
  }
  batched::Upsample(up, samples, m, w0, w1);
  int32_t k = 0;
  if constexpr (kInPlace<Frames>) {
    for (; k + 4 <= m; k += 4) {
      Quad sd, a, b;
      LoadQuad(drive + k, sd);
      LoadQuad(w0 + k, a);
      LoadQuad(w1 + k, b);
      StoreQuad(u + k, (a + a) * sd);
      StoreQuad(u + m + k, (b + b) * sd);
      StoreQuad(d + k, sd);
      StoreQuad(d + m + k, sd);
    }
  }
  for (; k < m; ++k) {
    const double sd = drive[frames[k]];
    u[k] = (w0[k] + w0[k]) * sd;
    u[m + k] = (w1[k] + w1[k]) * sd;
    d[k] = d[m + k] = sd;
  }
  Curves<kCurveN>(u, d, 2 * m, y);
  if constexpr (kInPlace<Frames>) {
    batched::Downsample(down, y, y + m, m, curve);
  } else {
    batched::Downsample(down, y, y + m, m, out);
    for (k = 0; k < m; ++k) curve[frames[k]] = out[k];
  }
}

// One curve of one channel at the sample rate, over frames[0 .. m - 1].
template <bool kCurveN, typename Frames>
CHAIN_INLINE void PlainCurve(const Frames& frames, int32_t m, const double* x, const double* drive, double* curve) {
  double u[kSubBlock], d[kSubBlock], out[kSubBlock];
  if constexpr (kInPlace<Frames>) {
    int32_t k = 0;
    for (; k + 4 <= m; k += 4) {
      Quad sd, v;
      LoadQuad(drive + k, sd);
      LoadQuad(x + k, v);
      StoreQuad(u + k, sd * v);
    }
    for (; k < m; ++k) u[k] = drive[k] * x[k];
    Curves<kCurveN>(u, drive, m, curve);
  } else {
    for (int32_t k = 0; k < m; ++k) {
      d[k] = drive[frames[k]];
      u[k] = d[k] * x[frames[k]];
    }
    Curves<kCurveN>(u, d, m, out);
    for (int32_t k = 0; k < m; ++k) curve[frames[k]] = out[k];
  }
}

// Both curves of both channels over frames[0 .. m - 1], at the sample rate or at twice it.
template <typename Frames>
CHAIN_INLINE void CurvesOver(TARNIVO& p, const SubBlock& s, const Frames& frames, int32_t m, bool twice,
                             double (*curveA)[kSubBlock], double (*curveN)[kSubBlock]) {
  if (m <= 0) return;
  for (int c = 0; c < 2; ++c) {
    if (!twice) {
      PlainCurve<false>(frames, m, s.x[c], s.driveA, curveA[c]);
      PlainCurve<true>(frames, m, s.x[c], s.driveN, curveN[c]);
    } else {
      const CurveFilters a = p.CurveA(), n = p.CurveN();
      OversampledCurve<false>(a.up[c], a.down[c], frames, m, s.x[c], s.driveA, curveA[c]);
      OversampledCurve<true>(n.up[c], n.down[c], frames, m, s.x[c], s.driveN, curveN[c]);
    }
  }
}

CHAIN_INLINE void InputStage(TARNIVO& p, SubBlock& s) {
  double curveA[2][kSubBlock], curveN[2][kSubBlock];
  // Frames whose input stage runs at twice the rate, and the others.
  int32_t twice[kSubBlock], once[kSubBlock];
  int32_t m = 0, q = 0;
  for (int32_t i = 0; i < s.n; ++i) {
    if (s.oversampled[i]) {
      twice[m++] = i;
    } else {
      once[q++] = i;
    }
  }
  if (m == s.n) {
    CurvesOver(p, s, AllFrames{}, m, true, curveA, curveN);
  } else if (q == s.n) {
    CurvesOver(p, s, AllFrames{}, q, false, curveA, curveN);
  } else {
    CurvesOver(p, s, once, q, false, curveA, curveN);
    CurvesOver(p, s, twice, m, true, curveA, curveN);
  }
  for (int c = 0; c < 2; ++c) {
    int32_t i = 0;
    for (; i + 4 <= s.n; i += 4) {
      Quad v, n, a;
      LoadQuad(s.amount + i, v);
      LoadQuad(curveN[c] + i, n);
      LoadQuad(curveA[c] + i, a);
      Quad y;
      Crossfade(v, v, n, a, y);
      StoreQuad(s.mix[c] + i, y);
    }
    for (; i < s.n; ++i) Crossfade(s.amount[i], s.amount[i], curveN[c][i], curveA[c][i], s.mix[c][i]);
  }
}

// The band stages. A stage names its records and the sub-block it works on; RunInterleaved takes the
// records into lanes (left, right) for one sub-block, runs Step frame by frame and puts them back. Two
// stages that work on different sub-blocks step interleaved, so their recursions, each bound by its own
// chain of dependent operations, overlap.

// Circuit N and circuit A of the low band or the high band, at the sample rate (OuterBandStep).
template <typename Circuit, bool kLowBand>
struct OuterBand {
  using Records = BandRecords<Pair>;
  CHAIN_INLINE Records Load() const { return {GatherPair<CircuitPair>(nRecords), GatherPair<SvfPair>(aRecords)}; }
  CHAIN_INLINE void Store(const Records& r) const {
    ScatterPair(r.n, nRecords);
    ScatterPair(r.a, aRecords);
  }
  CHAIN_INLINE void Step(Records& r, int32_t i) const {
    const Pair lowBand = kLowBand ? Pair{-1.0, -1.0} : Pair{1.0, 1.0};
    Pair n, a, y;
    OuterBandStep(r, lowBand, Interleave(in, i), n, a);
    Blend(n, a, y, s.blend[blend][i]);
    Deinterleave(y, out, i);
  }

  StereoRecords<Circuit> nRecords;
  StereoRecords<StateVariableFilter> aRecords;
  int blend;
  const double (*in)[kSubBlock];
  double (*out)[kSubBlock];
  const SubBlock& s;
};

// What a mid band works on in one sub-block: its records and decimators, its input, its output and the
// sub-block whose blend steps it takes.
struct MidStage {
  StereoRecords<MidCircuitFilter> nRecords;
  StereoRecords<StateVariableFilter> aRecords;
  BandDecimators decimators;
  int blend;
  const double (*in)[kSubBlock];
  double (*out)[kSubBlock];
  const SubBlock& s;
};

// A mid band at twice the rate (MidBandStep), its outputs going straight into the decimators'
// streams (N left, N right, A left, A right). Finish decimates and blends.
class MidBand {
 public:
  using Records = BandRecords<Pair>;
  CHAIN_INLINE explicit MidBand(const MidStage& stage)
      : nRecords(stage.nRecords),
        aRecords(stage.aRecords),
        in(stage.in),
        decimators{stage.decimators.n.left, stage.decimators.n.right, stage.decimators.a.left,
                   stage.decimators.a.right},
        blend(stage.blend),
        out(stage.out),
        s(stage.s),
        mStreams{batched::DecimatorBatch(*decimators[0]), batched::DecimatorBatch(*decimators[1]),
                 batched::DecimatorBatch(*decimators[2]), batched::DecimatorBatch(*decimators[3])},
        mOlder{mStreams[0].Older(), mStreams[1].Older(), mStreams[2].Older(), mStreams[3].Older()},
        mNewer{mStreams[0].Newer(), mStreams[1].Newer(), mStreams[2].Newer(), mStreams[3].Newer()} {}
  CHAIN_INLINE Records Load() const { return {GatherPair<CircuitPair>(nRecords), GatherPair<SvfPair>(aRecords)}; }
  CHAIN_INLINE void Store(const Records& r) const {
    ScatterPair(r.n, nRecords);
    ScatterPair(r.a, aRecords);
  }
  CHAIN_INLINE void Step(Records& r, int32_t i) const {
    Pair n0, n1, a0, a1;
    MidBandStep(r, Interleave(in, i), n0, n1, a0, a1);
    Feed(i, n0, n1, a0, a1);
  }
  // Frame i's outputs of circuit N (its input, then zero) and circuit A, left and right.
  CHAIN_INLINE void Feed(int32_t i, Pair n0, Pair n1, Pair a0, Pair a1) const {
    mOlder[0][i] = n0[0];
    mOlder[1][i] = n0[1];
    mNewer[0][i] = n1[0];
    mNewer[1][i] = n1[1];
    mOlder[2][i] = a0[0];
    mOlder[3][i] = a0[1];
    mNewer[2][i] = a1[0];
    mNewer[3][i] = a1[1];
  }
  CHAIN_INLINE void Finish(int32_t n) {
    double decimated[4][kSubBlock];
    for (int k = 0; k < 4; ++k) mStreams[k].Finish(*decimators[k], n, decimated[k]);
    for (int32_t i = 0; i < n; ++i) {
      const Pair dn = {decimated[0][i], decimated[1][i]}, da = {decimated[2][i], decimated[3][i]};
      Pair y;
      Blend(dn, da, y, s.blend[blend][i]);
      Deinterleave(y, out, i);
    }
  }

  const StereoRecords<MidCircuitFilter> nRecords;
  const StereoRecords<StateVariableFilter> aRecords;
  const double (*const in)[kSubBlock];
  HalfBandDecimator* const decimators[4];  // circuit N's left and right, then circuit A's
  const int blend;
  double (*const out)[kSubBlock];
  const SubBlock& s;

 private:
  batched::DecimatorBatch mStreams[4];
  double* mOlder[4];
  double* mNewer[4];
};

// Frames 0 .. na - 1 of stage a and 0 .. nb - 1 of stage b, side by side where both have frames.
// The records a loop steps are plain copies, whose address is never taken, so that the compiler
// keeps them in registers; the gathered ones, filled through memcpy, it leaves in memory.
template <typename A, typename B>
CHAIN_INLINE void RunInterleaved(A& a, int32_t na, B& b, int32_t nb) {
  typename A::Records aRecords = a.Load();
  typename B::Records bRecords = b.Load();
  typename A::Records ra = aRecords;
  typename B::Records rb = bRecords;
  const int32_t both = std::min(na, nb);
  for (int32_t i = 0; i < both; ++i) {
    a.Step(ra, i);
    b.Step(rb, i);
  }
  for (int32_t k = both; k < na; ++k) a.Step(ra, k);
  for (int32_t k = both; k < nb; ++k) b.Step(rb, k);
  aRecords = ra;
  bRecords = rb;
  a.Store(aRecords);
  b.Store(bRecords);
}

// The first and the second pair of four lanes.
CHAIN_INLINE Pair Low(const Quad& v) { return Pair{v[0], v[1]}; }
CHAIN_INLINE Pair High(const Quad& v) { return Pair{v[2], v[3]}; }

// The four-lane records of a pair of stages.
using FourLanes = BandRecords<Quad>;

// The mid bands' eight decimators: circuit N's, then circuit A's, each as the mid bands' records
// (Mid A's left and right, then Mid B's, which run kLag frames behind).
using DecimatorLanes = batched::DecimatorLanes<kLag>;

// Lanes of fresh where stepped is set, else of kept.
CHAIN_INLINE void SelectLanes(const Quad& kept, const QuadMask& stepped, Quad& fresh) {
  fresh = stepped ? fresh : kept;
}
using CircuitQuad = circuit::Lanes<Quad>;
using SvfQuad = svf::Lanes<Quad>;
constexpr Quad CircuitQuad::*kCircuitFields[] = {
    &CircuitQuad::x,  &CircuitQuad::y,  &CircuitQuad::x1, &CircuitQuad::x2, &CircuitQuad::y1, &CircuitQuad::y2,
    &CircuitQuad::a0, &CircuitQuad::a1, &CircuitQuad::a2, &CircuitQuad::b0, &CircuitQuad::b1, &CircuitQuad::b2};
constexpr Quad SvfQuad::*kSvfFields[] = {&SvfQuad::a1,        &SvfQuad::a2,    &SvfQuad::a3,      &SvfQuad::m0,
                                         &SvfQuad::m1,        &SvfQuad::m2,    &SvfQuad::A,       &SvfQuad::sqrtA,
                                         &SvfQuad::ic1eq,     &SvfQuad::ic2eq, &SvfQuad::bandOut, &SvfQuad::lowOut,
                                         &SvfQuad::inMinusLow};
// A field added to a record must be added to its list, or SelectLanes would leave it stepped.
static_assert(std::size(kCircuitFields) * sizeof(Quad) == sizeof(CircuitQuad));
static_assert(std::size(kSvfFields) * sizeof(Quad) == sizeof(SvfQuad));
CHAIN_INLINE void SelectLanes(const FourLanes& kept, const QuadMask& stepped, FourLanes& fresh) {
  for (Quad CircuitQuad::*field : kCircuitFields) SelectLanes(kept.n.*field, stepped, fresh.n.*field);
  for (Quad SvfQuad::*field : kSvfFields) SelectLanes(kept.a.*field, stepped, fresh.a.*field);
}

// Where a stage's frame of one step sits: its sub-block (none while the stage has no frame) and the
// frame's place in it.
struct FrameRef {
  SubBlock* s;
  int32_t i;
};

// The four band stages of a block in four lanes, all in one loop over the frames, with the mid bands'
// decimators: the low band and Mid A (lanes 0, 1) on frame f, Mid B (lanes 2, 3 of the mid records)
// on frame f - kLag, the high band (lanes 2, 3 of the outer records) on f - 2 kLag. Every stage takes
// its input from a frame the stage before it made at least kLag steps earlier, except Mid A, which
// takes the low band's frame just made, so the stages' chains of dependent operations overlap
// instead of waiting on each other. A stage without a frame in a step (at the ends of a block) steps
// on silence, and its lanes are put back as they were.
class BandLanes {
 public:
  // Inlined like the steps, so that each variant loads and stores its lanes with its own instructions.
  CHAIN_INLINE explicit BandLanes(TARNIVO& p) : mPlugin(p), mDecimators(DecimatorRecords(p)) {
    CircuitFilterBank& c = p.circuitFilters;
    const auto lowShelf = p.LowShelf(), highShelf = p.HighShelf(), midA = p.MidABell(), midB = p.MidBBell();
    lanes::Gather(mOuter.n, &c.low[0], &c.low[1], &c.high[0], &c.high[1]);
    lanes::Gather(mOuter.a, lowShelf.left, lowShelf.right, highShelf.left, highShelf.right);
    lanes::Gather(mMid.n, &c.midA[0], &c.midA[1], &c.midB[0], &c.midB[1]);
    lanes::Gather(mMid.a, midA.left, midA.right, midB.left, midB.right);
    mDecimators.Load();
  }
  BandLanes(const BandLanes&) = delete;
  BandLanes& operator=(const BandLanes&) = delete;
  CHAIN_INLINE ~BandLanes() {
    FourLanes outer = mOuter, mid = mMid;
    CircuitFilterBank& c = mPlugin.circuitFilters;
    const auto lowShelf = mPlugin.LowShelf(), highShelf = mPlugin.HighShelf(), midA = mPlugin.MidABell(),
               midB = mPlugin.MidBBell();
    lanes::Scatter(outer.n, &c.low[0], &c.low[1], &c.high[0], &c.high[1]);
    lanes::Scatter(outer.a, lowShelf.left, lowShelf.right, highShelf.left, highShelf.right);
    lanes::Scatter(mid.n, &c.midA[0], &c.midA[1], &c.midB[0], &c.midB[1]);
    lanes::Scatter(mid.a, midA.left, midA.right, midB.left, midB.right);
    mDecimators.Store();
  }

  // Steps first .. first + n - 1 of a sub-block; step k's frames are where frameOf says. kAllStep: every
  // stage has its frame in every one of these steps.
  template <bool kAllStep, typename FrameOf>
  CHAIN_INLINE void Run(int32_t first, int32_t n, const FrameOf& frameOf) {
    FourLanes outer = mOuter, mid = mMid;
    for (int32_t k = first; k < first + n; ++k) {
      const FrameRef low = frameOf(k, 0), midB = frameOf(k, 1), high = frameOf(k, 2);
      Step<kAllStep>(outer, mid, k, low, midB, high);
    }
    mOuter = outer;
    mMid = mid;
  }
  CHAIN_INLINE void ShiftHistory(int32_t n) { mDecimators.ShiftHistory(n); }

 private:
  // In lane order: circuit N's decimators of Mid A and Mid B, then circuit A's.
  static DecimatorLanes DecimatorRecords(TARNIVO& p) {
    const BandDecimators a = p.MidADecimators(), b = p.MidBDecimators();
    HalfBandDecimator* const records[8] = {a.n.left, a.n.right, b.n.left, b.n.right,
                                           a.a.left, a.a.right, b.a.left, b.a.right};
    return DecimatorLanes(records);
  }

  template <bool kAllStep>
  CHAIN_INLINE void Step(FourLanes& outer, FourLanes& mid, int32_t k, const FrameRef& low, const FrameRef& midB,
                         const FrameRef& high) {
    static const double kNone[4] = {};
    const SubBlock& sl = low.s ? *low.s : kSilence;
    const SubBlock& sb = midB.s ? *midB.s : kSilence;
    const SubBlock& sh = high.s ? *high.s : kSilence;
    const int32_t il = low.s ? low.i : 0, ib = midB.s ? midB.i : 0, ih = high.s ? high.i : 0;
    const FourLanes outerBefore = outer, midBefore = mid;

    // The low band and the high band.
    const Quad lowBand = {-1.0, -1.0, 1.0, 1.0};
    const Quad x = {sl.mix[0][il], sl.mix[1][il], sh.midB[0][ih], sh.midB[1][ih]};
    Quad yn, ya, y;
    OuterBandStep(outer, lowBand, x, yn, ya);
    Blend(yn, ya, y, low.s ? sl.blend[0][il] : kNone, high.s ? sh.blend[3][ih] : kNone);
    if (high.s) Deinterleave(High(y), high.s->high, ih);

    // Mid A on the low band's frame, Mid B on the frame Mid A made kLag steps ago.
    const Quad u = {y[0], y[1], sb.midA[0][ib], sb.midA[1][ib]};
    Quad n0, n1, a0, a1;
    MidBandStep(mid, u, n0, n1, a0, a1);
    const QuadMask midStepping = {-(low.s != nullptr), -(low.s != nullptr), -(midB.s != nullptr), -(midB.s != nullptr)};
    mDecimators.template Feed<kAllStep>(k, n0, n1, a0, a1, midStepping);
    Quad dn, da;
    mDecimators.Decimate(k, dn, da);
    mDecimators.Advance();
    Quad z;
    Blend(dn, da, z, low.s ? sl.blend[1][il] : kNone, midB.s ? sb.blend[2][ib] : kNone);
    if (low.s) Deinterleave(Low(z), low.s->midA, il);
    if (midB.s) Deinterleave(High(z), midB.s->midB, ib);

    if constexpr (!kAllStep) {
      const QuadMask outerStepping = {-(low.s != nullptr), -(low.s != nullptr), -(high.s != nullptr),
                                      -(high.s != nullptr)};
      SelectLanes(outerBefore, outerStepping, outer);
      SelectLanes(midBefore, midStepping, mid);
    }
  }

  TARNIVO& mPlugin;
  FourLanes mOuter, mMid;
  DecimatorLanes mDecimators;
};

// A frame that finds the power off passes its input through exactly.
CHAIN_INLINE void Output(const SubBlock& s, const double* inL, const double* inR, double* outL, double* outR) {
  for (int32_t i = 0; i < s.n; ++i) {
    if (s.powered[i]) {
      const Pair y = kOutputFactor * ((-Interleave(s.high, i) - s.offset[i]) * Load(s.gainOut[i])) / Load(s.trimOut[i]);
      outL[i] = y[0];
      outR[i] = y[1];
    } else {
      outL[i] = inL[i];
      outR[i] = inR[i];
    }
  }
}

// Where each stage's frame of step k of a sub-block is: the low band and Mid A on frame offset + k,
// Mid B kLag frames behind, the high band 2 kLag behind; a frame before the sub-block is the previous
// sub-block's, one past the block's end or before its start is none.
struct FrameMap {
  SubBlock* cur;
  SubBlock* prev;
  int32_t offset;
  CHAIN_INLINE FrameRef operator()(int32_t k, int lag) const {
    const int32_t i = offset + k - lag * kLag;
    if (i >= cur->n) return FrameRef{nullptr, 0};
    if (i >= 0) return FrameRef{cur, i};
    if (prev) return FrameRef{prev, prev->n + i};
    return FrameRef{nullptr, 0};
  }
};

// The four-lane chain: sub-blocks through the input stages, the bands in one loop over the block's
// frames (see BandLanes), each sub-block's output once the high band has made all its frames.
CHAIN_INLINE void RunFourLaneChain(TARNIVO& p, double** inputs, double** outputs, int32_t nFrames, SubBlock* ring) {
  if (nFrames <= 0) return;
  BandLanes bands(p);
  const int32_t subBlocks = (nFrames + kSubBlock - 1) / kSubBlock;
  SubBlock* prev = nullptr;
  bool prevDone = true;  // whether prev's output is written
  for (int32_t j = 0; j < subBlocks; ++j) {
    SubBlock& cur = ring[j % 2];
    cur.start = j * kSubBlock;
    cur.n = std::min(kSubBlock, nFrames - cur.start);
    ReadFields(p, cur);
    StepSmoothers(p, cur);
    InputFilters(p, cur, inputs[0] + cur.start, inputs[1] + cur.start);
    InputStage(p, cur);
    const FrameMap frames{&cur, prev, 0};
    if (prev) {
      bands.Run<true>(0, cur.n, frames);
    } else {
      // The block's first steps, before Mid B and the high band have frames.
      const int32_t head = std::min(cur.n, 2 * kLag);
      bands.Run<false>(0, head, frames);
      bands.Run<true>(head, cur.n - head, frames);
    }
    bands.ShiftHistory(cur.n);
    // The high band has now made the frames up to cur.n - 1 - 2 kLag of this sub-block.
    if (!prevDone && cur.n >= 2 * kLag) {
      Output(*prev, inputs[0] + prev->start, inputs[1] + prev->start, outputs[0] + prev->start,
             outputs[1] + prev->start);
      prevDone = true;
    }
    if (j + 1 < subBlocks) {
      prev = &cur;
      prevDone = false;
    } else {
      // The block's last steps, after the low band and Mid A have run out of frames.
      bands.Run<false>(0, 2 * kLag, FrameMap{&cur, prev, cur.n});
      if (!prevDone) {
        Output(*prev, inputs[0] + prev->start, inputs[1] + prev->start, outputs[0] + prev->start,
               outputs[1] + prev->start);
      }
      Output(cur, inputs[0] + cur.start, inputs[1] + cur.start, outputs[0] + cur.start, outputs[1] + cur.start);
    }
  }
}

// The sub-blocks of a block run through the stages as through a pipeline, three sub-blocks in flight:
// while sub-block j passes the input stages, the low band and Mid A, sub-block j - 1 passes Mid B and
// sub-block j - 2 the high band and the output. Every record still sees its own calls in order.
CHAIN_INLINE void RunTwoLaneChain(TARNIVO& p, double** inputs, double** outputs, int32_t nFrames, SubBlock* ring) {
  const int32_t subBlocks = (nFrames + kSubBlock - 1) / kSubBlock;
  for (int32_t j = 0; j < subBlocks + 2; ++j) {
    SubBlock* const cur = j < subBlocks ? &ring[j % 3] : nullptr;
    SubBlock* const midB = j >= 1 && j - 1 < subBlocks ? &ring[(j - 1) % 3] : nullptr;
    SubBlock* const high = j >= 2 ? &ring[(j - 2) % 3] : nullptr;
    SubBlock& none = ring[(j + 1) % 3];  // where a stage without a sub-block writes; never read
    if (cur) {
      cur->start = j * kSubBlock;
      cur->n = std::min(kSubBlock, nFrames - cur->start);
      ReadFields(p, *cur);
      StepSmoothers(p, *cur);
      InputFilters(p, *cur, inputs[0] + cur->start, inputs[1] + cur->start);
      InputStage(p, *cur);
    }
    SubBlock& l = cur ? *cur : none;
    SubBlock& h = high ? *high : none;
    SubBlock& b = midB ? *midB : none;
    // A stage without a sub-block reads silence.
    const SubBlock& lr = cur ? *cur : kSilence;
    const SubBlock& hr = high ? *high : kSilence;
    const SubBlock& br = midB ? *midB : kSilence;
    CircuitFilterBank& c = p.circuitFilters;
    OuterBand<LowCircuitFilter, true> lowBand{Channels(c.low), p.LowShelf(), 0, lr.mix, l.low, lr};
    OuterBand<HighCircuitFilter, false> highBand{Channels(c.high), p.HighShelf(), 3, hr.midB, h.high, hr};
    const MidStage midAStage{Channels(c.midA), p.MidABell(), p.MidADecimators(), 1, l.low, l.midA, lr};
    const MidStage midBStage{Channels(c.midB), p.MidBBell(), p.MidBDecimators(), 2, br.midA, b.midB, br};
    const int32_t nl = cur ? cur->n : 0, nh = high ? high->n : 0, nb = midB ? midB->n : 0;
    MidBand midABand(midAStage), midBBand(midBStage);
    RunInterleaved(lowBand, nl, highBand, nh);
    RunInterleaved(midABand, nl, midBBand, nb);
    midABand.Finish(nl);
    midBBand.Finish(nb);
    if (high) {
      const int32_t at = high->start;
      Output(*high, inputs[0] + at, inputs[1] + at, outputs[0] + at, outputs[1] + at);
    }
  }
}

// The variants (see ChainVariant). A processor with AVX2 but not AVX-512 takes the two-lane layout in
// AVX2: with 16 registers the four-lane band loop would keep its records in memory. The four-lane
// layout in SSE2 runs on any x86-64 processor, slowly, so that the tests can check it everywhere.
void TwoLanesSse2(TARNIVO& p, double** inputs, double** outputs, int32_t nFrames, SubBlock* ring) {
  RunTwoLaneChain(p, inputs, outputs, nFrames, ring);
}
void FourLanesSse2(TARNIVO& p, double** inputs, double** outputs, int32_t nFrames, SubBlock* ring) {
  RunFourLaneChain(p, inputs, outputs, nFrames, ring);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TARNIVO_WIDE_CHAIN 1
__attribute__((target("avx2"))) void TwoLanesAvx2(TARNIVO& p, double** inputs, double** outputs, int32_t nFrames,
                                                  SubBlock* ring) {
  RunTwoLaneChain(p, inputs, outputs, nFrames, ring);
}
// AVX-512's 32 registers hold the four-lane band loop's records.
__attribute__((target("avx2,avx512f,avx512vl"))) void FourLanesAvx512(TARNIVO& p, double** inputs, double** outputs,
                                                                      int32_t nFrames, SubBlock* ring) {
  RunFourLaneChain(p, inputs, outputs, nFrames, ring);
}
#endif

std::atomic<ChainLayout> gLayout{ChainLayout::kByWidth};

}  // namespace

struct ChainSubBlocks {
  SubBlock ring[kSubBlocksHeld];
};

void ChainSubBlocksDeleter::operator()(ChainSubBlocks* subBlocks) const { delete subBlocks; }

std::unique_ptr<ChainSubBlocks, ChainSubBlocksDeleter> MakeChainSubBlocks() {
  return std::unique_ptr<ChainSubBlocks, ChainSubBlocksDeleter>(new ChainSubBlocks);
}

void UseChainLayout(ChainLayout layout) { gLayout.store(layout, std::memory_order_relaxed); }
ChainLayout ChainLayoutInUse() { return gLayout.load(std::memory_order_relaxed); }

ChainVariant ChainVariantFor(ChainLayout layout, int width) {
  const bool four = layout == ChainLayout::kFourLanes || (layout == ChainLayout::kByWidth && width >= 8);
#ifdef TARNIVO_WIDE_CHAIN
  if (four) return width >= 8 ? ChainVariant::kFourLanesAvx512 : ChainVariant::kFourLanesSse2;
  return width >= 4 ? ChainVariant::kTwoLanesAvx2 : ChainVariant::kTwoLanesSse2;
#else
  return four ? ChainVariant::kFourLanesSse2 : ChainVariant::kTwoLanesSse2;
#endif
}

void TARNIVO::RunSampleChain(double** inputs, double** outputs, int32_t nFrames) {
  SubBlock* const ring = chainSubBlocks->ring;
  switch (ChainVariantFor(ChainLayoutInUse(), lanes::WidthInUse())) {
#ifdef TARNIVO_WIDE_CHAIN
    case ChainVariant::kFourLanesAvx512: return FourLanesAvx512(*this, inputs, outputs, nFrames, ring);
    case ChainVariant::kTwoLanesAvx2: return TwoLanesAvx2(*this, inputs, outputs, nFrames, ring);
#endif
    case ChainVariant::kFourLanesSse2: return FourLanesSse2(*this, inputs, outputs, nFrames, ring);
    default: return TwoLanesSse2(*this, inputs, outputs, nFrames, ring);
  }
}
