// A stand-in for a module that allocates and locks in its render call: the traps must see both
// from inside a library loaded at run time, as they would in the real module.
#include <memory>
#include <mutex>
#include <vector>

extern "C" __attribute__((visibility("default"))) int RenderThatAllocatesAndLocks(int frames) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<float> scratch(static_cast<size_t>(frames) + 1);
  auto extra = std::make_unique<double>(1.0);
  return static_cast<int>(scratch.size()) + static_cast<int>(*extra);
}
