/*
 * Carries the helpers the validation tests share: the module loaded once, instances opened and
 * started, channel buffers with noise or silence, output checks and the traps on the processing
 * thread. The traps work per thread. A ProcessingTrap arms the allocation counter and a
 * thread-local lock count. The exported lock functions below raise that count only on an armed
 * thread before handing on to the C library. RenderWatched wraps one render call in a trap and
 * compares the controller's latency before and after it.
 */
#include "tests/validation/Validation.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "tests/support/AllocationTrap.h"

namespace tarnivo::validation {

namespace {

// Thread-local, so locks taken by other threads (the main thread setting parameters, for one) are
// never counted against the armed thread.
thread_local bool tLocksArmed = false;
thread_local long tLocks = 0;

void NoteLock() {
  if (tLocksArmed) ++tLocks;
}

}  // namespace

}  // namespace tarnivo::validation

// Every lock the module takes passes through these: the test program exports them (ENABLE_EXPORTS),
// so the loaded module binds to them ahead of the C library, which they hand on to.
extern "C" {
// The next definition, normally the C library's, is looked up once through RTLD_NEXT and cached;
// two threads racing here both find the same function. The lock is noted before the call, so a
// trylock counts even when it fails.
#define TARNIVO_WATCHED_LOCK(name, type)                                \
  int name(type* lock) {                                                \
    static std::atomic<int (*)(type*)> next{nullptr};                   \
    auto call = next.load(std::memory_order_relaxed);                   \
    if (!call) {                                                        \
      call = reinterpret_cast<int (*)(type*)>(dlsym(RTLD_NEXT, #name)); \
      next.store(call, std::memory_order_relaxed);                      \
    }                                                                   \
    tarnivo::validation::NoteLock();                                    \
    return call(lock);                                                  \
  }
TARNIVO_WATCHED_LOCK(pthread_mutex_lock, pthread_mutex_t)
TARNIVO_WATCHED_LOCK(pthread_mutex_trylock, pthread_mutex_t)
TARNIVO_WATCHED_LOCK(pthread_rwlock_rdlock, pthread_rwlock_t)
TARNIVO_WATCHED_LOCK(pthread_rwlock_wrlock, pthread_rwlock_t)
#undef TARNIVO_WATCHED_LOCK
}

namespace tarnivo::validation {

// Runs its work once per program. Each object in the list is reopened with RTLD_NOLOAD, which
// loads nothing new, and with RTLD_NODELETE, which keeps it loaded after the module's own dlclose.
void KeepDrawingLibraries() {
  static const bool kept = [] {
    void* module = dlopen(TARNIVO_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      ADD_FAILURE() << dlerror();
      return false;
    }
    link_map* map = nullptr;
    // When dlinfo fails the walk is skipped and the function still reports success.
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) map = nullptr;
    while (map && map->l_prev) map = map->l_prev;
    for (; map; map = map->l_next) {
      if (!map->l_name || map->l_name[0] == '\0' || std::strstr(map->l_name, "TARNIVO")) continue;
      dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    dlclose(module);
    return true;
  }();
  (void)kept;
}

Module& SharedModule() {
  // Constructed before the module, so it is destroyed after it and outlives the module's
  // shut-down.
  static host::HostServices services;
  static std::unique_ptr<Module> module = [] {
    KeepDrawingLibraries();
    host::LoadStatus status;
    std::unique_ptr<Module> m = Module::Load(TARNIVO_MODULE, services, &status);
    if (!m) ADD_FAILURE() << status.message;
    return m;
  }();
  // A failed load is reported once, in the initializer; every later call aborts instead of
  // returning a null reference.
  if (!module) std::abort();
  return *module;
}

std::unique_ptr<Instance> OpenInstance(Module& module, double rate, int32_t channels,
                                       const std::vector<std::pair<std::string, double>>& settings) {
  InstanceConfig config;
  config.sampleRate = rate;
  // One channel gives mono; any other count gives stereo.
  config.inputStemFormat = config.outputStemFormat = channels == 1 ? AAX_eStemFormat_Mono : AAX_eStemFormat_Stereo;
  std::string error;
  std::unique_ptr<Instance> instance = Instance::Open(module, config, &error);
  if (!instance) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  for (const auto& [id, value] : settings) {
    if (instance->SetReal(id, value) != AAX_SUCCESS) {
      ADD_FAILURE() << "setting " << id << " to " << value;
      return nullptr;
    }
  }
  // Settings go in after Open and before Initialize, the order a saved session is restored in; any
  // failure returns null.
  if (!instance->Initialize(&error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  return instance;
}

// At least one frame each, so a capacity of 0 (the zero-frame blocks) still gives real pointers.
// The vectors are never resized, so the pointers stay valid.
Buffers::Buffers(int32_t channelCount, int32_t capacity)
    : in(channelCount, std::vector<float>(std::max(capacity, 1))),
      out(channelCount, std::vector<float>(std::max(capacity, 1))),
      channels(channelCount) {
  for (int32_t c = 0; c < channels; ++c) {
    inPtrs.push_back(in[c].data());
    outPtrs.push_back(out[c].data());
  }
}

// Channel 0 takes the first frames draws, then channel 1; samples lie in [-peak, peak). frames
// must not exceed the capacity.
void Buffers::FillNoise(Random& random, int32_t frames, float peak) {
  for (auto& channel : in)
    for (int32_t i = 0; i < frames; ++i) channel[i] = static_cast<float>((2.0 * random.Unit() - 1.0) * peak);
}

void Buffers::FillSilence(int32_t frames) {
  for (auto& channel : in) std::fill(channel.begin(), channel.begin() + frames, 0.0f);
}

// Non-finite samples are counted and kept out of the peak; subnormals are counted and still enter
// it.
void OutputCheck::Add(const Buffers& b, int32_t frames) {
  for (const auto& channel : b.out) {
    for (int32_t i = 0; i < frames; ++i) {
      const float x = channel[i];
      if (!std::isfinite(x)) {
        ++nonFinite;
        continue;
      }
      if (std::fpclassify(x) == FP_SUBNORMAL) ++subnormal;
      peak = std::max(peak, static_cast<double>(std::fabs(x)));
    }
  }
}

// Arming resets the lock count, so each trap starts from zero on this thread.
ProcessingTrap::ProcessingTrap() {
  test::alloc::Arm(test::alloc::Mode::kCount);
  tLocks = 0;
  tLocksArmed = true;
}

ProcessingTrap::~ProcessingTrap() {
  tLocksArmed = false;
  test::alloc::Disarm();
}

long ProcessingTrap::Allocations() const { return test::alloc::Calls(); }
long ProcessingTrap::Locks() const { return tLocks; }
long LocksTakenWhileArmed() { return tLocks; }

// Latency is read outside the trap. A changed value marks the one block where the framework may
// allocate; a report of the same latency does not count as a change.
WatchedRender RenderWatched(Instance& instance, Buffers& b, int32_t frames) {
  const int32_t latency = instance.Controller().Latency();
  WatchedRender watched{};
  {
    ProcessingTrap trap;
    watched.result = instance.Render(b.inPtrs.data(), b.channels, b.outPtrs.data(), b.channels, frames);
    watched.allocations = trap.Allocations();
    watched.locks = trap.Locks();
  }
  watched.latencyChanged = instance.Controller().Latency() != latency;
  return watched;
}

}  // namespace tarnivo::validation
