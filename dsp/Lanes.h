// Records of one kind stepped side by side, one record per lane of a vector of doubles.
//
// A lane type holds the same fields as its record, in the same order, each a vector; the record's
// own step, written once as a template, then runs on both. Every lane sees exactly the operations
// its record would, in the same order (nothing is contracted), so it ends with the same bits.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace lanes {

// GCC vector types rather than intrinsics, so code using them takes the caller's target.
using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));

// Lane l of every field of `out` from *records[l].
template <class Lanes, class Record, std::size_t N>
inline void Gather(Lanes& out, Record* const (&records)[N]) {
  static_assert(std::is_trivially_copyable_v<Record> && sizeof(Lanes) == N * sizeof(Record));
  constexpr std::size_t kFields = sizeof(Record) / sizeof(double);
  double flat[kFields][N];
  for (std::size_t l = 0; l < N; ++l) {
    double r[kFields];
    std::memcpy(r, records[l], sizeof r);
    for (std::size_t f = 0; f < kFields; ++f) flat[f][l] = r[f];
  }
  std::memcpy(&out, flat, sizeof flat);
}

// Lane l of every field of `in` back into *records[l].
template <class Lanes, class Record, std::size_t N>
inline void Scatter(const Lanes& in, Record* const (&records)[N]) {
  static_assert(std::is_trivially_copyable_v<Record> && sizeof(Lanes) == N * sizeof(Record));
  constexpr std::size_t kFields = sizeof(Record) / sizeof(double);
  double flat[kFields][N];
  std::memcpy(flat, &in, sizeof flat);
  for (std::size_t l = 0; l < N; ++l) {
    double r[kFields];
    for (std::size_t f = 0; f < kFields; ++f) r[f] = flat[f][l];
    std::memcpy(records[l], r, sizeof r);
  }
}

}  // namespace lanes
