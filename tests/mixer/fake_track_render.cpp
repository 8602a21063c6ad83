// A stand-in track renderer with hand-checkable output: a track adds a square wave whose period
// follows its bar cell and whose height follows its volume (127 = full scale) and pan, and whose
// positive delay cuts it to that many frames (a negative one makes it fail), so tests can tell
// tracks, bars and levels apart and know every peak.
#include "fake_track_render.h"

#include <algorithm>
#include <cstring>

#include "audio/render_state.h"
#include "audio/track_render.h"
#include "song/song_model.h"

namespace kv {

namespace test {
int FakeHeight(const TrackRecord& r) {
  return r.volume >= 127 ? 32767 : r.volume * 256 + r.pan;
}
int FakeValue(const TrackRecord& r, uint16_t cell, int frame) {
  const int period = 40 + cell * 10;
  return (frame / period) % 2 ? -FakeHeight(r) : FakeHeight(r);
}
}  // namespace test

int RenderTrackBar(Studio& studio, int slot, MixRegion mix, int track, int bar, int sign) {
  return RenderTrackBar(studio, RenderStateOf(studio), slot, mix, track, bar, sign);
}

int RenderTrackBar(Studio& studio, RenderState& state, int slot, MixRegion mix, int track, int bar,
                   int sign) {
  if (slot >= 0 && RenderCancelled(studio, state)) return 0;
  const Song& song = studio.song;
  const uint16_t cell = song.cell(bar, track);
  if (cell == 0 || cell == kEndOfRun) return 1;
  const TrackRecord& r = song.track(track);
  // A positive delay stands for a short sound here: only that many frames are rendered; a
  // negative one for a render that runs out of memory half-way.
  const bool fails = r.delay < 0;
  const int frames = fails         ? mix.count / 2
                     : r.delay > 0 ? std::min(mix.count, static_cast<int>(r.delay))
                                   : mix.count;
  for (int i = 0; i < frames; ++i) {
    const int v = test::FakeValue(r, cell, i);
    mix.frames[i * 2] += sign ? v : -v;
    mix.frames[i * 2 + 1] += sign ? v : -v;
  }
  const bool goOn = ContinueRender(studio, state);
  return fails || (!goOn && slot >= 0) ? 0 : 1;
}

int16_t TrackRenderKey(const Studio& studio, int track, int bar) {
  const TrackRecord& r = studio.song.track(track);
  uint32_t h = 2166136261u;
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  for (size_t i = 0; i < sizeof r; ++i) h = (h ^ p[i]) * 16777619u;
  h ^= studio.song.cell(bar, track);
  return static_cast<int16_t>(h % 60000);
}

uint8_t TrackEffectKey(const Studio&, int, int) {
  return 0;
}

TrackGainPair TrackGains(const Studio& studio, int track, int mode) {
  if (track < 0) return {};
  const TrackRecord& r = studio.song.track(track);
  const double base =
      studio.song.settings.masterVolume >= 255 ? 256 : studio.song.settings.masterVolume;
  const double v = mode == 0 ? 128 : (r.volume >= 127 ? 128 : r.volume);
  const double g = v * (mode == 2 ? 256 : base) / 32768;
  return {g, g};
}

}  // namespace kv
