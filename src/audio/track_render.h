#pragma once
// Rendering one audio-file track into one bar of the mix buffer: hits placed at their steps,
// note effects, echoes, the track's effect chain, gains and pan. Renders are added (sign 1) or
// taken out again (sign 0), so a changed track can be swapped in an already rendered bar.
#include <cstdint>

#include "song/studio.h"

namespace kv {

struct RenderState;

// Frames of two i32 (left, right) for one audio output: `frames` holds `count` frames starting
// at the first frame of the bar; a hit running past the bar continues into the frames beyond
// samplesPerBar when count allows (the mixer's buffer holds exactly one bar).
struct MixRegion {
  int32_t* frames = nullptr;
  int count = 0;
};

// Renders every hit of `track` that sounds in `bar` into `mix`. `slot` is the playback slot being
// rendered (the render target the cancel state checks), or -1 for offline rendering (export,
// level detect, render-bar) which is never cancelled by playback stopping. Returns 1, or 0 when
// cancelled or out of memory.
int RenderTrackBar(Studio& studio, int slot, MixRegion mix, int track, int bar, int sign);
// The same with the working memory of `state` (the studio's, or a render worker's own).
int RenderTrackBar(Studio& studio, RenderState& state, int slot, MixRegion mix, int track, int bar,
                   int sign);

// A value that changes whenever the inputs of the track's rendering change (sample, level, pan,
// effect settings, the pattern for the bar). The mixer compares it to decide what to re-render.
int16_t TrackRenderKey(const Studio& studio, int track, int bar);

// The key of the effect data acting on `track` in `bar` (its effects tracks' cells and envelopes);
// 0 when none. For track -1, the master effects' key.
uint8_t TrackEffectKey(const Studio& studio, int track, int bar);

struct TrackGainPair {
  double left = 1.0;
  double right = 1.0;
};
// mode 0: master level only; 1: volume, pan and master level ("BufferedRemix" on); 2: as 1 with
// base 256, for a hit scaled before its effects. Track -1 (the master effects) gives 1.0, 1.0.
TrackGainPair TrackGains(const Studio& studio, int track, int mode);

}  // namespace kv
