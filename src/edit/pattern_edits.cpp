/*
 * Edits a track's rhythm as bits of pitch row 12: each of the N boxes in a note bar maps to an
 * evenly spaced step. Box clicks between BeginPatternEdit and EndPatternEdit form one undo step,
 * and the sequence length is recomputed only when something changed. The whole-bar Edit commands
 * share the note window's SequenceClip. Copy fills it with complete bars, Cut copies and then
 * shifts the later bars up, Paste opens a gap, empties it and writes back only the row-12 hits on
 * the box grid, and Insert opens an empty gap of the clip's length. Each records its undo step
 * before writing and ends with FinishNoteBarEdit.
 */
#include "edit/pattern_edits.h"

#include <algorithm>

#include "edit/clipboard.h"
#include "edit/clipboard_internal.h"
#include "edit/sequence_clip.h"
#include "edit/undo.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"

namespace kv {

namespace {

bool ValidTrack(int track) {
  return track >= 0 && track < kMaxTracks;
}

bool ValidBars(int first, int last) {
  return first >= 0 && first <= last && last < kNoteBarsPerTrack;
}

// Empties steps at..at+count-1 (all rows), as far as the 16 note bars reach.
void ClearSteps(Song& song, int track, int at, int count) {
  const int steps = StepsPerBar(song, track);
  // Global step g is bar g / steps and step g % steps; the end is cut at the last step of bar 15.
  const int end = std::min(at + count, kNoteBarsPerTrack * steps);
  for (int g = at; g < end; ++g)
    for (int r = 0; r < kPitchRows; ++r) SetNoteAt(song, track, g / steps, r, g % steps, false);
}

// The clipboard's checks before a paste, each with its message.
bool PasteAllowed(Studio& studio, int track, int at) {
  const SequenceClip& clip = GetSequenceClip(studio);
  const int steps = StepsPerBar(studio.song, track);
  if (clip.clipLength < 1) {
    ShowClipboardError(studio, "Nothing to paste.");
    return false;
  }
  if (clip.clipType != kClipNotes || clip.clipStepsPerBar != steps) {
    ShowClipboardError(studio, "Wrong type of data to paste.");
    return false;
  }
  // Example with 32 steps: at 14 with a 96-step clip needs 448 + 96 = 544 steps, more than 512, so
  // the paste is refused.
  if (at * steps + clip.clipLength > kNoteBarsPerTrack * steps) {
    ShowClipboardError(studio, "Not enough room to paste !");
    return false;
  }
  return true;
}

}  // namespace

bool IsPatternTrack(const Song& song, int track) {
  if (!ValidTrack(track)) return false;
  const TrackRecord& r = song.track(track);
  // A cutoff sequence qualifies whatever its mode or length.
  if (r.type == kTypeCutoff) return true;
  return IsSourceTrack(song, track) && r.patternMode == 1 && r.noteLength >= 2 &&
         r.noteLength <= 32;
}

int PatternBoxes(const Song& song, int track) {
  if (!IsPatternTrack(song, track)) return 0;
  const int n = song.track(track).noteLength;
  // A cutoff sequence read from a file may carry any length: its boxes stay on the grid.
  return std::clamp(n, 1, StepsPerBar(song, track));
}

int PatternBoxStep(const Song& song, int track, int box) {
  // Example: 32 steps and 3 boxes put the boxes at steps 0, 10 and 21. The max keeps a track
  // without boxes from dividing by zero.
  const int n = std::max(PatternBoxes(song, track), 1);
  return StepsPerBar(song, track) * box / n;
}

bool PatternBoxOn(const Song& song, int track, int noteBar, int box) {
  return NoteAt(song, track, noteBar, kPatternRow, PatternBoxStep(song, track, box));
}

bool SetPatternBox(Studio& studio, int track, int noteBar, int box, bool on) {
  Song& song = studio.song;
  if (box < 0 || box >= PatternBoxes(song, track) || noteBar < 0 || noteBar >= kNoteBarsPerTrack)
    return false;
  // An unchanged box returns false and leaves the song unmarked, so a drag over boxes already in
  // that state reports no change.
  if (PatternBoxOn(song, track, noteBar, box) == on) return false;
  SetNoteAt(song, track, noteBar, kPatternRow, PatternBoxStep(song, track, box), on);
  song.modified = true;
  return true;
}

void BeginPatternEdit(Studio& studio, int track) {
  // Prepared at the press so that a whole drag undoes as one step; EndPatternEdit commits it only
  // after a change.
  PrepareTrackUndo(studio, track, kUndoPatternEdit);
}

void EndPatternEdit(Studio& studio, int track, bool changed) {
  if (!changed) return;
  RecomputeSequenceLength(studio, track);
  CommitTrackUndo(studio, track);
}

int PatternRowsShown(const Song& song, int track, bool autoSize) {
  if (!autoSize || !ValidTrack(track)) return 16;
  const int length = song.track(track).sequenceLength;
  return length <= 4 ? 4 : length <= 8 ? 8 : 16;
}

int NextPatternRows(int rows, int sequenceLength) {
  // A value other than 4 or 8 falls through to the length rule, so a sequence of 9 bars or more
  // stays at 16.
  if (rows == 4) return 8;
  if (rows == 8) return 16;
  // A sequence longer than 8 bars keeps all 16 on show.
  return sequenceLength < 5 ? 4 : sequenceLength <= 8 ? 8 : 16;
}

int CopyPatternBars(Studio& studio, int track, int first, int last) {
  if (!ValidTrack(track) || !ValidBars(first, last)) return 0;
  const Song& song = studio.song;
  SequenceClip& clip = GetSequenceClip(studio);
  // The clip is reset so that an earlier copy's envelope rows or levels do not remain; clipOffset
  // stays 0 because whole bars are taken.
  clip = SequenceClip{};
  clip.clipType = kClipNotes;
  clip.clipStepsPerBar = StepsPerBar(song, track);
  clip.clipLength = (last - first + 1) * clip.clipStepsPerBar;
  for (int n = first; n <= last; ++n) clip.notes.push_back(song.noteBar(track, n));
  CallHook(GetEditHooks(studio).editMenuChanged);
  return 1;
}

int ClearPatternBars(Studio& studio, int track, int first, int last) {
  if (!ValidTrack(track) || !ValidBars(first, last)) return 0;
  RecordTrackUndo(studio, track, kUndoPatternClear);
  for (int n = first; n <= last; ++n) studio.song.noteBar(track, n) = NoteBar{};
  FinishNoteBarEdit(studio, track);
  return 1;
}

int CutPatternBars(Studio& studio, int track, int first, int last) {
  if (!CopyPatternBars(studio, track, first, last)) return 0;
  RecordTrackUndo(studio, track, kUndoPatternCut);
  Song& song = studio.song;
  // The later bars move up into the place of the cut ones; the freed bars at the end empty.
  const int count = last - first + 1;
  // Walking upward reads bar n + count before it is overwritten. Example: cutting bars 2..3 moves
  // bars 4..15 to 2..13 and empties bars 14 and 15.
  for (int n = first; n < kNoteBarsPerTrack; ++n)
    song.noteBar(track, n) =
        n + count < kNoteBarsPerTrack ? song.noteBar(track, n + count) : NoteBar{};
  FinishNoteBarEdit(studio, track);
  return 1;
}

int PastePatternBars(Studio& studio, int track, int at) {
  if (!ValidTrack(track) || !ValidBars(at, at) || !PasteAllowed(studio, track, at)) return 0;
  Song& song = studio.song;
  const SequenceClip& clip = GetSequenceClip(studio);
  const int steps = StepsPerBar(song, track);
  const int start = at * steps;
  RecordTrackUndo(studio, track, kUndoPatternPaste);
  // The gap is opened over all 25 rows and then emptied, so the pasted steps end up holding only
  // row-12 hits.
  OpenSequenceGap(song, track, kViewNotes, start, clip.clipLength, 0, kPitchRows - 1);
  ClearSteps(song, track, start, clip.clipLength);
  // Only the hits that fall on the track's own grid are taken.
  const int spacing = steps / std::max(PatternBoxes(song, track), 1);
  for (int i = 0; i < clip.clipLength; i += spacing) {
    const int index = clip.clipOffset + i;
    const size_t bar = static_cast<size_t>(index / steps);
    if (bar >= clip.notes.size()) break;
    // Step 0 is the top bit of the row's 32-bit word.
    const bool hit = (clip.notes[bar].rows[kPatternRow] >> (31 - index % steps)) & 1u;
    const int g = start + i;
    if (hit) SetNoteAt(song, track, g / steps, kPatternRow, g % steps, true);
  }
  FinishNoteBarEdit(studio, track);
  return 1;
}

int InsertPatternBars(Studio& studio, int track, int at) {
  if (!ValidTrack(track) || !ValidBars(at, at)) return 0;
  const SequenceClip& clip = GetSequenceClip(studio);
  Song& song = studio.song;
  const int steps = StepsPerBar(song, track);
  // Unlike Paste, an unusable clip returns 0 without a message, and steps pushed past bar 15 are
  // lost without a room check.
  if (clip.clipLength < 1 || clip.clipStepsPerBar != steps) return 0;
  RecordTrackUndo(studio, track, kUndoPatternInsert);
  OpenSequenceGap(song, track, kViewNotes, at * steps, clip.clipLength, 0, kPitchRows - 1);
  ClearSteps(song, track, at * steps, clip.clipLength);
  FinishNoteBarEdit(studio, track);
  return 1;
}

bool CanPastePattern(Studio& studio, int track) {
  if (!ValidTrack(track)) return false;
  const SequenceClip& clip = GetSequenceClip(studio);
  return clip.clipType == kClipNotes && clip.clipLength > 0 &&
         clip.clipStepsPerBar == StepsPerBar(studio.song, track);
}

}  // namespace kv
