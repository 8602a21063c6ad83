// Cutting, inserting, pasting and clearing bars of every track or of the selected tracks.
#include <algorithm>
#include <cstring>

#include "edit/clipboard_internal.h"
#include "edit/runs.h"
#include "edit/undo.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Calls the invalidateTrack hook once for each track that TakesPart allows.
void InvalidateTakingPart(Studio& studio) {
  for (int t = 0; t < kMaxTracks; ++t)
    if (TakesPart(studio.song, t)) CallHook(GetEditHooks(studio).invalidateTrack, t);
}

// The bar count a paste or insert of n bars at `at` grows the song to.
int GrownBarCount(const Song& song, int at, int n) {
  // For a song of 10 bars: at 12 with n 2 gives 12 + 2 + 2 = 16, and at 3 with n 2 gives 10 + 2 +
  // 1 = 13.
  return at >= song.barCount() ? at + n + 2 : song.barCount() + n + 1;
}

// Shifts the track's cells from bar j + n to bar j for every bar from first to the end, and zeroes
// the bars left free at the tail.
void RemoveBarsOfTrack(Song& song, int track, int first, int n) {
  int last = song.barCount() - 1;
  uint8_t type = song.track(track).type;
  bool run = IsRunTrack(song, track);
  bool moving = false;
  for (int j = first; j <= last; ++j) {
    int s = j + n;
    // A run the cut starts inside keeps running: the bars removed are those after it.
    if (!moving && s <= last && IsContinuation(song.cell(j, track)) && song.cell(s, track) != 1 &&
        type != kTypeEffects && type != kTypeAudioChannel)
      continue;
    // After the first bar moves, every later bar moves as well.
    moving = true;
    if (s > last) {
      song.cell(j, track) = 0;
      continue;
    }
    uint16_t v = song.cell(s, track);
    // A continuation that lost its start is not kept.
    if (run && IsContinuation(v) && (j == 0 || v != song.cell(j - 1, track) + 1))
      song.cell(j, track) = 0;
    else
      song.cell(j, track) = v;
  }
}

void InsertBarsOfTrack(Song& song, int track, int at, int n) {
  int last = song.barCount() - 1;
  bool run = IsRunTrack(song, track);
  int c = song.cell(at, track);
  // Walking down from the last bar reads each source before it is overwritten, and the bars from
  // `at` to `at + n - 1` are left zeroed.
  for (int i = last; i >= at + n; --i) {
    // The run the destination cuts into keeps running through the new bars.
    if (run && IsContinuation(static_cast<uint16_t>(c)) &&
        song.cell(i - n, track) == c + (i - n - at))
      continue;
    song.cell(i, track) = song.cell(i - n, track);
    song.cell(i - n, track) = 0;
  }
  if (!run) return;
  int length = RunLength(song, track);
  // The gap is refilled by counting on from the previous cell up to the run length. Starting at
  // max(at, 1) avoids reading bar -1. For example, with a length of 4 and a 2 before the gap, the
  // new bars get 3 and then 4, and then filling stops.
  for (int i = std::max(at, 1); i < at + n; ++i) {
    int k = SignedCell(song.cell(i - 1, track));
    if (song.cell(i, track) == 0 && k > 0 && k < length)
      song.cell(i, track) = static_cast<uint16_t>(k + 1);
  }
}

void PasteBarClip(Studio& studio, int at, int n) {
  Song& song = studio.song;
  const std::vector<uint8_t>& clip = GetClipboard(studio).buffer;
  // The clip holds kMaxTracks * 2 bytes per bar, so n is clamped to the number of whole bars in
  // it.
  n = std::min<int>(n, static_cast<int>(clip.size() / (kMaxTracks * 2)));
  for (int i = 0; i < n; ++i) {
    int bar = at + i;
    // Clip bars that would land past the song's end are dropped.
    if (bar >= song.barCount()) break;
    for (int t = 0; t < kMaxTracks; ++t) {
      if (!TakesPart(song, t)) continue;
      int16_t v;
      std::memcpy(&v, &clip[(static_cast<size_t>(i) * kMaxTracks + t) * 2], 2);
      if (v == 0) continue;
      // On run tracks, and for any negative value, only -2, which sets a run marker, and 1, which
      // places a run, are applied; other values are skipped, as are tracks that are not in use.
      if (IsRunTrack(song, t) || v < 1) {
        if (!IsTrackUsed(song, t)) continue;
        if (v == -2) SetRunMarker(studio, t, bar);
        if (v == 1) PlaceRun(studio, t, bar);
      } else {
        song.cell(bar, t) = static_cast<uint16_t>(v);
      }
    }
  }
}

}  // namespace

void RemoveBars(Studio& studio, int first, int n, bool allTracks) {
  Song& song = studio.song;
  // A negative first or an n below 1 leaves the song untouched and does not mark it as modified.
  if (first < 0 || n < 1) return;
  for (int t = 0; t < kMaxTracks; ++t)
    if (allTracks || TakesPart(song, t)) RemoveBarsOfTrack(song, t, first, n);
  song.modified = true;
}

int InsertBars(Studio& studio, int at, int n, bool allTracks) {
  Song& song = studio.song;
  if (at < 0 || n < 1) return 0;
  int grown = GrownBarCount(song, at, n);
  // When the song cannot grow, no cell is moved and 0 is returned.
  if (grown > kMaxBars || !SetBarCount(studio, grown, 1)) return 0;
  for (int t = 0; t < kMaxTracks; ++t)
    if (allTracks || TakesPart(song, t)) InsertBarsOfTrack(song, t, at, n);
  song.modified = true;
  return 1;
}

int CutBars(Studio& studio) {
  int first, n;
  SelectedBars(studio.song, &first, &n);
  if (n == 0 || first >= studio.song.barCount()) return 0;
  // The undo step is recorded before the bars are removed.
  RecordBarTailUndo(studio, 2, first, n, kUndoBarCut);
  RemoveBars(studio, first, n, false);
  InvalidateTakingPart(studio);
  CallHook(studio.hooks.repaintTrack, -1);
  RefreshPendingUndo(studio);
  return 1;
}

int PasteBarsAt(Studio& studio, int at, int n, bool withData, bool isInsert) {
  Song& song = studio.song;
  if (at < 0 || n < 1) return 0;
  const char* noMemory =
      isInsert ? "Not enough memory to insert bar !" : "Not enough memory to paste!";
  // The size check comes before any undo is recorded, so a paste that is too large leaves the
  // history untouched.
  if (GrownBarCount(song, at, n) > kMaxBars) {
    ShowClipboardError(studio, noMemory);
    return 0;
  }
  int kind = isInsert ? kUndoBarInsert : kUndoBarPaste;
  bool selectedOnly = song.selectedTracksMode;
  BarTail tail;
  // In selected-tracks mode a block undo step is recorded; otherwise the tail from `at` is taken
  // for RecordBarsAddedUndo below.
  if (selectedOnly)
    RecordBlockUndo(studio, 0, 0, 0, kind);
  else
    tail = TakeBarTail(studio, at);
  if (!InsertBars(studio, at, n, false)) {
    ShowClipboardError(studio, noMemory);
    RecordBarsAddedUndo(studio, -1, 0, kind, BarTail{std::move(tail.data), -1});
    return 0;
  }
  if (withData) PasteBarClip(studio, at, n);
  InvalidateTakingPart(studio);
  CallHook(studio.hooks.repaintTrack, -1);
  if (!selectedOnly) RecordBarsAddedUndo(studio, at, n, kind, std::move(tail));
  RefreshPendingUndo(studio);
  CallHook(GetEditHooks(studio).editMenuChanged);
  return 1;
}

int ClearBars(Studio& studio) {
  Song& song = studio.song;
  int first, n;
  SelectedBars(song, &first, &n);
  if (n == 0 || first >= song.barCount()) return 0;
  RecordBarTailUndo(studio, 1, first, n, kUndoBarClear);
  // The range is clipped to the song's end, so a selection that runs past the last bar clears only
  // the bars that exist.
  int end = std::min(first + n, song.barCount());
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!TakesPart(song, t)) continue;
    uint8_t type = song.track(t).type;
    for (int b = first; b < end; ++b) {
      uint16_t cell = song.cell(b, t);
      // Run starts are removed through RemoveRun, while effects cells above 126 and every audio
      // channel cell are zeroed; all other cells are left unchanged.
      if (cell == 1 && IsRunTrack(song, t))
        RemoveRun(studio, t, b);
      else if ((type == kTypeEffects && SignedCell(cell) > 126) || type == kTypeAudioChannel)
        song.cell(b, t) = 0;
    }
  }
  song.modified = true;
  InvalidateTakingPart(studio);
  CallHook(studio.hooks.repaintTrack, -1);
  RefreshPendingUndo(studio);
  return 1;
}

}  // namespace kv
