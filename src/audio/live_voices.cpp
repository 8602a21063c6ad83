#include "audio/live_voices.h"

#include <algorithm>

namespace kv {

void LiveVoices::Start(int row, int velocity) {
  if (row < 0 || row >= kPitchRows) return;
  events_.Push({static_cast<int8_t>(row), static_cast<uint8_t>(std::clamp(velocity, 1, 127))});
}

void LiveVoices::Stop(int row) {
  if (row < 0 || row >= kPitchRows) return;
  events_.Push({static_cast<int8_t>(row), 0});
}

void LiveVoices::Take(const Event& e) {
  // A note struck again or let go fades out what the row was playing.
  for (Voice& v : voices_)
    if (v.row == e.row && v.fade < 0) v.fade = kFadeFrames;
  if (e.velocity == 0 || notes_.count[static_cast<size_t>(e.row)] <= 0) return;
  // The free voice, else the one nearest its end.
  Voice* use = &voices_[0];
  for (Voice& v : voices_) {
    if (v.row < 0) {
      use = &v;
      break;
    }
    const int left = notes_.count[static_cast<size_t>(v.row)] - v.position;
    if (left < notes_.count[static_cast<size_t>(use->row)] - use->position) use = &v;
  }
  *use = Voice{e.row, 0, e.velocity, -1};
}

void LiveVoices::MixInto(int16_t* frames, int count) {
  Event e;
  while (events_.Pop(e)) Take(e);
  for (Voice& v : voices_) {
    if (v.row < 0) continue;
    const int16_t* src = notes_.Row(v.row);
    const int length = notes_.count[static_cast<size_t>(v.row)];
    int n = std::min(count, length - v.position);
    if (v.fade >= 0) n = std::min(n, v.fade);
    for (int i = 0; i < n; ++i) {
      // Velocity and fade-out scale by integer weights; held at full velocity the prepared
      // values are added as they are.
      int64_t weight = v.level;
      int64_t scale = 127;
      if (v.fade >= 0) {
        weight *= v.fade - i;
        scale *= kFadeFrames;
      }
      for (int side = 0; side < 2; ++side) {
        const size_t at = static_cast<size_t>(i) * 2 + static_cast<size_t>(side);
        const int64_t add = src[static_cast<size_t>(v.position + i) * 2 + side] * weight / scale;
        frames[at] = static_cast<int16_t>(std::clamp<int64_t>(frames[at] + add, -32768, 32767));
      }
    }
    v.position += n;
    if (v.fade >= 0) v.fade -= n;
    if (v.position >= length || v.fade == 0) v.row = -1;
  }
}

}  // namespace kv
