// Cutting, pasting, inserting and clearing whole tracks.
#include <cstdio>
#include <cstring>

#include "edit/clipboard_internal.h"
#include "edit/runs.h"
#include "edit/track_bytes.h"
#include "edit/track_clip.h"
#include "edit/undo.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Scans from the end, so the result is the highest used slot; -1 when no track is used.
int LastUsedTrack(const Song& song) {
  for (int t = kMaxTracks - 1; t >= 0; --t)
    if (IsTrackUsed(song, t)) return t;
  return -1;
}

// True when the last n slots are all unused, so shifting every track from a slot down by n pushes
// no used track off the end.
bool LastSlotsFree(const Song& song, int n) {
  for (int t = kMaxTracks - n; t < kMaxTracks; ++t)
    if (IsTrackUsed(song, t)) return false;
  return true;
}

// Whether MakeRoomForTracks would succeed, without changing anything.
bool CanMakeRoom(const Song& song, int at, int n, bool* inPlace) {
  // With the last n slots free, tracks can shift down; otherwise room comes only from filling in
  // place, which needs every slot from at to at+n-1 unused. E.g. with a used track in the last
  // slot, pasting two tracks at slot 5 succeeds only if slots 5 and 6 are both empty.
  if (at < 0 || n < 1 || at + n > kMaxTracks) return false;
  int free = 0;
  for (int t = at; t < kMaxTracks; ++t)
    if (!IsTrackUsed(song, t)) ++free;
  if (free < n) return false;
  *inPlace = !LastSlotsFree(song, n);
  if (!*inPlace) return true;
  for (int t = at; t < at + n; ++t)
    if (IsTrackUsed(song, t)) return false;
  return true;
}

void RedrawTracksFrom(Studio& studio, int first) {
  for (int t = first; t < kMaxTracks; ++t) CallHook(studio.hooks.repaintTrack, t);
}

// Writes one track block of a clip into track `track`.
void PasteTrackBlock(Studio& studio, int track, const uint8_t* block, int bars) {
  Song& song = studio.song;
  TrackRecord& r = song.track(track);
  std::memcpy(&r, block, sizeof r);
  // A clip may come from another running instance, so the file name is cut to end inside its
  // field, and a sequence length outside 1..16 becomes 1.
  r.fileName[sizeof r.fileName - 1] = 0;
  if (r.sequenceLength < 1 || r.sequenceLength > 16) r.sequenceLength = 1;
  // Notes first: the runs placed below take their length from the record.
  const uint8_t* cells = block + 228;
  GetNoteBytes(song, track, cells + 2 * bars);
  GetEnvelopeBytes(song, track, cells + 2 * bars + kNoteBytes);
  // The cells are emptied first so runs and values from the slot's earlier contents cannot mix
  // with the pasted ones.
  ClearTrackCells(song, track);
  // Clip bars past the song's end are dropped. A 1 is placed as a run and an end marker is set
  // through the run code, which rebuilds the cells they reach. Other positive values are copied
  // only for effects types and later; everything else stays 0.
  for (int b = 0; b < bars && b < song.barCount(); ++b) {
    uint16_t cell;
    std::memcpy(&cell, cells + 2 * b, 2);
    if (cell == 1)
      PlaceRun(studio, track, b);
    else if (cell == kEndOfRun)
      SetRunMarker(studio, track, b);
    else if (SignedCell(cell) > 0 && r.type >= kTypeEffects)
      song.cell(b, track) = cell;
  }
  TracksReplaced(studio, track, track);
}

}  // namespace

bool MakeRoomForTracks(Studio& studio, int at, int n, bool* inPlace) {
  Song& song = studio.song;
  bool fillInPlace = false;
  // Every check comes before any change, so a false return leaves the song untouched; inPlace may
  // be null.
  if (!CanMakeRoom(song, at, n, &fillInPlace)) return false;
  if (inPlace) *inPlace = fillInPlace;
  // Every track from `at` on moves (or, in place, a free slot is filled).
  const int last = fillInPlace ? at + n - 1 : kMaxTracks - 1;
  InvalidateTracks(studio, at, last);
  if (!fillInPlace) {
    // Editors show tracks by number; the tracks they show are about to move.
    CallHook(studio.hooks.closeTrackEditors, -1);
    // Moves from the bottom up so each slot is read before it is overwritten; the last n slots,
    // free by the check above, receive the final tracks.
    for (int t = kMaxTracks - 1 - n; t >= at; --t) MoveTrack(song, t, t + n);
  }
  // Slots at..at+n-1 are emptied, whether their tracks moved down or they were already free.
  for (int t = at; t < at + n; ++t) ResetTrack(studio, t);
  TracksReplaced(studio, at, last);
  song.modified = true;
  return true;
}

void RemoveSelectedTracks(Studio& studio) {
  Song& song = studio.song;
  int last = LastUsedTrack(song);
  // The last used slot before any removal: every slot up to it may change, so it bounds
  // invalidation and TracksReplaced.
  const int lastMoved = last;
  const int firstSelected = FirstSelectedTrack(song);
  // Invalidated before anything moves, while each slot still holds its old track.
  if (firstSelected >= 0) InvalidateTracks(studio, firstSelected, lastMoved);
  int firstRemoved = -1;
  // t is not advanced after a removal, since the track that moved up into t may be selected too,
  // and last shrinks with each removal. E.g. tracks 0..3 with 1 and 2 selected: removing 1 moves 2
  // and 3 up, then the old 2 is removed from slot 1, and the old 3 ends in slot 1.
  for (int t = 0; t <= last;) {
    if (!song.trackSelected[t]) {
      ++t;
      continue;
    }
    if (firstRemoved < 0) firstRemoved = t;
    for (int i = t; i < last; ++i) {
      MoveTrack(song, i + 1, i);
      // Selection flags move with their tracks so later selected tracks are still found.
      song.trackSelected[i] = song.trackSelected[i + 1];
    }
    ResetTrack(studio, last);
    song.trackSelected[last] = 0;
    --last;
  }
  if (firstRemoved >= 0) {
    for (int t = firstRemoved; t < kMaxTracks; ++t) song.trackSelected[t] = 0;
    TracksReplaced(studio, firstRemoved, lastMoved);
  }
  song.modified = true;
  CallHook(studio.hooks.repaintTrack, -1);
  CallHook(GetEditHooks(studio).redrawMixer);
}

int CutTracks(Studio& studio) {
  // Recorded before removal; with which 0 this is a whole-song snapshot, so undo brings back the
  // removed tracks and the order of the rest.
  RecordBlockUndo(studio, 0, 0, 0, kUndoTrackCut);
  RemoveSelectedTracks(studio);
  // Tracks moved, so a pending track snapshot is taken again from its slot as it now is.
  RefreshPendingUndo(studio);
  return 1;
}

int PasteTracks(Studio& studio, const std::vector<uint8_t>& clip) {
  Song& song = studio.song;
  int n, bars;
  if (!CheckTrackClip(clip, &n, &bars)) return 0;
  int at = FirstSelectedTrack(song);
  if (at < 0) {
    ShowClipboardError(studio, "No destination track selected");
    return 0;
  }
  bool inPlace = false;
  // Checked without moving anything, so a failure here leaves the song unchanged.
  if (!CanMakeRoom(song, at, n, &inPlace)) {
    char text[64];
    std::snprintf(text, sizeof text, "Not enough room to paste %d track%c", n, n == 1 ? ' ' : 's');
    ShowClipboardError(studio, text);
    return 0;
  }
  // The song must hold the clip's bars; checked before anything moves.
  bool grow = song.barCount() - 1 <= bars;
  if (grow && bars + 1 > kMaxBars) {
    ShowClipboardError(studio, "Not enough memory to paste!");
    return 0;
  }
  MakeRoomForTracks(studio, at, n, &inPlace);
  if (grow && !SetBarCount(studio, bars + 1, 1)) {
    ShowClipboardError(studio, "Not enough memory to paste!");
    return 0;
  }
  for (int i = 0; i < n; ++i)
    PasteTrackBlock(studio, at + i, clip.data() + 4 + i * TrackClipStride(bars), bars);
  song.modified = true;
  RedrawTracksFrom(studio, at);
  // Undo is recorded afterwards as the removal of the n pasted slots; inPlace tells undo to reset
  // them where they are instead of shifting later tracks back up.
  RecordStructureUndo(studio, 0, at, n, kUndoTrackPaste, inPlace);
  CallHook(GetEditHooks(studio).redrawMixer);
  CallHook(GetEditHooks(studio).editMenuChanged);
  return 1;
}

int InsertTrack(Studio& studio) {
  Song& song = studio.song;
  int at = FirstSelectedTrack(song);
  if (at < 0) {
    ShowClipboardError(studio, "No destination track selected");
    return 0;
  }
  bool inPlace = false;
  // Failure leaves the song unchanged; on success the new slot is empty.
  if (!MakeRoomForTracks(studio, at, 1, &inPlace)) {
    ShowClipboardError(studio, "Not enough room to insert track");
    return 0;
  }
  RedrawTracksFrom(studio, at);
  // Undone like a paste of one track.
  RecordStructureUndo(studio, 0, at, 1, kUndoTrackInsert, inPlace);
  CallHook(GetEditHooks(studio).redrawMixer);
  CallHook(GetEditHooks(studio).editMenuChanged);
  return 1;
}

int ClearTracks(Studio& studio) {
  Song& song = studio.song;
  int count = SelectedTrackCount(song);
  // Asks a yes-or-no question with the given default answer; true only on Yes.
  auto ask = [&](const char* text, int defaultAnswer) {
    return studio.user.ShowMessage(text, kClipboardTitle, Icon::Question, Buttons::YesNo,
                                   defaultAnswer) == kAnswerYes;
  };
  // Removing is the harder step to take back: Enter keeps the tracks.
  if (ask(count == 1 ? "Remove Track ?" : "Remove Tracks ?", kAnswerNo)) {
    // One whole-song step covers every selected track. Slots are reset where they are, not
    // removed, so later tracks keep their numbers.
    RecordBlockUndo(studio, 0, 0, 0, kUndoTrackClear);
    for (int t = 0; t < kMaxTracks; ++t) {
      if (!song.trackSelected[t]) continue;
      InvalidateTracks(studio, t, t);  // while an effects track still names its owner
      ResetTrack(studio, t);
      TracksReplaced(studio, t, t);
    }
  } else {
    // Both questions default to Yes; declining both returns 0 before any undo step is recorded.
    bool bars = ask("Clear Bars ?", kAnswerYes);
    bool data = ask("Clear Notes/Effects data ?", kAnswerYes);
    if (!bars && !data) return 0;
    RecordBlockUndo(studio, 0, 0, 0, kUndoTrackClear);
    for (int t = 0; t < kMaxTracks; ++t) {
      if (!song.trackSelected[t]) continue;
      if (bars) ClearTrackCells(song, t);
      if (data) {
        ClearTrackNoteBars(song, t);
        ClearTrackEnvelope(song, t);
        // The sequence length follows the now empty note bars.
        RecomputeSequenceLength(studio, t);
      }
      // Audio-file tracks have their sample reloaded through the hook after the clear.
      if (IsAudioFileTrack(song, t)) CallHook(GetEditHooks(studio).reloadTrackSample, t);
      // An effects track's bars change its owner's sound.
      InvalidateTracks(studio, t, t);
      song.trackSelected[t] = 0;
    }
  }
  song.modified = true;
  CallHook(studio.hooks.repaintTrack, -1);
  CallHook(GetEditHooks(studio).redrawMixer);
  // The pending track snapshot is taken again, so the next track edit starts from the cleared
  // state.
  RefreshPendingUndo(studio);
  return 1;
}

}  // namespace kv
