// A stand-in for a module that allocates and locks in its render call: the traps must see both
// from inside a library loaded at run time, as they would in the real module.
#include <mutex>
#include <vector>

namespace {
// Where the buffer escapes to, so that no optimiser may leave the allocation out.
std::vector<float>* volatile gScratch = nullptr;
}  // namespace

extern "C" __attribute__((visibility("default"))) int RenderThatAllocatesAndLocks(int frames) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  gScratch = new std::vector<float>(static_cast<size_t>(frames) + 2);
  const int size = static_cast<int>(gScratch->size());
  delete gScratch;
  gScratch = nullptr;
  return size;
}
