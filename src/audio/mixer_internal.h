#pragma once
// Internal to the mixer and export: which tracks a bar renders and which sample slots it reads.
#include <cstdint>

#include "audio/mixer_state.h"
#include "song/song_model.h"
#include "song/studio.h"

namespace kv::mixer {

// A cell that plays nothing: empty, or the end of a run.
inline bool IsSilentCell(uint16_t cell) {
  return cell == 0 || cell == kEndOfRun;
}

// Active audio-file tracks that play (only the selected ones while only selected tracks play);
// a track whose sample is missing is silent.
inline bool IsAudibleTrack(const Song& song, int track) {
  if (!IsAudioFileTrack(song, track) || !song.track(track).active) return false;
  if (song.sampleMissing[track]) return false;
  return !song.selectedTracksMode || song.trackSelected[track];
}

inline uint16_t CellAt(const Song& song, int bar, int track) {
  return bar >= 0 && bar < song.barCount() ? song.cell(bar, track) : 0;
}

// True when the track sounds in `bar`: a hit of its own or one of the bar before ringing on.
inline bool SoundsInBar(const Song& song, int bar, int track) {
  return !IsSilentCell(CellAt(song, bar, track)) || !IsSilentCell(CellAt(song, bar - 1, track));
}

// True for a track whose sample spans bars, one sample slot per bar of it.
inline bool IsSpanningTrack(const Song& song, int track) {
  return song.track(track).noteLength >= 33 && !song.track(track).isSet;
}

// The sample slot variant a cell plays: the bar of a spanning sample, 1 for a pattern or set.
inline int SampleVariant(const Song& song, int track, uint16_t cell) {
  return IsSpanningTrack(song, track) ? cell : 1;
}

// The audio output a track is mixed into (0 when it names one that is not open).
inline int TrackOutput(const Song& song, int track, int outputs) {
  const int out = song.track(track).audioOutput;
  return out < outputs ? out : 0;
}

// Loads the sample slots `bar` needs (its own cells and the bar before); false when a load
// failed for want of memory or was cancelled.
bool LoadBarSamples(Studio& studio, int bar);
// Frees the sample slots of spanning samples that no bar from `firstBar` to `lastBar` needs.
void ReleaseUnneededSamples(Studio& studio, int firstBar, int lastBar);

// Renders the tracks of `bar` and the master effects into the mix buffer (slot's cache updated
// for the tracks). 1 done, 0 cancelled or failed.
int RenderTracksAndMaster(Studio& studio, int bar, int slot, bool incremental,
                          const TrackValues& values);

}  // namespace kv::mixer
