// The sample loop of a block that starts with the power on.
#include <cmath>

#include "plugin/TARNIVO.h"

namespace {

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

}  // namespace

void TARNIVO::RunSampleChain(double** inputs, double** outputs, int32_t nFrames) {
  ParamSmoother& trim = smoothers[kSmoothTrim];
  ParamSmoother& output = smoothers[kSmoothOutput];
  auto blend = [this](int32_t k, const RelaxedAtomic<double>& target, double n, double a) {
    const double s1 = smoothers[k].Process(target.Load());
    const double s2 = smoothers[k].Process(target.Load());
    return (100.0 - s1) * n + s2 * a;
  };
  for (int32_t i = 0; i < nFrames; ++i) {
    chainDenormalOffset = -chainDenormalOffset;
    const double d = chainDenormalOffset;
    double x[2];
    for (int32_t c = 0; c < 2; ++c) {
      double v = Mend(inputs[c][i]) + d;
      v = svFilters[8 + c].Process(v);
      v = svFilters[10 + c].Process(v);
      x[c] = v * trim.Process(trimGain.Load());
    }

    double curveA[2];
    double curveN[2];
    const double sa = driveA.Load();
    const double sn = driveN.Load();
    if (oversampleFactor.Load() == 2) {
      for (int32_t j = 0; j < 2; ++j) {
        for (int32_t c = 0; c < 2; ++c) {
          const double w = halfBandFilters[2 * c].Process(j == 0 ? x[c] : 0.0);
          const double o = halfBandFilters[2 * c + 1].Process(ShapeA((w + w) * sa) / sa);
          if (j == 0) curveA[c] = o;
        }
      }
      for (int32_t j = 0; j < 2; ++j) {
        for (int32_t c = 0; c < 2; ++c) {
          const double w = halfBandFilters[4 + 2 * c].Process(j == 0 ? x[c] : 0.0);
          const double o = halfBandFilters[5 + 2 * c].Process(ShapeN((w + w) * sn) / sn);
          if (j == 0) curveN[c] = o;
        }
      }
    } else {
      for (int32_t c = 0; c < 2; ++c) {
        curveA[c] = ShapeA(sa * x[c]) / sa;
        curveN[c] = ShapeN(sn * x[c]) / sn;
      }
    }
    const double amount = inputAmount.Load();
    double mix[2];
    for (int32_t c = 0; c < 2; ++c) mix[c] = (100.0 - amount) * curveN[c] + amount * curveA[c];

    double low[2];
    for (int32_t c = 0; c < 2; ++c) {
      const double n = circuitFilters.Low(c).Process(-mix[c]);
      const double a = svFilters[c].Process(mix[c]);
      low[c] = blend(kSmoothLowBlend, lowBlend, n, a);
    }

    double midA[2];
    for (int32_t c = 0; c < 2; ++c) {
      MidCircuitFilter& cf = circuitFilters.Mid(2 + c);
      const double p0 = cf.Process(low[c]);
      const double p1 = cf.Process(0.0);
      const double n = halfBandDecimators[c].Process(p0, p1);
      StateVariableFilter& sv = svFilters[2 + c];
      const double q0 = sv.Process(-low[c]);
      const double q1 = sv.Process(0.0);
      const double a = halfBandDecimators[2 + c].Process(q0, q1);
      midA[c] = blend(kSmoothMidABlend, midABlend, n, a);
    }

    double midB[2];
    for (int32_t c = 0; c < 2; ++c) {
      MidCircuitFilter& cf = circuitFilters.Mid(4 + c);
      const double p0 = cf.Process(midA[c]);
      const double p1 = cf.Process(0.0);
      const double n = halfBandDecimators[4 + c].Process(p0, p1);
      StateVariableFilter& sv = svFilters[4 + c];
      const double q0 = sv.Process(-midA[c]);
      const double q1 = sv.Process(0.0);
      const double a = halfBandDecimators[6 + c].Process(q0, q1);
      midB[c] = blend(kSmoothMidBBlend, midBBlend, n, a);
    }

    double high[2];
    for (int32_t c = 0; c < 2; ++c) {
      const double n = circuitFilters.High(6 + c).Process(midB[c]);
      const double a = svFilters[6 + c].Process(-midB[c]);
      high[c] = blend(kSmoothHighBlend, highBlend, n, a);
    }

    if (powerOn.Load() != 0) {
      for (int32_t c = 0; c < 2; ++c) {
        const double t = trim.Process(trimGain.Load());
        const double o = output.Process(outputGain.Load());
        outputs[c][i] = kOutputFactor * ((-high[c] - d) * o) / t;
      }
    } else {
      outputs[0][i] = inputs[0][i];
      outputs[1][i] = inputs[1][i];
    }
  }
}
