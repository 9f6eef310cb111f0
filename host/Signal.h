// The test signal of make-signal, and the command's writing of it.
#pragma once

#include <csignal>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/SoundFile.h"

namespace tarnivo::host {

struct SignalOptions {
  std::string output;
  double seconds = 4.0;
  int32_t sampleRate = 48000;
  int32_t channels = 2;
  bool overwrite = false;
  SampleFormat format = SampleFormat::kFloat;
  bool formatGiven = false;
};

// The default test signal, made a chunk at a time: a logarithmic sine sweep from 20 Hz to 20 kHz (or 0.45 of
// the rate) over the first 60 % at -12 dBFS, then pink noise peaking at -12 dBFS, different in each
// channel; every section fades in and out over 5 ms. The same for the same options on any machine.
class TestSignal {
 public:
  TestSignal(double seconds, int32_t sampleRate, int32_t channels);
  int64_t Frames() const { return mTotal; }
  // The next frames frames, interleaved, into out; the number given, 0 at the end.
  int64_t Next(float* out, int64_t frames);

 private:
  struct Pink {
    uint64_t state;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
  };
  double PinkSample(Pink& pink, int64_t i) const;

  int64_t mTotal;
  int64_t mSweepEnd;
  int64_t mFade;
  int32_t mRate;
  int32_t mChannels;
  double mLength, mK, mF0;
  double mScale = 0.0;  // brings the pink noise's peak to the level; a first pass finds the peak
  std::vector<Pink> mPink;
  int64_t mAt = 0;
};

// [main thread] Writes the test signal into options.output a chunk at a time, complete or not
// at all; a non-zero *interrupted stops it as a failure.
int RunMakeSignal(const SignalOptions& options, std::ostream& out, std::ostream& err,
                  const volatile std::sig_atomic_t* interrupted = nullptr);

}  // namespace tarnivo::host
