#pragma once
// Track-level operations every editor shares: reset a track, tell its kind, find its owner,
// grow or shrink the bar grid, change a track's kind and make a new song.
#include <cstdint>

#include "song/studio.h"

namespace kv {

constexpr uint8_t kFirstAudioEffect = 1;  // Attack, first row of the audio effect list
constexpr int kSampleFileDialog = 52;

void ResetTrack(Studio& studio, int track);
bool IsTrackUsed(const Song& song, int track);
bool IsAudioFileTrack(const Song& song, int track);
bool IsMidiTrack(const Song& song, int track);
bool IsSourceTrack(const Song& song, int track);
bool IsSection(const Song& song, int track);
int OwnerOf(const Song& song, int track);  // -1 when none

// Commits grid storage for `bars` rows; 0 (nothing changed) beyond kMaxBars or below 1.
int SetBarCount(Studio& studio, int bars, int updateScrollBar);
int UsedBarCount(const Song& song);

// Fills a track's envelope steps with "no point" and clears its note bars / cells.
void ClearTrackEnvelope(Song& song, int track);
void ClearTrackNoteBars(Song& song, int track);
void ClearTrackCells(Song& song, int track);

void ChangeTrackKind(Studio& studio, int track, int newKind);
void SetUpTrackKind(Studio& studio, int track, int old);

// The file an audio-file track's stored name refers to on this machine (looked for as the
// samples are), or "" when it is not found.
std::string FindTrackSample(Studio& studio, int track);

// Stores a chosen file path in a track's fileName; refuses (with a message) a path that does
// not fit rather than cutting it.
bool SetTrackFileName(Studio& studio, int track, const std::string& path);

// The song tempo the studio can set, in tenths of a beat per minute (60..480 BPM).
constexpr uint16_t kLowestTempo = 600;
constexpr uint16_t kHighestTempo = 4800;

// The song settings a new song takes from the configured defaults.
void SetDefaultSongSettings(const SongDefaults& defaults, SongSettings& settings);

// Makes a new song from the configured defaults. mode 0 asks to save a modified song first
// (returns 0 when the user abandons); other modes do not ask.
int NewSong(Studio& studio, int mode);

// Playback frequency in Hz for a song's frequency code; unknown codes play at 11025 Hz.
uint32_t PlaybackRate(uint16_t frequencyCode);

// The file-name part of a path (after the last '/' or '\').
std::string FileNamePart(const std::string& path);

// True when a file name ends in "set" in any case: a percussion set rather than a WAV sample.
bool IsSetFileName(const char* name);

}  // namespace kv
