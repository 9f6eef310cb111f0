// What the validation tests share: the built module loaded once, instances opened the way a host
// opens a session, noise, and the traps that watch the processing thread.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/HostServices.h"
#include "host/Instance.h"
#include "host/Module.h"

namespace tarnivo::validation {

using host::HostParameter;
using host::Instance;
using host::InstanceConfig;
using host::Module;

constexpr const char* kOversamplingId = "19";

// splitmix64: the same noise on every machine and in every build.
class Random {
 public:
  explicit Random(uint64_t seed) : mState(seed) {}
  uint64_t Next() {
    uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // Uniform in [0, n).
  int32_t Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t mState;
};

// [main thread] Loads the libraries the module depends on (Cairo and all it pulls in, some twenty)
// for good, as a host has its own drawing libraries loaded. Unloading them with the module would
// cost 20 times the module's own load, and leaks what Cairo's pixel library allocates at start-up
// (about 12 KB per unload): the host tests that load the module show that leak; these check the
// module itself.
void KeepDrawingLibraries();

// [main thread] The module, loaded once for the whole test program.
Module& SharedModule();

// [main thread] An instance opened, given its settings ("ID", real value) and started, as a host
// opens a saved session. Fails the test (null) when any step fails.
std::unique_ptr<Instance> OpenInstance(Module& module, double rate, int32_t channels,
                                       const std::vector<std::pair<std::string, double>>& settings = {});

// Channel buffers of a fixed capacity and the pointer arrays the render call takes.
struct Buffers {
  Buffers(int32_t channels, int32_t capacity);
  void FillNoise(Random& random, int32_t frames, float peak);
  void FillSilence(int32_t frames);
  std::vector<std::vector<float>> in, out;
  std::vector<const float*> inPtrs;
  std::vector<float*> outPtrs;
  int32_t channels;
};

// What a block's output held that it must not.
struct OutputCheck {
  int64_t nonFinite = 0;
  int64_t subnormal = 0;
  double peak = 0.0;
  void Add(const Buffers& b, int32_t frames);
};

// [processing thread] Counts of what the calling thread did while armed: heap allocations through
// operator new and waits on locks (pthread mutexes and read-write locks).
class ProcessingTrap {
 public:
  ProcessingTrap();
  ~ProcessingTrap();
  long Allocations() const;
  long Locks() const;
};

// The locks taken by the calling thread while a ProcessingTrap is armed on it.
long LocksTakenWhileArmed();

// [processing thread] One render call watched by the traps. The framework may allocate in the
// one block where the plug-in reports a new latency (its bypass delay line grows), so such blocks
// are told apart; nothing else may allocate and nothing may lock.
struct WatchedRender {
  AAX_Result result;
  long allocations;
  long locks;
  bool latencyChanged;
  // Allocations outside a block that changed the latency.
  long Forbidden() const { return latencyChanged ? 0 : allocations; }
};
WatchedRender RenderWatched(Instance& instance, Buffers& b, int32_t frames);

}  // namespace tarnivo::validation
