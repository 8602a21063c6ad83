/*
 * Grows a kept tail's buffer on demand, and forgets, frees or totals the tails of every track.
 */
#include "audio/hit_tails.h"

#include <algorithm>

namespace kv {

int32_t* HitTail::Reach(int end) {
  if (end > frames) {
    if (GrowBuffer(values, end) == nullptr) return nullptr;
    // Only the newly reached frames are zeroed; frames already written keep their sum.
    std::fill(values.begin() + 2 * static_cast<ptrdiff_t>(frames),
              values.begin() + 2 * static_cast<ptrdiff_t>(end), 0);
    frames = end;
  }
  return values.data();
}

void HitTails::Release() {
  for (HitTail& t : track) {
    t.bar = -1;
    t.frames = 0;
    // Swapping with an empty vector frees the capacity, which clearing would keep.
    std::vector<int32_t>().swap(t.values);
  }
}

int64_t HitTails::Uses() const {
  int64_t uses = 0;
  for (const HitTail& t : track) uses += t.uses;
  return uses;
}

}  // namespace kv
