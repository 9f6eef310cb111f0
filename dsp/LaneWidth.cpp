/*
 * Detects the processor's widest lane count and stores the width in use, capped by that count.
 */
#include "dsp/LaneWidth.h"

#include <algorithm>
#include <atomic>

namespace lanes {

std::atomic<int> detail::gWidth{Widest()};

int Widest() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) return 8;
  if (__builtin_cpu_supports("avx2")) return 4;
#endif
  return 2;
}

int UseWidth(int wanted) {
  // Requests round down, so 6 gives min(4, Widest()) and 3 gives 2.
  const int width = wanted >= 8 ? Widest() : wanted >= 4 ? std::min(4, Widest()) : 2;
  detail::gWidth.store(width, std::memory_order_relaxed);
  return width;
}

}  // namespace lanes
