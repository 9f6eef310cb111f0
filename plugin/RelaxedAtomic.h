// One value shared between threads without a lock: stored and loaded whole, with nothing ordering it
// against any other field.
#pragma once

#include <atomic>

template <typename T>
class RelaxedAtomic {
 public:
  static_assert(std::atomic<T>::is_always_lock_free);

  RelaxedAtomic() = default;
  RelaxedAtomic(const RelaxedAtomic&) = delete;
  RelaxedAtomic& operator=(const RelaxedAtomic&) = delete;

  T Load() const { return mValue.load(std::memory_order_relaxed); }
  void Store(T v) { mValue.store(v, std::memory_order_relaxed); }

 private:
  std::atomic<T> mValue{};
};
