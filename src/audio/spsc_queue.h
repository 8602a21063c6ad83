#pragma once
// A fixed ring that one thread pushes into and one other thread pops from, without a lock or an
// allocation: the pushing side publishes an item by raising the tail after writing it, the
// popping side frees a place by raising the head after reading it.
#include <array>
#include <atomic>
#include <cstddef>

namespace kv {

template <class T, size_t N>
class SpscQueue {
 public:
  // False when the ring is full (the item is dropped).
  bool Push(const T& item) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= N) return false;
    items_[tail % N] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  bool Pop(T& item) {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    item = items_[head % N];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

 private:
  std::array<T, N> items_{};
  std::atomic<size_t> head_{0};
  std::atomic<size_t> tail_{0};
};

}  // namespace kv
