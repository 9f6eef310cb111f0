// A growable byte buffer for saved state, written at its end and read from a position. Values are
// stored in the machine's byte order, which on every target of this project is little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

class IByteChunk {
 public:
  template <typename T>
  void Put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
    mBytes.insert(mBytes.end(), bytes, bytes + sizeof(T));
  }
  void PutBytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), bytes, bytes + size);
  }

  // Reads one value at pos; returns the position after it, or -1 (v untouched) when pos is negative
  // or fewer than sizeof(T) bytes remain.
  template <typename T>
  int32_t Get(T* v, int32_t pos) const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (pos < 0 || static_cast<size_t>(pos) > mBytes.size() || mBytes.size() - static_cast<size_t>(pos) < sizeof(T))
      return -1;
    std::memcpy(v, mBytes.data() + pos, sizeof(T));
    return pos + static_cast<int32_t>(sizeof(T));
  }

  size_t Size() const { return mBytes.size(); }
  const uint8_t* Data() const { return mBytes.data(); }
  void Clear() { mBytes.clear(); }

 private:
  std::vector<uint8_t> mBytes;
};
