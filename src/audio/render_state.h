#pragma once
// The state every render shares: whether the render may go on (cancel state) and the working
// memory of the effect processors, held once per studio so processors never allocate in
// steady state. Only one render runs at a time.
#include <array>
#include <cstdint>
#include <vector>

#include "song/studio.h"

namespace kv {

struct RenderState {
  // Cancel state: a render goes on only while playback or preview runs and a target is set;
  // setting renderTarget to -1 cancels every render at its next check.
  int renderTarget = -1;  // playback slot being rendered, -1 = none
  int renderTrack = -1;   // track being rendered, -1 = none
  bool playing = false;
  bool previewing = false;

  // Compressor peak ring.
  std::array<int32_t, 256> peakRing{};
  // Filter and gain stage: the last 256 input values per channel.
  std::array<std::array<int32_t, 256>, 2> filterRing{};

  // Scratch copy of a region (Reverse, Pitch Shift), grown once and kept.
  std::vector<int32_t> scratch;
  // Largest scratch region in frames, 0 = no limit; a larger request fails like an
  // allocation failure.
  int scratchFrameLimit = 0;
};

// The studio's render state, created on first use.
RenderState& RenderStateOf(Studio& studio);

// True when the render in progress has been cancelled (or none is running).
bool RenderCancelled(Studio& studio);

// The check between steps: lets the user interface breathe once, then tells whether the render
// may go on.
bool ContinueRender(Studio& studio);

// Room for `frames` stereo frames of scratch; nullptr when it cannot be had.
int32_t* RenderScratch(Studio& studio, int frames);

}  // namespace kv
