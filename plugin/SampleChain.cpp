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
#include <cstring>
#include <type_traits>

#include "dsp/BatchedHalfBand.h"
#include "dsp/Lanes.h"
#include "plugin/TARNIVO.h"

namespace {

using lanes::Pair;
using lanes::Quad;

// The whole chain is compiled twice, for SSE2 and for AVX2, each copy with every stage inlined.
#define CHAIN_INLINE [[gnu::always_inline]] inline

constexpr int32_t kStretch = batched::kMaxCalls;

// Each of the five mixes weighs its two paths by shares that sum to 100, so the signal arrives 10^10
// times too loud; 10^-10.02 takes that back and 0.4 dB more.
const double kOutputFactor = std::pow(10.0, -10.02);

// One NaN or infinity would otherwise sit in the recursive filters' states for good.
CHAIN_INLINE double Mend(double x) { return std::isfinite(x) ? x : 0.0; }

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

// The values of one stretch, frame by frame.
struct Stretch {
  int32_t n = 0;
  int32_t start = 0;  // its first frame in the block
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

// Zeros throughout, in place of the stretch of a stage that has none.
const Stretch kSilence{};

CHAIN_INLINE void ReadFields(TARNIVO& p, Stretch& s) {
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
// The targets are read once for the stretch: a change another thread makes during the stretch then
// counts from the next one, as if it had landed just after this one started, which the frame loop
// could have seen as well.
CHAIN_INLINE void StepSmoothers(TARNIVO& p, Stretch& s) {
  int32_t powered = 0;
  for (int32_t i = 0; i < s.n; ++i) powered += s.powered[i];
  double trim[4 * kStretch], gain[2 * kStretch];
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
CHAIN_INLINE Lanes GatherPair(const Record* records) {
  Lanes l;
  lanes::Gather(l, &records[0], &records[1]);
  return l;
}
template <typename Lanes, typename Record>
CHAIN_INLINE void ScatterPair(const Lanes& l, Record* records) {
  lanes::Scatter(l, &records[0], &records[1]);
}
using CircuitPair = circuit::Lanes<Pair>;
using SvfPair = svf::Lanes<Pair>;

template <typename Record>
CHAIN_INLINE Pair CircuitStep(Record& r, Pair u) {
  Pair y;
  circuit::Step(r, u, y);
  return y;
}
CHAIN_INLINE Pair SvfStep(SvfPair& r, Pair x) {
  Pair y;
  svf::Step(r, x, y);
  return y;
}

CHAIN_INLINE Pair LeftRight(const double (*channels)[kStretch], int32_t i) { return Pair{channels[0][i], channels[1][i]}; }
CHAIN_INLINE void Split(Pair v, double (*channels)[kStretch], int32_t i) {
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

// Offset, high-pass, low-pass and trim.
CHAIN_INLINE void InputFilters(TARNIVO& p, Stretch& s, const double* inL, const double* inR) {
  SvfPair hpRecords = GatherPair<SvfPair>(p.svFilters + slot::kHighpass);
  SvfPair lpRecords = GatherPair<SvfPair>(p.svFilters + slot::kLowpass);
  SvfPair hp = hpRecords, lp = lpRecords;
  for (int32_t i = 0; i < s.n; ++i) {
    const Pair in = Pair{Mend(inL[i]), Mend(inR[i])} + s.offset[i];
    Split(SvfStep(lp, SvfStep(hp, in)) * Load(s.trimIn[i]), s.x, i);
  }
  hpRecords = hp;
  lpRecords = lp;
  ScatterPair(hpRecords, p.svFilters + slot::kHighpass);
  ScatterPair(lpRecords, p.svFilters + slot::kLowpass);
}

// The input stage's two curves over a batch of n values: out[k] = Shape(u[k]) / divisor[k], with
// curve A (0.9 tanh(u³) - 0.02 tanh(u⁴)) + u and curve N the same with tanh(u) in place of u, where
// u³ = (u u) u and u⁴ = u u³. All the tanh of a batch run in lanes at once. n <= 2 * kStretch.
template <bool kCurveN>
CHAIN_INLINE void Curves(const double* u, const double* divisor, int32_t n, double* out) {
  double t[3 * 2 * kStretch];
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

// The frames a curve runs over: those listed, or all of a stretch (frames[k] = k), where the values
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
  double in[kStretch], w0[kStretch], w1[kStretch], u[2 * kStretch], d[2 * kStretch], y[2 * kStretch],
      out[kStretch];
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
  double u[kStretch], d[kStretch], out[kStretch];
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
CHAIN_INLINE void CurvesOver(TARNIVO& p, const Stretch& s, const Frames& frames, int32_t m, bool twice,
                             double (*curveA)[kStretch], double (*curveN)[kStretch]) {
  if (m <= 0) return;
  for (int c = 0; c < 2; ++c) {
    if (!twice) {
      PlainCurve<false>(frames, m, s.x[c], s.driveA, curveA[c]);
      PlainCurve<true>(frames, m, s.x[c], s.driveN, curveN[c]);
    } else {
      HalfBandFilter* h = p.halfBandFilters;
      using slot::CurveDown, slot::CurveUp, slot::kCurveAFilters, slot::kCurveNFilters;
      OversampledCurve<false>(h[CurveUp(kCurveAFilters, c)], h[CurveDown(kCurveAFilters, c)], frames, m, s.x[c],
                              s.driveA, curveA[c]);
      OversampledCurve<true>(h[CurveUp(kCurveNFilters, c)], h[CurveDown(kCurveNFilters, c)], frames, m, s.x[c],
                             s.driveN, curveN[c]);
    }
  }
}

CHAIN_INLINE void InputStage(TARNIVO& p, Stretch& s) {
  double curveA[2][kStretch], curveN[2][kStretch];
  // Frames whose input stage runs at twice the rate, and the others.
  int32_t twice[kStretch], once[kStretch];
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
      StoreQuad(s.mix[c] + i, (100.0 - v) * n + v * a);
    }
    for (; i < s.n; ++i) s.mix[c][i] = (100.0 - s.amount[i]) * curveN[c][i] + s.amount[i] * curveA[c][i];
  }
}

// w: one frame's four blend steps; channel c weighs circuit N with the first of its two, A with the
// second.
CHAIN_INLINE Pair Blend(const double* w, Pair n, Pair a) {
  return (100.0 - Pair{w[0], w[2]}) * n + Pair{w[1], w[3]} * a;
}

// The band stages. A stage names its records and the stretch it works on; Together takes the records
// into lanes (left, right) for one stretch, runs Step frame by frame and puts them back. Two stages
// that work on different stretches step side by side, so their recursions, each bound by its own
// chain of dependent operations, overlap.

// Circuit N and circuit A of the low band or the high band, at the sample rate. The low band feeds
// circuit N the negated mix and circuit A the mix; the high band circuit N its input and circuit A
// the negation.
template <typename Circuit, bool kLowBand>
struct OuterBand {
  struct Records {
    CircuitPair n;
    SvfPair a;
  };
  CHAIN_INLINE Records Load() const { return {GatherPair<CircuitPair>(nRecords), GatherPair<SvfPair>(aRecords)}; }
  CHAIN_INLINE void Store(const Records& r) const {
    ScatterPair(r.n, nRecords);
    ScatterPair(r.a, aRecords);
  }
  CHAIN_INLINE void Step(Records& r, int32_t i) const {
    const Pair x = LeftRight(in, i);
    const Pair n = CircuitStep(r.n, kLowBand ? -x : x);
    const Pair a = SvfStep(r.a, kLowBand ? x : -x);
    Split(Blend(s.blend[blend][i], n, a), out, i);
  }

  Circuit* nRecords;
  StateVariableFilter* aRecords;
  int blend;
  const double (*in)[kStretch];
  double (*out)[kStretch];
  const Stretch& s;
};

// A mid band at twice the rate: each filter once with the frame's input and once with zero, the two
// results going straight into the decimators' streams (N left, N right, A left, A right). Circuit N
// gets the input, circuit A its negation. Finish decimates and blends.
// What a mid band works on in one stretch: its records and decimators, its input, its output and the
// stretch whose blend steps it takes.
struct MidStage {
  MidCircuitFilter* nRecords;
  StateVariableFilter* aRecords;
  HalfBandDecimator* decimators[4];  // circuit N's left and right, then circuit A's
  int blend;
  const double (*in)[kStretch];
  double (*out)[kStretch];
  const Stretch& s;
};

class MidBand {
 public:
  struct Records {
    CircuitPair n;
    SvfPair a;
  };
  CHAIN_INLINE explicit MidBand(const MidStage& stage)
      : nRecords(stage.nRecords), aRecords(stage.aRecords), in(stage.in),
        decimators{stage.decimators[0], stage.decimators[1], stage.decimators[2], stage.decimators[3]},
        blend(stage.blend), out(stage.out), s(stage.s),
        streams_{batched::DecimatorStretch(*decimators[0]), batched::DecimatorStretch(*decimators[1]),
                 batched::DecimatorStretch(*decimators[2]), batched::DecimatorStretch(*decimators[3])},
        older_{streams_[0].Older(), streams_[1].Older(), streams_[2].Older(), streams_[3].Older()},
        newer_{streams_[0].Newer(), streams_[1].Newer(), streams_[2].Newer(), streams_[3].Newer()} {}
  CHAIN_INLINE Records Load() const { return {GatherPair<CircuitPair>(nRecords), GatherPair<SvfPair>(aRecords)}; }
  CHAIN_INLINE void Store(const Records& r) const {
    ScatterPair(r.n, nRecords);
    ScatterPair(r.a, aRecords);
  }
  CHAIN_INLINE void Step(Records& r, int32_t i) const {
    const Pair x = LeftRight(in, i), zero = {};
    const Pair n0 = CircuitStep(r.n, x), n1 = CircuitStep(r.n, zero);
    const Pair a0 = SvfStep(r.a, -x), a1 = SvfStep(r.a, zero);
    Keep(i, n0, n1, a0, a1);
  }
  // Frame i's outputs of circuit N (its input, then zero) and circuit A, left and right.
  CHAIN_INLINE void Keep(int32_t i, Pair n0, Pair n1, Pair a0, Pair a1) const {
    older_[0][i] = n0[0];
    older_[1][i] = n0[1];
    newer_[0][i] = n1[0];
    newer_[1][i] = n1[1];
    older_[2][i] = a0[0];
    older_[3][i] = a0[1];
    newer_[2][i] = a1[0];
    newer_[3][i] = a1[1];
  }
  CHAIN_INLINE void Finish(int32_t n) {
    double decimated[4][kStretch];
    for (int k = 0; k < 4; ++k) streams_[k].Finish(*decimators[k], n, decimated[k]);
    for (int32_t i = 0; i < n; ++i) {
      const Pair dn = {decimated[0][i], decimated[1][i]}, da = {decimated[2][i], decimated[3][i]};
      Split(Blend(s.blend[blend][i], dn, da), out, i);
    }
  }

  MidCircuitFilter* const nRecords;
  StateVariableFilter* const aRecords;
  const double (*const in)[kStretch];
  HalfBandDecimator* const decimators[4];  // circuit N's left and right, then circuit A's
  const int blend;
  double (*const out)[kStretch];
  const Stretch& s;

 private:
  batched::DecimatorStretch streams_[4];
  double* older_[4];
  double* newer_[4];
};

// Frames from .. na - 1 of stage a and from .. nb - 1 of stage b, side by side where both have
// frames, with the records held in locals throughout.
template <typename A, typename B>
CHAIN_INLINE void Together(A& a, int32_t na, B& b, int32_t nb, int32_t from = 0) {
  typename A::Records aRecords = a.Load();
  typename B::Records bRecords = b.Load();
  typename A::Records ra = aRecords;
  typename B::Records rb = bRecords;
  const int32_t both = std::min(na, nb);
  int32_t i = from;
  for (; i < both; ++i) {
    a.Step(ra, i);
    b.Step(rb, i);
  }
  for (int32_t k = i; k < na; ++k) a.Step(ra, k);
  for (int32_t k = i; k < nb; ++k) b.Step(rb, k);
  aRecords = ra;
  bRecords = rb;
  a.Store(aRecords);
  b.Store(bRecords);
}

// Where there are four lanes, the two stages of a Together share them: the first stage's left and
// right records, then the second's. The frames both stages have run in the four lanes, the rest as
// above.
CHAIN_INLINE Pair Low(const Quad& v) { return Pair{v[0], v[1]}; }
CHAIN_INLINE Pair High(const Quad& v) { return Pair{v[2], v[3]}; }

using Mask = long long __attribute__((vector_size(32)));

// The four-lane records of a pair of stages, and their step.
struct FourLanes {
  circuit::Lanes<Quad> n;
  svf::Lanes<Quad> a;
};

template <typename First, typename Second>
CHAIN_INLINE FourLanes Gather(const First& first, const Second& second) {
  FourLanes r;
  lanes::Gather(r.n, &first.nRecords[0], &first.nRecords[1], &second.nRecords[0], &second.nRecords[1]);
  lanes::Gather(r.a, &first.aRecords[0], &first.aRecords[1], &second.aRecords[0], &second.aRecords[1]);
  return r;
}
// Back into the records of the stages that stepped; the lanes of a stage that rode along are dropped.
template <typename First, typename Second>
CHAIN_INLINE void Scatter(const FourLanes& r, First& first, Second& second, bool firstStepped = true,
                          bool secondStepped = true) {
  std::remove_reference_t<decltype(first.nRecords[0])> firstN[2];
  std::remove_reference_t<decltype(second.nRecords[0])> secondN[2];
  StateVariableFilter firstA[2], secondA[2];
  auto* const fn = firstStepped ? first.nRecords : firstN;
  auto* const sn = secondStepped ? second.nRecords : secondN;
  StateVariableFilter* const fa = firstStepped ? first.aRecords : firstA;
  StateVariableFilter* const sa = secondStepped ? second.aRecords : secondA;
  lanes::Scatter(r.n, &fn[0], &fn[1], &sn[0], &sn[1]);
  lanes::Scatter(r.a, &fa[0], &fa[1], &sa[0], &sa[1]);
}

// Frame i of the low band (lanes 0, 1) and the high band (2, 3): the low band's circuit N and the
// high band's circuit A take the negated input.
template <typename LowStage, typename HighStage>
CHAIN_INLINE void OuterStep(FourLanes& r, const LowStage& low, const HighStage& high, int32_t i) {
  const Quad negateN = {-1.0, -1.0, 1.0, 1.0}, negateA = {1.0, 1.0, -1.0, -1.0};
  const Quad x = {low.in[0][i], low.in[1][i], high.in[0][i], high.in[1][i]};
  Quad xn, xa, yn, ya;
  lanes::FlipSigns(x, negateN, xn);
  lanes::FlipSigns(x, negateA, xa);
  circuit::Step(r.n, xn, yn);
  svf::Step(r.a, xa, ya);
  const double* wl = low.s.blend[low.blend][i];
  const double* wh = high.s.blend[high.blend][i];
  const Quad y = (100.0 - Quad{wl[0], wl[2], wh[0], wh[2]}) * yn + Quad{wl[1], wl[3], wh[1], wh[3]} * ya;
  Split(Low(y), low.out, i);
  Split(High(y), high.out, i);
}

// Frame i of the first mid band (lanes 0, 1) and the second (2, 3).
CHAIN_INLINE void MidStep(FourLanes& r, const MidBand& first, const MidBand& second, int32_t i) {
  const Quad zero = {};
  const Quad x = {first.in[0][i], first.in[1][i], second.in[0][i], second.in[1][i]};
  const Quad minus = -x;
  Quad n0, n1, a0, a1;
  circuit::Step(r.n, x, n0);
  circuit::Step(r.n, zero, n1);
  svf::Step(r.a, minus, a0);
  svf::Step(r.a, zero, a1);
  first.Keep(i, Low(n0), Low(n1), Low(a0), Low(a1));
  second.Keep(i, High(n0), High(n1), High(a0), High(a1));
}

// Frames from .. of a pair of stages: four lanes where both have frames, the rest two lanes wide.
template <typename LowStage, typename HighStage>
CHAIN_INLINE void OuterBandsInFourLanes(LowStage& low, int32_t nl, HighStage& high, int32_t nh, int32_t from) {
  const int32_t both = std::max(std::min(nl, nh), from);
  if (both > from) {
    FourLanes records = Gather(low, high);
    FourLanes r = records;
    for (int32_t i = from; i < both; ++i) OuterStep(r, low, high, i);
    records = r;
    Scatter(records, low, high);
  }
  Together(low, nl, high, nh, both);
}

CHAIN_INLINE void MidBandsInFourLanes(MidBand& first, int32_t na, MidBand& second, int32_t nb, int32_t from) {
  const int32_t both = std::max(std::min(na, nb), from);
  if (both > from) {
    FourLanes records = Gather(first, second);
    FourLanes r = records;
    for (int32_t i = from; i < both; ++i) MidStep(r, first, second, i);
    records = r;
    Scatter(records, first, second);
  }
  Together(first, na, second, nb, both);
}

// The decimators of both mid bands in four lanes, circuit N's and circuit A's apart: Mid A's left and
// right, then Mid B's, as the mid bands' records. A stream holds the decimators' calls in order, each
// call's older sample and then its newer one, after the 65 entries of the history (oldest first), so
// that the record's window for the call of frame i ends at entry kHistory + 2 i. Each lane sums in the
// record's own order, the terms at zero taps left out where that cannot change a bit (see
// batched::Decimate); the older samples, which meet the zero taps, are checked as they come.
class DecimatorLanes {
 public:
  static constexpr int32_t kHistory = HalfBandDecimator::kLength;

  DecimatorLanes(HalfBandDecimator* a0, HalfBandDecimator* a1, HalfBandDecimator* b0, HalfBandDecimator* b1)
      : records_{a0, a1, b0, b1} {}
  // The history from the records, which the window then holds in entries 0 .. kHistory - 1.
  CHAIN_INLINE void Load() {
    for (int32_t m = 0; m < kHistory; ++m) {
      stream_[kHistory - 1 - m] =
          Quad{records_[0]->history[m], records_[1]->history[m], records_[2]->history[m], records_[3]->history[m]};
    }
    safe_ = Mask{-1, -1, -1, -1};
    for (int32_t m = 1; m < kHistory - 1; m += 2) Check(stream_[kHistory - 1 - m]);
  }
  // The call of frame i, from the calls before it: only the zero taps would meet frame i's own samples.
  CHAIN_INLINE void Decimate(int32_t i, Quad& out) const {
    const Quad* const w = stream_ + kHistory + 2 * i;
    Quad sum = {};
    for (int k = 0; k < HalfBandDecimator::kCentre / 2; ++k) {
      const double tap = halfband::kDecimatorTaps[2 * k + 1];
      sum += tap * (w[-(2 * k + 1)] + w[-(HalfBandDecimator::kLength - 1) + 2 * k + 1]);
    }
    sum = sum + 0.5 * w[-HalfBandDecimator::kCentre];
    out = sum + sum;
  }
  CHAIN_INLINE void Keep(int32_t i, const Quad& older, const Quad& newer) {
    stream_[kHistory + 2 * i] = older;
    stream_[kHistory + 2 * i + 1] = newer;
    Check(older);
  }
  bool Exact() const { return (safe_[0] & safe_[1] & safe_[2] & safe_[3]) != 0; }
  // After n calls the window moves on, so that the history is again in entries 0 .. kHistory - 1,
  // except in the lanes that did not step, which keep the history they had.
  CHAIN_INLINE void Slide(int32_t n, const Mask& stepped) {
    for (int32_t k = 0; k < kHistory; ++k) stream_[k] = stepped ? stream_[2 * n + k] : stream_[k];
  }
  // The history back into the records.
  CHAIN_INLINE void Store() const {
    for (int32_t m = 0; m < kHistory; ++m) {
      const Quad& v = stream_[kHistory - 1 - m];
      for (int l = 0; l < 4; ++l) records_[l]->history[m] = v[l];
    }
    for (HalfBandDecimator* r : records_)
      std::memcpy(r->coefficients, halfband::kDecimatorTaps, sizeof halfband::kDecimatorTaps);
  }

 private:
  CHAIN_INLINE void Check(const Quad& v) {
    const Quad a = __builtin_bit_cast(Quad, __builtin_bit_cast(Mask, v) & ~(1LL << 63));
    safe_ &= a < 1e300;  // false for NaN
  }

  HalfBandDecimator* const records_[4];
  Mask safe_ = {-1, -1, -1, -1};
  Quad stream_[kHistory + 2 * kStretch];
};

// Lanes of fresh where stepped is set, else of kept.
CHAIN_INLINE void Pick(const Quad& kept, const Mask& stepped, Quad& fresh) { fresh = stepped ? fresh : kept; }
CHAIN_INLINE void Pick(const FourLanes& kept, const Mask& stepped, FourLanes& fresh) {
  using N = circuit::Lanes<Quad>;
  using A = svf::Lanes<Quad>;
  for (Quad N::*field : {&N::x, &N::y, &N::x1, &N::x2, &N::y1, &N::y2, &N::a0, &N::a1, &N::a2, &N::b0, &N::b1, &N::b2})
    Pick(kept.n.*field, stepped, fresh.n.*field);
  for (Quad A::*field : {&A::a1, &A::a2, &A::a3, &A::m0, &A::m1, &A::m2, &A::A, &A::sqrtA, &A::ic1eq, &A::ic2eq,
                         &A::bandOut, &A::lowOut, &A::inMinusLow})
    Pick(kept.a.*field, stepped, fresh.a.*field);
}

// The band records of a block in four lanes (the outer bands', the mid bands' and the mid bands'
// decimators), held from stretch to stretch while the four-lane loop runs, and put back into the
// records whenever another road needs them there.
class BandLanes {
 public:
  explicit BandLanes(TARNIVO& p)
      : p_(p),
        decimatorsN_(&p.halfBandDecimators[slot::kMidADecimatorsN], &p.halfBandDecimators[slot::kMidADecimatorsN + 1],
                     &p.halfBandDecimators[slot::kMidBDecimatorsN], &p.halfBandDecimators[slot::kMidBDecimatorsN + 1]),
        decimatorsA_(&p.halfBandDecimators[slot::kMidADecimatorsA], &p.halfBandDecimators[slot::kMidADecimatorsA + 1],
                     &p.halfBandDecimators[slot::kMidBDecimatorsA],
                     &p.halfBandDecimators[slot::kMidBDecimatorsA + 1]) {}
  BandLanes(const BandLanes&) = delete;
  BandLanes& operator=(const BandLanes&) = delete;

  // One loop steps all four band stages, the mid bands' decimators included, so that the chains of
  // the outer bands and of the mid bands overlap and the decimators' sums fill the time the chains
  // leave: frame i of Mid A takes the low band's frame i, just made. At the ends of a block a stage
  // may have no frames: it then rides along on silence (its stage reads the silent stretch and writes
  // nowhere that is read), and its lanes are put back as they were. Returns whether the stages are
  // done; if not (stages of different lengths, the high band alone, or a value that the zero taps
  // must see), the records are in place, as they were before the stretch, for the other roads.
  template <typename LowStage, typename HighStage>
  CHAIN_INLINE bool Run(const LowStage& low, int32_t nl, const HighStage& high, int32_t nh, const MidStage& midA,
                        const MidStage& midB, int32_t nb) {
    const bool first = nl > 0, last = nh > 0, middle = nb > 0;  // low and Mid A; high; Mid B
    const int32_t n = std::max({nl, nh, nb});
    if (!(first || middle) || (first && nl != n) || (last && nh != n) || (middle && nb != n)) {
      Release();
      return false;
    }
    if (!held_) Hold(low, high, midA, midB);
    const FourLanes outerBefore = outer_, midBefore = mid_;
    FourLanes outer = outer_, mid = mid_;
    const Quad zero = {};
    for (int32_t i = 0; i < n; ++i) {
      Quad dn, da;
      decimatorsN_.Decimate(i, dn);
      decimatorsA_.Decimate(i, da);
      const double* wa = midA.s.blend[midA.blend][i];
      const double* wb = midB.s.blend[midB.blend][i];
      const Quad y = (100.0 - Quad{wa[0], wa[2], wb[0], wb[2]}) * dn + Quad{wa[1], wa[3], wb[1], wb[3]} * da;
      Split(Low(y), midA.out, i);
      Split(High(y), midB.out, i);
      OuterStep(outer, low, high, i);
      const Quad x = {midA.in[0][i], midA.in[1][i], midB.in[0][i], midB.in[1][i]};
      const Quad minus = -x;
      Quad n0, n1, a0, a1;
      circuit::Step(mid.n, x, n0);
      circuit::Step(mid.n, zero, n1);
      svf::Step(mid.a, minus, a0);
      svf::Step(mid.a, zero, a1);
      decimatorsN_.Keep(i, n0, n1);
      decimatorsA_.Keep(i, a0, a1);
    }
    if (!decimatorsN_.Exact() || !decimatorsA_.Exact()) {
      // The window still holds the history as it was, and the lanes are as they were.
      Release();
      return false;
    }
    const Mask outerStepped = {-first, -first, -last, -last}, midStepped = {-first, -first, -middle, -middle};
    Pick(outerBefore, outerStepped, outer);
    Pick(midBefore, midStepped, mid);
    outer_ = outer;
    mid_ = mid;
    decimatorsN_.Slide(n, midStepped);
    decimatorsA_.Slide(n, midStepped);
    return true;
  }

  // The records back in place, if the lanes hold them.
  void Release() {
    if (!held_) return;
    FourLanes outer = outer_, mid = mid_;
    lanes::Scatter(outer.n, &p_.circuitFilters.low[0], &p_.circuitFilters.low[1], &p_.circuitFilters.high[0],
                   &p_.circuitFilters.high[1]);
    lanes::Scatter(outer.a, &p_.svFilters[slot::kLowShelf], &p_.svFilters[slot::kLowShelf + 1],
                   &p_.svFilters[slot::kHighShelf], &p_.svFilters[slot::kHighShelf + 1]);
    lanes::Scatter(mid.n, &p_.circuitFilters.midA[0], &p_.circuitFilters.midA[1], &p_.circuitFilters.midB[0],
                   &p_.circuitFilters.midB[1]);
    lanes::Scatter(mid.a, &p_.svFilters[slot::kMidABell], &p_.svFilters[slot::kMidABell + 1],
                   &p_.svFilters[slot::kMidBBell], &p_.svFilters[slot::kMidBBell + 1]);
    decimatorsN_.Store();
    decimatorsA_.Store();
    held_ = false;
  }

 private:
  template <typename LowStage, typename HighStage>
  CHAIN_INLINE void Hold(const LowStage& low, const HighStage& high, const MidStage& midA, const MidStage& midB) {
    FourLanes outer, mid;
    lanes::Gather(outer.n, &low.nRecords[0], &low.nRecords[1], &high.nRecords[0], &high.nRecords[1]);
    lanes::Gather(outer.a, &low.aRecords[0], &low.aRecords[1], &high.aRecords[0], &high.aRecords[1]);
    lanes::Gather(mid.n, &midA.nRecords[0], &midA.nRecords[1], &midB.nRecords[0], &midB.nRecords[1]);
    lanes::Gather(mid.a, &midA.aRecords[0], &midA.aRecords[1], &midB.aRecords[0], &midB.aRecords[1]);
    outer_ = outer;
    mid_ = mid;
    decimatorsN_.Load();
    decimatorsA_.Load();
    held_ = true;
  }

  TARNIVO& p_;
  bool held_ = false;
  FourLanes outer_, mid_;
  DecimatorLanes decimatorsN_, decimatorsA_;
};

// A frame that finds the power off passes its input through exactly.
CHAIN_INLINE void Output(const Stretch& s, const double* inL, const double* inR, double* outL, double* outR) {
  for (int32_t i = 0; i < s.n; ++i) {
    if (s.powered[i]) {
      const Pair y = kOutputFactor * ((-LeftRight(s.high, i) - s.offset[i]) * Load(s.gainOut[i])) / Load(s.trimOut[i]);
      outL[i] = y[0];
      outR[i] = y[1];
    } else {
      outL[i] = inL[i];
      outR[i] = inR[i];
    }
  }
}

// The stretches of a block run through the stages as through a pipeline, three stretches in flight:
// while stretch j passes the input stages, the low band and Mid A, stretch j - 1 passes Mid B and
// stretch j - 2 the high band and the output. Every record still sees its own calls in order.
template <bool kFourLanes>
CHAIN_INLINE void RunChain(TARNIVO& p, double** inputs, double** outputs, int32_t nFrames) {
  Stretch ring[3];
  BandLanes lanes(p);
  const int32_t stretches = (nFrames + kStretch - 1) / kStretch;
  for (int32_t j = 0; j < stretches + 2; ++j) {
    Stretch* const cur = j < stretches ? &ring[j % 3] : nullptr;
    Stretch* const midB = j >= 1 && j - 1 < stretches ? &ring[(j - 1) % 3] : nullptr;
    Stretch* const high = j >= 2 ? &ring[(j - 2) % 3] : nullptr;
    Stretch& none = ring[(j + 1) % 3];  // where a stage without a stretch writes; never read
    if (cur) {
      cur->start = j * kStretch;
      cur->n = std::min(kStretch, nFrames - cur->start);
      ReadFields(p, *cur);
      StepSmoothers(p, *cur);
      InputFilters(p, *cur, inputs[0] + cur->start, inputs[1] + cur->start);
      InputStage(p, *cur);
    }
    Stretch& l = cur ? *cur : none;
    Stretch& h = high ? *high : none;
    Stretch& b = midB ? *midB : none;
    // A stage without a stretch reads silence.
    const Stretch& lr = cur ? *cur : kSilence;
    const Stretch& hr = high ? *high : kSilence;
    const Stretch& br = midB ? *midB : kSilence;
    OuterBand<LowCircuitFilter, true> lowBand{p.circuitFilters.low, p.svFilters + slot::kLowShelf, 0, lr.mix, l.low,
                                              lr};
    OuterBand<HighCircuitFilter, false> highBand{p.circuitFilters.high, p.svFilters + slot::kHighShelf, 3, hr.midB,
                                                 h.high, hr};
    HalfBandDecimator* const dec = p.halfBandDecimators;
    const MidStage midAStage{p.circuitFilters.midA,
                             p.svFilters + slot::kMidABell,
                             {&dec[slot::kMidADecimatorsN], &dec[slot::kMidADecimatorsN + 1],
                              &dec[slot::kMidADecimatorsA], &dec[slot::kMidADecimatorsA + 1]},
                             1,
                             l.low,
                             l.midA,
                             lr};
    const MidStage midBStage{p.circuitFilters.midB,
                             p.svFilters + slot::kMidBBell,
                             {&dec[slot::kMidBDecimatorsN], &dec[slot::kMidBDecimatorsN + 1],
                              &dec[slot::kMidBDecimatorsA], &dec[slot::kMidBDecimatorsA + 1]},
                             2,
                             br.midA,
                             b.midB,
                             br};
    const int32_t nl = cur ? cur->n : 0, nh = high ? high->n : 0, nb = midB ? midB->n : 0;
    if (!(kFourLanes && lanes.Run(lowBand, nl, highBand, nh, midAStage, midBStage, nb))) {
      MidBand midABand(midAStage), midBBand(midBStage);
      if constexpr (kFourLanes) {
        OuterBandsInFourLanes(lowBand, nl, highBand, nh, 0);
        MidBandsInFourLanes(midABand, nl, midBBand, nb, 0);
      } else {
        Together(lowBand, nl, highBand, nh);
        Together(midABand, nl, midBBand, nb);
      }
      midABand.Finish(nl);
      midBBand.Finish(nb);
    }
    if (high) {
      const int32_t at = high->start;
      Output(*high, inputs[0] + at, inputs[1] + at, outputs[0] + at, outputs[1] + at);
    }
  }
  lanes.Release();
}

void NarrowChain(TARNIVO& p, double** inputs, double** outputs, int32_t nFrames) {
  RunChain<false>(p, inputs, outputs, nFrames);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TARNIVO_WIDE_CHAIN 1
__attribute__((target("avx2"))) void WideChain(TARNIVO& p, double** inputs, double** outputs, int32_t nFrames) {
  RunChain<true>(p, inputs, outputs, nFrames);
}
// The same four lanes, with AVX-512's 32 registers to hold the band records.
__attribute__((target("avx2,avx512f,avx512vl"))) void WidestChain(TARNIVO& p, double** inputs, double** outputs,
                                                                 int32_t nFrames) {
  RunChain<true>(p, inputs, outputs, nFrames);
}
#endif

}  // namespace

void TARNIVO::RunSampleChain(double** inputs, double** outputs, int32_t nFrames) {
#ifdef TARNIVO_WIDE_CHAIN
  const int lanes = batched::LanesInUse();
  if (lanes == 8) return WidestChain(*this, inputs, outputs, nFrames);
  if (lanes == 4) return WideChain(*this, inputs, outputs, nFrames);
#endif
  NarrowChain(*this, inputs, outputs, nFrames);
}
