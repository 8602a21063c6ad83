#pragma once
// Where the mixer windows draw their strips and what a slider position means: pure functions
// of the window's kind, the strip count and the pointer, so tests press where these say.
#include <vector>

#include "song/song.h"

namespace kv {

constexpr int kMixerVolume = 0;  // "Volume Settings": the tracks' volume
constexpr int kMixerPan = 1;     // "Pan Settings": their pan
constexpr int kMixerRowHeight = 24;
constexpr int kMixerRowsShown = 8;
constexpr int kMixerSliderLeft = 90;
constexpr int kMixerSliderRight = 217;
constexpr int kMixerFrameLeft = 8;
constexpr int kMixerFrameRight = 230;
constexpr int kMixerScrollWidth = 28;

struct MixerSize {
  int width = 0;
  int height = 0;
};

// The source tracks (audio-file and MIDI), in track order: strip i shows the i-th.
std::vector<int> MixerStrips(const Song& song);

// The window's inside: room for up to eight strips, and for the scroll bar when there are more.
MixerSize MixerWindowSize(int strips);
// The highest first shown strip; 0 when every strip fits.
int MixerScrollMax(int strips);

// The shown row (0..7) a press at (x, y) takes hold of, or -1 when it misses the sliders.
int MixerRowAt(int x, int y);

// The value a slider held at x gives; `old` is the track's value before this move.
int MixerSliderValue(int kind, int x, int old);
// The x of the slider's knob for a value.
int MixerSliderX(int kind, int value);

int MixerValue(const Song& song, int kind, int track);
void SetMixerValue(Song& song, int kind, int track, int value);

}  // namespace kv
