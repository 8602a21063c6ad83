#pragma once
// The frames a track's own hits of one bar add to the bar after it. Bars are rendered in order
// (export, level detect, playback's rendering ahead), and every bar renders the hits of the bar
// before again for the part that rings on into it; a track's rendering of bar n keeps that part
// instead, and its rendering of bar n + 1 adds it rather than running those hits through the
// effect chain again. Sums of i32 wrap, so adding the kept sum gives the bar to the byte.
#include <array>
#include <cstdint>
#include <vector>

#include "audio/track_hits.h"

namespace kv {

struct HitTail {
  int bar = -1;        // the bar the frames belong to; -1 = nothing kept
  bool keyed = false;  // the keys below have been taken (the mixer takes them after the render)
  int frames = 0;      // frames [0, frames) of `bar` hold the sum; the rest is silence
  // What the keeping rendering had that the next one must have too.
  EffectPresence has;
  int firstPreviousRow = -1;  // the row the first of the hits slid from
  uint16_t renderKey = 0;     // the track's keys for `bar` when kept
  uint8_t effectKey = 0;
  int64_t uses = 0;  // renderings that added the kept frames
  std::vector<int32_t> values;

  // Room for frames [0, end), those not yet written zeroed; nullptr when out of memory.
  int32_t* Reach(int end);
};

struct HitTails {
  bool enabled = true;  // off only to check that keeping changes nothing
  std::array<HitTail, kMaxTracks> track;

  void Forget() {
    for (HitTail& t : track) t.bar = -1;
  }
  // Forgets and gives the memory back (at the end of an export or of playback).
  void Release();
  int64_t Uses() const;
};

}  // namespace kv
