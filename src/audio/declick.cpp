// Short linear fades that keep a cut region from clicking.
#include <algorithm>

#include "audio/effect_processors.h"

namespace kv {
namespace {

// Fade length is 99 frames, or count - 1 when shorter, so a count of 0 or 1 gives no fade.
int DeclickLength(int count) {
  return std::min(count - 1, 99);
}

// Multiplying in 64 bits keeps sample times k from overflowing; the division truncates toward
// zero.
void Scale(int32_t* frame, int64_t k, int64_t length) {
  frame[0] = static_cast<int32_t>(frame[0] * k / length);
  frame[1] = static_cast<int32_t>(frame[1] * k / length);
}

}  // namespace

void DeclickOut(int32_t* frames, int count) {
  const int length = DeclickLength(count);
  // Frame count-1-k gets k/length, so the last frame becomes 0.
  for (int k = 0; k < length; ++k)
    Scale(frames + 2 * static_cast<size_t>(count - 1 - k), k, length);
}

void DeclickIn(int32_t* frames, int count) {
  const int length = DeclickLength(count);
  for (int k = 0; k < length; ++k) Scale(frames + 2 * static_cast<size_t>(k), k, length);
}

}  // namespace kv
