/*
 * Pure arithmetic shared by the mixer windows: which tracks get strips, the window size, the row a
 * press hits, and the conversion between slider x and a volume or pan value.
 */
#include "app/mixer_window/mixer_geometry.h"

#include <algorithm>
#include <cstdlib>

#include "song/song_model.h"

namespace kv {

std::vector<int> MixerStrips(const Song& song) {
  std::vector<int> strips;
  for (int t = 0; t < kMaxTracks; ++t)
    if (IsSourceTrack(song, t)) strips.push_back(t);
  return strips;
}

MixerSize MixerWindowSize(int strips) {
  const int shown = std::clamp(strips, 1, kMixerRowsShown);
  // For example, 3 strips give 240 by 80. 10 strips give 268 by 200 with the scroll bar, and
  // MixerScrollMax gives 2.
  const int width = kMixerFrameRight + 10 + (strips > kMixerRowsShown ? kMixerScrollWidth : 0);
  return {width, kMixerRowHeight * shown + 8};
}

int MixerScrollMax(int strips) {
  return std::max(0, strips - kMixerRowsShown);
}

int MixerRowAt(int x, int y) {
  if (x < 80 || x > 227 || y < 0) return -1;
  // The top 8 pixels of each row are a gap: y 30 misses, and y 40 is row 1.
  if (y % kMixerRowHeight <= 7) return -1;
  const int row = y / kMixerRowHeight;
  return row < kMixerRowsShown ? row : -1;
}

int MixerSliderValue(int kind, int x, int old) {
  x = std::clamp(x, kMixerSliderLeft, kMixerSliderRight);
  if (kind == kMixerVolume) return x - kMixerSliderLeft;
  // x 90..217 maps to pan -127..127. MixerSliderX inverts it, so -1 gives (-1+307)/2 = 153.
  int pan = 2 * x - 307;
  // The pan takes two steps a pixel; a one-pixel move still changes it by one.
  if (std::abs(pan - old) == 2) pan = old + (pan > old ? 1 : -1);
  return pan;
}

int MixerSliderX(int kind, int value) {
  if (kind == kMixerVolume) return kMixerSliderLeft + value;
  return (value + 307) / 2;
}

int MixerValue(const Song& song, int kind, int track) {
  const TrackRecord& r = song.track(track);
  return kind == kMixerVolume ? int{r.volume} : int{r.pan};
}

void SetMixerValue(Song& song, int kind, int track, int value) {
  TrackRecord& r = song.track(track);
  if (kind == kMixerVolume)
    r.volume = static_cast<uint8_t>(value);
  else
    r.pan = static_cast<int8_t>(value);
}

}  // namespace kv
