// A text of fixed capacity that never overflows: a longer source is cut, and the result is always
// terminated.
#pragma once

#include <cstddef>

template <size_t N>
struct FixedText {
  static_assert(N > 0);
  static constexpr size_t kCapacity = N;  // characters including the terminator

  char text[N] = {};

  FixedText() = default;
  explicit FixedText(const char* source) { Set(source); }

  void Set(const char* source) {
    size_t i = 0;
    if (source)
      for (; i + 1 < N && source[i] != '\0'; ++i) text[i] = source[i];
    text[i] = '\0';
  }
  const char* Get() const { return text; }
  bool Empty() const { return text[0] == '\0'; }
};

// Names, labels, groups and value texts of parameters.
using ParamText = FixedText<32>;
