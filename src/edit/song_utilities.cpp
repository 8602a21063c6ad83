#include "edit/song_utilities.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "audio/percussion_set.h"
#include "audio/sample_state.h"
#include "audio/wav_file.h"
#include "edit/clipboard.h"
#include "edit/track_bytes.h"
#include "edit/undo.h"
#include "sequences/play_mode.h"
#include "sequences/sequence_store.h"
#include "song/path_resolve.h"
#include "song/song_model.h"

namespace kv {

namespace {

constexpr int kPatternRow = 12;

// What every utility does after changing the song: the changed tracks are heard anew (the
// whole song when volumes or pans changed under buffered remix), their rows and the mixer are
// redrawn.
void FinishUtility(Studio& studio, int firstTrack) {
  EditHooks& hooks = GetEditHooks(studio);
  for (int t = firstTrack; t < kMaxTracks; ++t) {
    CallHook(hooks.invalidateTrack, t);
    CallHook(studio.hooks.repaintTrack, t);
  }
  studio.song.modified = true;
  CallHook(hooks.redrawMixer);
}

void BeginUtility(Studio& studio, int kind) {
  RecordBlockUndo(studio, 0, 0, 0, kind);
  CallHook(GetEditHooks(studio).stopNoteRecording);
}

}  // namespace

void TidyEffectLevels(Studio& studio) {
  BeginUtility(studio, kUndoEffectLevelTidy);
  Song& song = studio.song;
  for (int t = 0; t < kMaxTracks; ++t) {
    const TrackRecord& r = song.track(t);
    if (r.type != kTypeEffects && r.type != kTypeAudioChannel) continue;
    // A repeated level restarts an envelope in "Restart on Level Change" mode: only a repeated
    // "Off" is redundant there.
    const bool restarts = r.type == kTypeEffects && HasSequence(song, t) && r.envelopeMode == 1;
    int previous = -1;
    for (int b = 0; b < song.barCount(); ++b) {
      uint16_t& cell = song.cell(b, t);
      if (cell == 0) continue;
      if (cell == previous && (!restarts || cell == kLevelOff))
        cell = 0;
      else
        previous = cell;
    }
  }
  FinishUtility(studio, 0);
}

void ReduceTrackLevels(Studio& studio) {
  BeginUtility(studio, kUndoTrackLevels);
  for (int t = 0; t < kMaxTracks; ++t)
    if (IsAudioFileTrack(studio.song, t)) {
      TrackRecord& r = studio.song.track(t);
      r.volume = static_cast<uint8_t>((r.volume + 1) / 2);
    }
  FinishUtility(studio, 0);
}

int NextRandom(uint32_t& seed) {
  seed = seed * 214013u + 2531011u;
  return static_cast<int>((seed >> 16) & 0x7FFF);
}

void RandomisePan(Studio& studio, uint32_t& seed) {
  BeginUtility(studio, kUndoRandomPan);
  for (int t = 0; t < kMaxTracks; ++t)
    if (IsAudioFileTrack(studio.song, t) || IsMidiTrack(studio.song, t)) {
      const int pan = -127 + NextRandom(seed) * 256 / 32767;
      studio.song.track(t).pan = static_cast<int8_t>(std::min(pan, 127));
    }
  FinishUtility(studio, 0);
}

// ---- Convert Set to multiple tracks -----------------------------------------------------------

namespace {

void ShowConvertError(Studio& studio, const char* text) {
  studio.user.ShowMessage(text, "Korvella", Icon::Stop);
}

// Every note of the track's note bars starts on the 1/noteLength grid.
bool NotesOnGrid(const Song& song, int track, int noteLength) {
  const int steps = StepsPerBar(song, track);
  const int interval = std::max(1, steps / std::max(1, noteLength));
  uint32_t grid = 0;
  for (int s = 0; s < steps; s += interval) grid |= 1u << (31 - s);
  for (int n = 0; n < kNoteBarsPerTrack; ++n)
    for (uint32_t row : song.noteBar(track, n).rows)
      if (row & ~grid) return false;
  return true;
}

bool OnlyPatternRow(const Song& song, int track) {
  for (int n = 0; n < kNoteBarsPerTrack; ++n)
    for (int row = 0; row < kPitchRows; ++row)
      if (row != kPatternRow && song.noteBar(track, n).rows[row]) return false;
  return true;
}

// A set names its samples relative to its own folder; a track names them relative to the
// song's. A name the song's folder does not hold is stored as the whole path of the sample.
std::string TrackNameForRow(Studio& studio, const std::string& line, const std::string& setPath) {
  const std::string songFolder = SongSampleFolder(studio);
  if (IsAbsoluteStoredName(line) || !ResolveStoredPath(line, songFolder).empty()) return line;
  const std::string found = ResolveStoredPath(line, FolderOf(setPath));
  return found.empty() || found.size() >= sizeof(TrackRecord::fileName) ? line : found;
}

// Makes the new track play in "Pattern" mode on the finest grid its notes need.
void FitNoteLength(Studio& studio, int track) {
  Song& song = studio.song;
  TrackRecord& r = song.track(track);
  const int steps = StepsPerBar(song, track);
  const int oldLength = r.noteLength;
  int length = std::clamp<int>(r.noteLength, 1, steps);
  while ((length == 1 || !NotesOnGrid(song, track, length)) && length < steps)
    length = length == 1 ? (steps == 24 ? 3 : 2) : std::min(length * 2, steps);
  r.noteLength = static_cast<uint16_t>(length);
  // Pattern mode plays row 12 only: notes kept at their pitch rows stay in "Notes" mode.
  if (length > 1 && r.patternMode == 0 && OnlyPatternRow(song, track)) {
    ConvertForPlayMode(studio, track, oldLength, 0, length, 1);
    r.patternMode = 1;
  }
  RecomputeSequenceLength(studio, track);
}

void MakeSection(Studio& studio, int track) {
  ResetTrack(studio, track);
  studio.song.track(track).type = kTypeSection;
}

}  // namespace

int ConvertSetToTracks(Studio& studio, int track, bool withUndo) {
  Song& song = studio.song;
  if (!IsAudioFileTrack(song, track) || !song.track(track).isSet) return 0;
  const TrackRecord set = song.track(track);
  const int bars = std::clamp<int>(set.sequenceLength, 1, kNoteBarsPerTrack);
  std::array<bool, kPitchRows> used{};
  int usedRows = 0;
  for (int row = 0; row < kPitchRows; ++row) {
    for (int n = 0; n < bars; ++n) used[row] = used[row] || song.noteBar(track, n).rows[row];
    usedRows += used[row];
  }
  if (usedRows == 0) {
    ShowConvertError(studio, "Nothing to convert.");
    return 0;
  }
  bool found = false;
  const std::string setPath = ResolveTrackFile(studio, track, found);
  PercussionSetRows lines;
  if (!found || !ReadPercussionSetFile(setPath, lines)) {
    ShowConvertError(studio, "Error opening percussion set");
    return 0;
  }
  if (withUndo) BeginUtility(studio, kUndoSetConvert);
  const int room = usedRows + 1;
  if (!MakeRoomForTracks(studio, track + 1, room)) {
    ShowConvertError(studio, "Not enough room");
    return 0;
  }

  // The set's own effects tracks (and the empty slots among them) come back directly below it,
  // where they now act on the whole section.
  int followers = 0, end = track + 1 + room;
  for (int t = end; t < kMaxTracks && !IsSourceTrack(song, t) && !IsSection(song, t); ++t)
    if (IsTrackUsed(song, t)) followers = t - end + 1;
  for (int i = 0; i < followers; ++i) {
    MoveTrack(song, end + i, track + 1 + i);
    ResetTrack(studio, end + i);
  }

  // Taken before the set track is reset: its cells and note bars go to the new tracks.
  std::vector<uint16_t> cells(static_cast<size_t>(song.barCount()));
  for (int b = 0; b < song.barCount(); ++b) cells[b] = song.cell(b, track);
  std::array<NoteBar, kNoteBarsPerTrack> notes;
  for (int n = 0; n < kNoteBarsPerTrack; ++n) notes[n] = song.noteBar(track, n);

  int next = track + 1 + followers;
  for (int row = 0; row < kPitchRows; ++row) {
    if (!used[row] || lines[row].empty()) continue;
    const int t = next++;
    TrackRecord& r = song.track(t);
    r = set;
    r.isSet = 0;
    std::snprintf(r.fileName, sizeof r.fileName, "%s",
                  TrackNameForRow(studio, lines[row], setPath).c_str());
    for (int b = 0; b < song.barCount(); ++b) song.cell(b, t) = cells[b];
    const int to = set.noteWindowFlag ? row : kPatternRow;
    for (int n = 0; n < kNoteBarsPerTrack; ++n) {
      song.noteBar(t, n) = NoteBar{};
      song.noteBar(t, n).rows[to] = notes[n].rows[row];
    }
    r.sequenceLength = set.sequenceLength;
    CallHook(studio.hooks.measureTrackSample, false, t);
    FitNoteLength(studio, t);
  }
  MakeSection(studio, track);
  MakeSection(studio, next);
  song.trackSelected[track] = 0;
  FinishUtility(studio, track);
  return 1;
}

}  // namespace kv
