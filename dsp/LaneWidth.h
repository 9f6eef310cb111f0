// How many doubles the batched sums and the tanh work on at once: eight where the processor has
// AVX-512, else four where it has AVX2, else two (SSE2, which every x86-64 processor has). All widths
// give the same bits.
//
// Threads: any. The width is one relaxed atomic, read by each batched call and by any caller that
// picks its own code by it, inline so that the read costs a load; tests and benchmarks change it between blocks to run
// each width in turn.
#pragma once

#include <atomic>

namespace lanes {

namespace detail {
extern std::atomic<int> gWidth;
}  // namespace detail

// The most this processor has: 2, 4 or 8.
int Widest();

// Asks for at most `wanted` lanes (2, 4 or 8) and returns the number now in use, which is less
// where the processor has fewer.
int UseWidth(int wanted);
inline int WidthInUse() { return detail::gWidth.load(std::memory_order_relaxed); }

}  // namespace lanes
