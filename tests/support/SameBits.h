// Exact comparison of results and records made of doubles. A NaN matches any NaN: which sign and
// payload a NaN comes out with depends on operand order the compiler is free to choose (x + y and
// y + x differ only there), so it is no part of a result. Every other value must match bit for bit,
// signed zeros included.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarnivo::test {

inline bool SameBits(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

inline bool SameBits(const double* a, const double* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!SameBits(a[i], b[i])) return false;
  return true;
}

inline bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && SameBits(a.data(), b.data(), a.size());
}

// A record that is doubles from end to end, compared field by field.
template <typename Record>
bool SameRecord(const Record& a, const Record& b) {
  static_assert(sizeof(Record) % sizeof(double) == 0);
  double x[sizeof(Record) / sizeof(double)], y[sizeof(Record) / sizeof(double)];
  std::memcpy(x, &a, sizeof x);
  std::memcpy(y, &b, sizeof y);
  return SameBits(x, y, sizeof(Record) / sizeof(double));
}

}  // namespace tarnivo::test
