#pragma once
// Internal: the buffers queued on an output, laid end to end as one byte stream. `played` is
// the stream position heard so far; a buffer is done once the position has passed its end.
#include <algorithm>
#include <cstdint>
#include <deque>

#include "platform/wave_device.h"

namespace kv::mm {

class OutputQueue {
 public:
  void Push(WaveHeader& header) {
    header.done.store(false, std::memory_order_relaxed);
    header.queued.store(true, std::memory_order_relaxed);
    buffers_.push_back({&header, end_});
    end_ += header.length;
  }

  // Advances the played position (never past the queued end) and returns finished buffers.
  void MarkPlayed(uint64_t position) {
    played_ = std::clamp(position, played_, end_);
    while (!buffers_.empty() &&
           buffers_.front().start + buffers_.front().header->length <= played_) {
      Finish(*buffers_.front().header);
      buffers_.pop_front();
    }
  }

  // Returns every buffer as done and starts the stream again at position 0.
  void ReturnAll() {
    for (auto& b : buffers_) Finish(*b.header);
    buffers_.clear();
    played_ = end_ = 0;
  }

  // Calls f(pointer, byteCount) for the queued bytes of stream range [from, to).
  template <class F>
  void ForEachSpan(uint64_t from, uint64_t to, F&& f) const {
    for (const auto& b : buffers_) {
      uint64_t lo = std::max(from, b.start), hi = std::min(to, b.start + b.header->length);
      if (lo < hi) f(b.header->data + (lo - b.start), static_cast<size_t>(hi - lo));
    }
  }

  uint64_t played() const { return played_; }
  uint64_t end() const { return end_; }
  bool Starved() const { return played_ == end_; }

 private:
  static void Finish(WaveHeader& h) {
    h.queued.store(false, std::memory_order_relaxed);
    h.done.store(true, std::memory_order_release);
  }

  struct Queued {
    WaveHeader* header;
    uint64_t start;
  };
  std::deque<Queued> buffers_;
  uint64_t played_ = 0;
  uint64_t end_ = 0;
};

}  // namespace kv::mm
