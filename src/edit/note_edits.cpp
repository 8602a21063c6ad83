/*
 * Applies the note window's edits to one track's note bars, envelope rows and bar cells in the
 * song. Each write that changes something goes through Edited, which marks the song modified and
 * recomputes the track's sequence length. Mouse edits are bracketed by BeginMouseEdit on press and
 * EndMouseEdit on release, so a whole drag becomes one undo step. The right-button toggles prepare
 * and commit their undo step before they change anything. Writes that would leave a value as it
 * was return early without marking the song modified.
 */
#include "edit/note_edits.h"

#include "edit/undo.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"

namespace kv {

namespace {

bool ValidTrack(int track) {
  return track >= 0 && track < kMaxTracks;
}

// Notes of a pitch row in the first `bars` note bars.
int RowNoteCount(const Song& song, int track, int row, int bars) {
  // Sums the set bits of the row's bitmask over each bar, never past kNoteBarsPerTrack bars.
  int count = 0;
  for (int n = 0; n < bars && n < kNoteBarsPerTrack; ++n)
    count += __builtin_popcount(song.noteBar(track, n).rows[row]);
  return count;
}

void Edited(Studio& studio, int track) {
  studio.song.modified = true;
  RecomputeSequenceLength(studio, track);
}

}  // namespace

void BeginMouseEdit(Studio& studio, int track, int view) {
  // The view number (0 notes, 1 envelope, 2 bar levels) is added to the base undo kind.
  PrepareTrackUndo(studio, track, kUndoSequenceEdit + view);
}

void EndMouseEdit(Studio& studio, int track, bool changed) {
  if (changed) CommitTrackUndo(studio, track);
}

NoteToggle ToggleNote(Studio& studio, int track, int globalStep, int row) {
  NoteToggle result;
  Song& song = studio.song;
  const int steps = StepsPerBar(song, track);
  if (!ValidTrack(track) || row < 0 || row >= kPitchRows || globalStep < 0 ||
      globalStep >= kNoteBarsPerTrack * steps)
    return result;
  // A global step splits into bar and step: with 32 steps per bar, step 70 is note bar 2, step 6.
  const int noteBar = globalStep / steps;
  const int step = globalStep % steps;
  const int usedBefore = song.track(track).sequenceLength;
  const bool on = !NoteAt(song, track, noteBar, row, step);
  // Counts over the bars in use, or at least up to the edited bar, so that a note past the current
  // length is counted.
  const int before = RowNoteCount(song, track, row, std::max(usedBefore, noteBar + 1));
  SetNoteAt(song, track, noteBar, row, step, on);
  Edited(studio, track);
  // Uses the larger of the old and new lengths so that both counts cover the same bars when the
  // toggle grows or shrinks the sequence.
  const int used = std::max<int>(usedBefore, song.track(track).sequenceLength);
  const int after = RowNoteCount(song, track, row, std::max(used, noteBar + 1));
  result.on = on;
  result.rerender = (before == 0) != (after == 0);
  return result;
}

bool WriteEnvelopeStep(Studio& studio, int track, int globalStep, int value) {
  Song& song = studio.song;
  const int steps = StepsPerBar(song, track);
  if (!ValidTrack(track) || globalStep < 0 || globalStep >= kEnvelopeRows * steps) return false;
  // A negative value stores kNoPoint; values above 127 are capped, so 200 is stored as 127.
  const int8_t v = static_cast<int8_t>(value < 0 ? kNoPoint : std::min(value, 127));
  int8_t& at = song.envelopeRow(track, globalStep / steps)[globalStep % steps];
  // An unchanged step returns false and leaves the song unmodified.
  if (at == v) return false;
  at = v;
  Edited(studio, track);
  return true;
}

bool WriteBarLevel(Studio& studio, int track, int bar, int value) {
  Song& song = studio.song;
  if (!ValidTrack(track) || bar < 0 || bar >= kMaxBars) return false;
  const int before = CellAt(song, track, bar);
  if (value < 0) {
    // An empty cell beyond the song is already empty: the song need not grow for it.
    if (before == 0) return false;
    song.cell(bar, track) = 0;
  } else {
    // A level cell holds kLevelCellBase plus the level, so this equality means the cell already
    // has that level.
    if (before == kLevelCellBase + std::min(value, 127)) return false;
    // When WriteEffectLevel fails, nothing is marked modified and false is returned.
    if (!WriteEffectLevel(studio, track, bar, std::min(value, 127))) return false;
  }
  Edited(studio, track);
  CallHook(studio.hooks.repaintTrack, track);
  return true;
}

int ToggleDefaultPoint(Studio& studio, int track, int globalStep) {
  Song& song = studio.song;
  const int steps = StepsPerBar(song, track);
  if (!ValidTrack(track) || globalStep < 0 || globalStep >= kEnvelopeRows * steps) return 0;
  // The undo step is prepared and committed from the state before the toggle.
  PrepareTrackUndo(studio, track, kUndoSequenceEdit + 1);
  CommitTrackUndo(studio, track);
  int8_t& at = song.envelopeRow(track, globalStep / steps)[globalStep % steps];
  // Only a default point switches back to no point; any other value, a drawn level included,
  // becomes a default point.
  at = at == kDefaultPoint ? kNoPoint : kDefaultPoint;
  Edited(studio, track);
  return 1;
}

int ToggleBarOff(Studio& studio, int track, int bar) {
  if (!ValidTrack(track) || bar < 0 || bar >= kMaxBars) return 0;
  PrepareTrackUndo(studio, track, kUndoSequenceEdit + 2);
  CommitTrackUndo(studio, track);
  // An "Off" cell is emptied; anything else is written as level -1 through WriteEffectLevel, and a
  // failure there returns 0 after the undo step is already recorded.
  const bool off = CellAt(studio.song, track, bar) == kLevelOff;
  if (off)
    studio.song.cell(bar, track) = 0;
  else if (!WriteEffectLevel(studio, track, bar, -1))
    return 0;
  Edited(studio, track);
  CallHook(studio.hooks.repaintTrack, track);
  return 1;
}

bool EnsureEnvelopeHeard(Studio& studio, int track, int bar) {
  Song& song = studio.song;
  if (!ValidTrack(track) || song.track(track).type != kTypeEffects) return false;
  // Any cell at or above kLevelCellBase in any bar of the song means a level already plays the
  // envelope.
  for (int b = 0; b < song.barCount(); ++b)
    if (song.cell(b, track) >= kLevelCellBase) return false;
  // A negative bar is written at bar 0; this path does not call Edited.
  if (!WriteEffectLevel(studio, track, std::max(bar, 0), 126)) return false;
  CallHook(studio.hooks.repaintTrack, track);
  return true;
}

int NextSequencedTrack(const Studio& studio, int track, int direction) {
  const Song& song = studio.song;
  // Any negative direction walks upward; zero or positive walks downward.
  const int step = direction < 0 ? -1 : 1;
  for (int t = track + step; t >= 0 && t < kMaxTracks; t += step) {
    const TrackRecord& r = song.track(t);
    if (!IsTrackUsed(song, t) || !HasSequence(song, t)) continue;
    // Only used tracks with a sequence count, and of those only effects, cutoff or source tracks.
    if (r.type == kTypeEffects || r.type == kTypeCutoff || IsSourceTrack(song, t)) return t;
  }
  return -1;
}

}  // namespace kv
