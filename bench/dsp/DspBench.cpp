// Cost of every DSP step per sample and every setter per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/CircuitFilters.h"
#include "dsp/HalfBandDecimator.h"
#include "dsp/HalfBandFilter.h"
#include "dsp/ParamSmoother.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/Tanh.h"

namespace {

// Sample rate for the setters and designs; the circuit filters are given three times, twice or a
// fraction of it.
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;

// Built once, on the first call, and shared by every benchmark: 512 samples of two summed sines,
// never above 0.75 in magnitude.
const std::vector<double>& Signal() {
  static const std::vector<double> s = [] {
    std::vector<double> v(kBlock);
    for (int n = 0; n < kBlock; ++n) v[n] = 0.5 * std::sin(0.031 * n) + 0.25 * std::sin(0.57 * n);
    return v;
  }();
  return s;
}

// Reports time per processed sample beside the time per iteration.
void PerSample(benchmark::State& state, int samplesPerIteration) {
  // Counts the processed samples as a rate and then inverts it, so the counter reads seconds per
  // sample: 1000 iterations of 512 samples in 0.1 s give 5.12e6 per second, shown as about 195 ns.
  state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * samplesPerIteration,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Pot positions swept across the travel so no call sees the arguments of the last.
double Pot(int i) { return 0.01 + 0.98 * ((i * 37) % 100) / 99.0; }

// Each call gets a new pot position, from a cycle of 100, and a third argument that cycles through
// 1 to 4.
void BM_LowSetCoefficients(benchmark::State& state) {
  LowCircuitFilter f;
  int i = 0;
  for (auto _ : state) {
    // For example, i = 1 gives Pot(1) = 0.01 + 0.98 * 37 / 99 ≈ 0.376 and a third argument of 1 +
    // (1 & 3) = 2.
    f.SetCoefficients(3.0 * kFs, Pot(i), 1 + (i & 3));
    ++i;
    // Keeps the setter's writes into the filter from being removed as unused.
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_LowSetCoefficients);

void BM_MidSetCoefficients(benchmark::State& state) {
  MidCircuitFilter f;
  int i = 0;
  for (auto _ : state) {
    // The third argument cycles through 1 to 6.
    f.SetCoefficients(2.0 * kFs, Pot(i), 1 + i % 6);
    ++i;
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_MidSetCoefficients);

void BM_HighSetCoefficients(benchmark::State& state) {
  HighCircuitFilter f;
  int i = 0;
  for (auto _ : state) {
    // The rate cycles through kFs, kFs/2, kFs/3, kFs/4 and kFs/5.
    f.SetCoefficients(kFs / (1 + i % 5), Pot(i));
    ++i;
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_HighSetCoefficients);

// The shared loop for the circuit filters: a whole block per iteration, with the cost reported per
// sample.
template <typename Record>
void RunCircuit(benchmark::State& state, Record& f) {
  const std::vector<double>& in = Signal();
  for (auto _ : state) {
    // Keeping each output alive keeps every Process call in the measured loop.
    for (double x : in) benchmark::DoNotOptimize(f.Process(x));
  }
  // Called after the loop, so iterations() holds the final count.
  PerSample(state, kBlock);
}

void BM_LowProcess(benchmark::State& state) {
  LowCircuitFilter f;
  f.SetCoefficients(3.0 * kFs, 0.8, 2);
  RunCircuit(state, f);
}
BENCHMARK(BM_LowProcess);

void BM_MidProcess(benchmark::State& state) {
  MidCircuitFilter f;
  f.SetCoefficients(2.0 * kFs, 0.2, 4);
  RunCircuit(state, f);
}
BENCHMARK(BM_MidProcess);

void BM_HighProcess(benchmark::State& state) {
  HighCircuitFilter f;
  f.SetCoefficients(kFs / 3, 0.7);
  RunCircuit(state, f);
}
BENCHMARK(BM_HighProcess);

void BM_SvfSetGain(benchmark::State& state) {
  StateVariableFilter f;
  int i = 0;
  for (auto _ : state) {
    // Pot stays within 0.01 to 0.99, so the gain sweeps from -17.64 dB to +17.64 dB.
    f.SetGain(-18.0 + 36.0 * Pot(i++));
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_SvfSetGain);

// The modes the plug-in designs in.
void BM_SvfDesign(benchmark::State& state) {
  const auto mode = static_cast<SvfMode>(state.range(0));
  StateVariableFilter f;
  f.SetGain(6.0);
  int i = 0;
  for (auto _ : state) {
    // The frequency steps through 100 Hz to 5050 Hz in steps of 50 Hz.
    f.Design(100.0 + 50.0 * (i++ % 100), 0.7, mode, kFs);
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_SvfDesign)->ArgName("mode")->Arg(kLowpass)->Arg(kHighpass)->Arg(kBell)->Arg(kLowShelf)->Arg(kHighShelf);

void BM_SvfProcess(benchmark::State& state) {
  StateVariableFilter f;
  f.SetGain(6.0);
  f.Design(1000.0, 0.7, kBell, kFs);
  const std::vector<double>& in = Signal();
  for (auto _ : state) {
    for (double x : in) benchmark::DoNotOptimize(f.Process(x));
  }
  PerSample(state, kBlock);
}
BENCHMARK(BM_SvfProcess);

void BM_HalfBandProcess(benchmark::State& state) {
  HalfBandFilter f;
  const std::vector<double>& in = Signal();
  for (auto _ : state) {
    for (double x : in) benchmark::DoNotOptimize(f.Process(x));
  }
  PerSample(state, kBlock);
}
BENCHMARK(BM_HalfBandProcess);

// Per call, that is per output sample (two samples of the twice-rate stream).
void BM_DecimatorProcess(benchmark::State& state) {
  HalfBandDecimator d;
  const std::vector<double>& in = Signal();
  for (auto _ : state) {
    // Consecutive samples form each pair, so there are 256 calls per block; that is why PerSample
    // is given kBlock / 2.
    for (int n = 0; n < kBlock; n += 2) benchmark::DoNotOptimize(d.Process(in[n], in[n + 1]));
  }
  PerSample(state, kBlock / 2);
}
BENCHMARK(BM_DecimatorProcess);

void BM_SmootherSetTime(benchmark::State& state) {
  ParamSmoother s;
  double rate = 44100.0;
  for (auto _ : state) {
    // Hides the rate's value from the compiler, so SetTime cannot be folded into a constant.
    benchmark::DoNotOptimize(rate);
    s.SetTime(0.0001, rate);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_SmootherSetTime);

void BM_SmootherProcess(benchmark::State& state) {
  ParamSmoother s;
  s.SetTime(0.0001, kFs);
  const std::vector<double>& in = Signal();
  for (auto _ : state) {
    for (double x : in) benchmark::DoNotOptimize(s.Process(x));
  }
  PerSample(state, kBlock);
}
BENCHMARK(BM_SmootherProcess);

// Arguments as the input stage makes them, u, u^3 and u^4 in turn with u = drive * signal: at
// the default drive (-16 dB, Input 50) all small, at the strongest (+24 dB) mostly large.
std::vector<double> TanhArguments(double driveDb) {
  // Converts decibels to a linear factor: -16 dB gives about 0.158 and +24 dB about 15.85.
  const double drive = std::pow(10.0, driveDb / 20.0);
  std::vector<double> v(kBlock);
  for (int n = 0; n < kBlock; ++n) {
    const double u = drive * Signal()[n];
    const double u3 = (u * u) * u;
    // The remainder of n divided by 3 picks u, u^3 or u^4, which is computed as u * u3.
    v[n] = n % 3 == 0 ? u : n % 3 == 1 ? u3 : u * u3;
  }
  return v;
}

// Runs each tanh benchmark three times, once at each of the drives.
void Drives(benchmark::internal::Benchmark* b) { b->ArgName("drive_dB")->Arg(-16)->Arg(4)->Arg(24); }

// Per value; the SSE2 and AVX2 forms take two and four values a call.
template <typename Body>
void RunTanh(benchmark::State& state, Body body) {
  // The arguments are built outside the timed loop; the benchmark argument is the drive in dB.
  const std::vector<double> in = TanhArguments(static_cast<double>(state.range(0)));
  std::vector<double> out(kBlock);
  for (auto _ : state) {
    body(in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    // Together with the line above, makes the stores to out count as observable, so the loop body
    // is kept.
    benchmark::ClobberMemory();
  }
  PerSample(state, kBlock);
}

void BM_StdTanh(benchmark::State& state) {
  RunTanh(state, [](const double* in, double* out) {
    for (int n = 0; n < kBlock; ++n) out[n] = std::tanh(in[n]);
  });
}
BENCHMARK(BM_StdTanh)->Apply(Drives);

void BM_TanhScalar(benchmark::State& state) {
  RunTanh(state, [](const double* in, double* out) {
    for (int n = 0; n < kBlock; ++n) out[n] = Tanh(in[n]);
  });
}
BENCHMARK(BM_TanhScalar)->Apply(Drives);

void BM_TanhSse2(benchmark::State& state) {
  RunTanh(state, [](const double* in, double* out) {
    // kBlock is even, so the two-value steps leave no tail; the unaligned loads and stores need no
    // alignment.
    for (int n = 0; n < kBlock; n += 2) _mm_storeu_pd(out + n, Tanh(_mm_loadu_pd(in + n)));
  });
}
BENCHMARK(BM_TanhSse2)->Apply(Drives);

// Built for AVX2 on its own, so it must only run after the processor check in BM_TanhAvx2.
__attribute__((target("avx2"))) void TanhQuads(const double* in, double* out) {
  for (int n = 0; n < kBlock; n += 4) _mm256_storeu_pd(out + n, Tanh(_mm256_loadu_pd(in + n)));
}

void BM_TanhAvx2(benchmark::State& state) {
  // Without this check, the AVX2 instructions would fault on a processor that lacks them; the
  // benchmark is reported as skipped instead.
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("this processor has no AVX2");
    return;
  }
  RunTanh(state, TanhQuads);
}
BENCHMARK(BM_TanhAvx2)->Apply(Drives);

}  // namespace
