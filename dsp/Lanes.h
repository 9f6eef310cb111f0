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

// GCC vector types rather than intrinsics, so code using them takes the caller's target: two, four
// or eight doubles, and the masks their comparisons give (a lane all ones where true, else zero),
// which also serve to work on a lane's bits.
using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));
using Oct = double __attribute__((vector_size(64)));
using PairMask = long long __attribute__((vector_size(16)));
using QuadMask = long long __attribute__((vector_size(32)));
using OctMask = long long __attribute__((vector_size(64)));

// The mask type of a vector of doubles.
template <class V>
using MaskOf = std::conditional_t<sizeof(V) == 16, PairMask, std::conditional_t<sizeof(V) == 32, QuadMask, OctMask>>;

// A lane's sign bit, and all bits but it.
inline constexpr long long kSignBit = 1LL << 63;
inline constexpr long long kAllButSign = ~kSignBit;

// Lane l of every field of `out` from the l-th record; records of different types may share a
// vector as long as they have the same fields.
template <class Lanes, class... Records>
inline void Gather(Lanes& out, const Records*... records) {
  constexpr std::size_t kLanes = sizeof...(Records);
  static_assert(((std::is_trivially_copyable_v<Records> && kLanes * sizeof(Records) == sizeof(Lanes)) && ...));
  constexpr std::size_t kFields = sizeof(Lanes) / kLanes / sizeof(double);
  double flat[kFields][kLanes];
  std::size_t l = 0;
  auto take = [&](const void* record) {
    double r[kFields];
    std::memcpy(r, record, sizeof r);
    for (std::size_t f = 0; f < kFields; ++f) flat[f][l] = r[f];
    ++l;
  };
  (take(records), ...);
  std::memcpy(&out, flat, sizeof flat);
}

// Lane l of every field of `in` back into the l-th record.
template <class Lanes, class... Records>
inline void Scatter(const Lanes& in, Records*... records) {
  constexpr std::size_t kLanes = sizeof...(Records);
  static_assert(((std::is_trivially_copyable_v<Records> && kLanes * sizeof(Records) == sizeof(Lanes)) && ...));
  constexpr std::size_t kFields = sizeof(Lanes) / kLanes / sizeof(double);
  double flat[kFields][kLanes];
  std::memcpy(flat, &in, sizeof flat);
  std::size_t l = 0;
  auto give = [&](void* record) {
    double r[kFields];
    for (std::size_t f = 0; f < kFields; ++f) r[f] = flat[f][l];
    std::memcpy(record, r, sizeof r);
    ++l;
  };
  (give(records), ...);
}

// out = x with the sign of every lane flipped where the mask's lane is negative: exactly -x there,
// NaN included, as a multiplication by -1 would not be. Lanes go by reference: a 256-bit value passed
// by value outside an AVX function would change the calling convention.
template <class V>
[[gnu::always_inline]] inline void FlipSigns(const V& x, const V& mask, V& out) {
  using Bits = MaskOf<V>;
  const Bits sign = __builtin_bit_cast(Bits, mask) & kSignBit;
  out = __builtin_bit_cast(V, __builtin_bit_cast(Bits, x) ^ sign);
}

}  // namespace lanes
