#pragma once
// The one open song: its records, its bar cell grid, its note bars and envelope steps, and the
// editing state that travels with it (path, selection, modified flag).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "song/song_records.h"

namespace kv {

inline constexpr const char* kUntitledSong = "Untitled Song";

struct Song {
  Song();

  SongHeader header{};
  SongSettings settings{};
  std::array<TrackRecord, kMaxTracks> tracks{};

  // Bar cell grid reserved once for kMaxBars rows of kGridStride cells; `committedBytes` is how
  // much of it is in use (whole 4096-byte pages), as the song grows and shrinks.
  std::vector<uint16_t> grid;
  size_t committedBytes = 0;

  std::vector<NoteBar> noteBars;  // kMaxTracks * kNoteBarsPerTrack
  std::vector<int8_t> envelope;   // kMaxTracks * kEnvelopeRows * kEnvelopeRowSteps

  // Identity and editing state, not in the file.
  std::string path = kUntitledSong;
  std::string title = kUntitledSong;
  bool modified = false;
  int firstSelectedBar = -1;
  int lastSelectedBar = -1;
  std::array<uint8_t, kMaxTracks> trackSelected{};
  bool selectedTracksMode = false;
  int firstVisibleBar = 0;
  int firstVisibleTrack = 0;
  uint8_t defaultChannelVolume = 127;
  // Audio-file tracks whose sample could not be found or read when the song was opened or the
  // sample chosen: they stay in the song, silent, until their file is changed.
  std::array<uint8_t, kMaxTracks> sampleMissing{};

  int barCount() const { return header.barCount; }
  TrackRecord& track(int t) { return tracks[t]; }
  const TrackRecord& track(int t) const { return tracks[t]; }
  uint16_t& cell(int bar, int track) {
    return grid[static_cast<size_t>(bar) * kGridStride + track];
  }
  uint16_t cell(int bar, int track) const {
    return grid[static_cast<size_t>(bar) * kGridStride + track];
  }
  NoteBar& noteBar(int track, int n) { return noteBars[track * kNoteBarsPerTrack + n]; }
  const NoteBar& noteBar(int track, int n) const { return noteBars[track * kNoteBarsPerTrack + n]; }
  int8_t* envelopeRow(int track, int row) {
    return &envelope[(track * kEnvelopeRows + row) * kEnvelopeRowSteps];
  }
  const int8_t* envelopeRow(int track, int row) const {
    return &envelope[(track * kEnvelopeRows + row) * kEnvelopeRowSteps];
  }
};

}  // namespace kv
