/*
 * Moves steps of a track's note bars, envelope rows or bar cells through one SequenceClip held in
 * the studio clipboard. Copy stores the whole bars or envelope rows the selection touches, with
 * the offset of its start, or one cell per bar. Paste and Insert check the clip against the view
 * and record an undo step whose kind is a base plus the view. They then move later steps on with
 * OpenSequenceGap, write, and end with FinishNoteBarEdit. A notes clip pasted into an envelope, or
 * an owner track's notes, become envelope points.
 */
#include "edit/sequence_clip.h"

#include <algorithm>

#include "edit/clipboard.h"
#include "edit/clipboard_internal.h"
#include "edit/undo.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Each base is offset by the view number, so every view gets its own undo kind.
constexpr int kUndoInsert = 106;
constexpr int kUndoPaste = 112;

bool ValidTrack(int track) {
  return track >= 0 && track < kMaxTracks;
}

bool ClipFitsView(const Song& song, int track, int view, const SequenceClip& clip) {
  if (view == kViewNotes) return clip.clipType == kClipNotes;
  if (view == kViewBarLevels) return clip.clipType == kClipLevels;
  // Notes become envelope points, but not in an envelope of 96ths.
  return clip.clipType == kClipEnvelope ||
         (clip.clipType == kClipNotes && !song.track(track).use96ths);
}

bool NoteBit(const NoteBar& bar, int row, int step) {
  // Step 0 is bit 31, so one 32-bit word per row holds up to 32 steps.
  return (bar.rows[row] >> (31 - step)) & 1u;
}
void SetNoteBit(NoteBar& bar, int row, int step, bool on) {
  const uint32_t bit = 1u << (31 - step);
  bar.rows[row] = on ? (bar.rows[row] | bit) : (bar.rows[row] & ~bit);
}

// The rows a notes edit works on: the selected ones, or all.
void Rows(const SequenceSelection& s, int* first, int* last) {
  *first = s.firstRow < 0 ? 0 : std::clamp(s.firstRow, 0, kPitchRows - 1);
  *last = s.firstRow < 0 ? kPitchRows - 1 : std::clamp(s.lastRow, *first, kPitchRows - 1);
}

// The value a notes clip gives an envelope step: from the highest row holding a note.
int8_t NotesAsPoint(const SequenceClip& clip, int index) {
  const NoteBar& bar = clip.notes[static_cast<size_t>(index / clip.clipStepsPerBar)];
  // Scanning downward makes the highest note win: row 24 gives 127, row 12 gives 63 (1524 / 24,
  // truncated), and row 0 gives 0.
  for (int r = kPitchRows - 1; r >= 0; --r)
    if (NoteBit(bar, r, index % clip.clipStepsPerBar)) return static_cast<int8_t>(r * 127 / 24);
  return kNoPoint;
}

void TakeNotes(const Song& song, int source, int steps, const SequenceSelection& s,
               SequenceClip& clip) {
  clip = SequenceClip{};
  clip.clipType = kClipNotes;
  // Whole bars are kept, and clipOffset locates the start inside them. Example: steps 40..70 on a
  // 32-step track give offset 8, length 31, and bars 1 and 2.
  clip.clipLength = s.length();
  clip.clipStepsPerBar = steps;
  clip.clipOffset = s.first % steps;
  int rowFirst, rowLast;
  Rows(s, &rowFirst, &rowLast);
  // Without a row selection clipFirstRow stays -1, which PasteInto reads as no row alignment.
  if (s.firstRow >= 0) {
    clip.clipFirstRow = rowFirst;
    clip.clipRowCount = rowLast - rowFirst + 1;
  }
  for (int n = s.first / steps; n <= s.last / steps && n < kNoteBarsPerTrack; ++n) {
    NoteBar bar = song.noteBar(source, n);
    for (int r = 0; r < kPitchRows; ++r)
      if (r < rowFirst || r > rowLast) bar.rows[r] = 0;
    clip.notes.push_back(bar);
  }
}

// Writes the clip at the selection start; `insert` first moves the later steps on.
int PasteInto(Studio& studio, int track, int view, const SequenceSelection& s,
              const SequenceClip& clip, bool insert) {
  Song& song = studio.song;
  // The undo step comes before any write. In the bar-level view `insert` is ignored and the cells
  // are written over.
  RecordTrackUndo(studio, track, kUndoPaste + view);
  if (view == kViewBarLevels) {
    for (int i = 0; i < clip.clipLength; ++i) {
      const int bar = s.first + i;
      const int cell = clip.levels[static_cast<size_t>(i)];
      // Inside the song a cell is stored as copied. Past the last bar only off and level cells are
      // kept, through WriteEffectLevel, with off as -1 and a level as its offset from
      // kLevelCellBase.
      if (bar < song.barCount())
        song.cell(bar, track) = static_cast<uint16_t>(cell);
      else if (cell == kLevelOff || cell >= kLevelCellBase)
        WriteEffectLevel(studio, track, bar, cell == kLevelOff ? -1 : cell - kLevelCellBase);
    }
    FinishNoteBarEdit(studio, track);
    return 1;
  }
  const int steps = StepsPerBar(song, track);
  const int cs = clip.clipStepsPerBar;
  int rowFirst, rowLast;
  Rows(s, &rowFirst, &rowLast);
  if (insert) OpenSequenceGap(song, track, view, s.first, clip.clipLength, rowFirst, rowLast);
  // Both with a row selection: the clip's first row lands on the selection's first row.
  const int rowShift =
      (s.firstRow >= 0 && clip.clipFirstRow >= 0) ? clip.clipFirstRow - rowFirst : 0;
  // Row shift example: a clip of rows 5..7 pasted on rows 10..12 gives -5, so row 10 takes clip
  // row 5. A target row whose source row falls outside 0..24 is cleared.
  for (int i = 0; i < clip.clipLength; ++i) {
    const int g = s.first + i;
    if (g >= kNoteBarsPerTrack * steps) break;
    const int index = clip.clipOffset + i;
    if (view == kViewNotes) {
      const NoteBar& from = clip.notes[static_cast<size_t>(index / cs)];
      NoteBar& to = song.noteBar(track, g / steps);
      for (int r = rowFirst; r <= rowLast; ++r) {
        const int cr = r + rowShift;
        // Every selected row is written, so an empty clip step clears the target step.
        SetNoteBit(to, r, g % steps, cr >= 0 && cr < kPitchRows && NoteBit(from, cr, index % cs));
      }
    } else {
      song.envelopeRow(track, g / steps)[g % steps] =
          clip.clipType == kClipNotes
              ? NotesAsPoint(clip, index)
              : clip.envelopeRows[static_cast<size_t>(index / cs)][static_cast<size_t>(index % cs)];
    }
  }
  FinishNoteBarEdit(studio, track);
  return 1;
}

bool SinglePlace(const SequenceSelection& s, int stepsShown) {
  // A whole-bar selection must cover exactly one screen; any other selection must be exactly one
  // step.
  if (s.empty()) return false;
  if (s.wholeBars) return s.length() == stepsShown;
  return s.length() == 1;
}

}  // namespace

// Moves the steps from `at` on by `shift` steps later in the note rows first..last or in the
// envelope; what passes the end is lost and the gap is left as it was.
void OpenSequenceGap(Song& song, int track, int view, int at, int shift, int rowFirst,
                     int rowLast) {
  const int steps = StepsPerBar(song, track);
  const int total = kNoteBarsPerTrack * steps;
  // Walking downward reads each source step before it is overwritten. Example: with at 0 and shift
  // 8 on 32 steps, step 503 goes to 511 and so on down to step 0 going to 8; steps 0..7 keep their
  // content.
  for (int g = total - 1; g >= at + shift; --g) {
    const int from = g - shift;
    if (view == kViewNotes) {
      NoteBar& to = song.noteBar(track, g / steps);
      const NoteBar& src = song.noteBar(track, from / steps);
      // Rows outside first..last stay where they are.
      for (int r = rowFirst; r <= rowLast; ++r)
        SetNoteBit(to, r, g % steps, NoteBit(src, r, from % steps));
    } else {
      song.envelopeRow(track, g / steps)[g % steps] =
          song.envelopeRow(track, from / steps)[from % steps];
    }
  }
}

void FinishNoteBarEdit(Studio& studio, int track) {
  studio.song.modified = true;
  RecomputeSequenceLength(studio, track);
  CallHook(studio.hooks.repaintTrack, track);
}

SequenceClip& GetSequenceClip(Studio& studio) {
  return GetClipboard(studio).sequenceClip;
}

int StepsShown(const Song& song, int track, int view) {
  return view == kViewBarLevels ? 32 : StepsPerBar(song, track);
}

int TotalSteps(const Song& song, int track, int view) {
  // The bar-level view reaches at least 64 bars, which runs past the song's end when the song is
  // shorter.
  if (view == kViewBarLevels) return std::max(song.barCount(), 64);
  return kNoteBarsPerTrack * StepsPerBar(song, track);
}

StepRange RangeOf(int view, const SequenceSelection& selection) {
  StepRange range;
  range.view = view;
  range.first = selection.first;
  // Rows are put in ascending order, and only the notes view carries them.
  range.last = selection.empty() ? -1 : selection.last;
  if (view == kViewNotes && selection.firstRow >= 0) {
    range.firstRow = std::min(selection.firstRow, selection.lastRow);
    range.lastRow = std::max(selection.firstRow, selection.lastRow);
  }
  return range;
}

int CopySequence(Studio& studio, int track, int view, const SequenceSelection& s) {
  if (!ValidTrack(track) || s.empty()) return 0;
  const Song& song = studio.song;
  SequenceClip& clip = GetSequenceClip(studio);
  const int steps = StepsShown(song, track, view);
  if (view == kViewNotes) {
    TakeNotes(song, track, steps, s, clip);
  } else if (view == kViewEnvelope) {
    clip = SequenceClip{};
    clip.clipType = kClipEnvelope;
    clip.clipLength = s.length();
    clip.clipStepsPerBar = steps;
    clip.clipOffset = s.first % steps;
    for (int n = s.first / steps; n <= s.last / steps && n < kEnvelopeRows; ++n) {
      std::array<int8_t, 32> row;
      std::copy_n(song.envelopeRow(track, n), 32, row.begin());
      clip.envelopeRows.push_back(row);
    }
  } else {
    clip = SequenceClip{};
    clip.clipType = kClipLevels;
    // Levels are capped at kMaxClipBars cells, with one CellAt read per selected bar.
    clip.clipLength = std::min(s.length(), kMaxClipBars);
    clip.clipStepsPerBar = 32;
    for (int i = 0; i < clip.clipLength; ++i)
      clip.levels.push_back(static_cast<uint16_t>(CellAt(song, track, s.first + i)));
  }
  // Tells the Edit menu that the clip changed.
  CallHook(GetEditHooks(studio).editMenuChanged);
  return 1;
}

int CutSequence(Studio& studio, int track, int view, const SequenceSelection& s) {
  // The bar-level view has no Cut. Because the copy comes first, a failed copy leaves the steps in
  // place.
  if (view == kViewBarLevels || !CopySequence(studio, track, view, s)) return 0;
  return CutRange(studio, track, RangeOf(view, s));
}

int ClearSequence(Studio& studio, int track, int view, const SequenceSelection& s) {
  if (!ValidTrack(track) || s.empty()) return 0;
  return ClearRange(studio, track, RangeOf(view, s));
}

int PasteSequence(Studio& studio, int track, int view, const SequenceSelection& s) {
  if (!ValidTrack(track) || s.empty()) return 0;
  const Song& song = studio.song;
  const SequenceClip& clip = GetSequenceClip(studio);
  // Checks run in order, and only the first failure is shown.
  if (clip.clipLength < 1) {
    ShowClipboardError(studio, "Nothing to paste.");
    return 0;
  }
  if (!ClipFitsView(song, track, view, clip) ||
      clip.clipStepsPerBar != StepsShown(song, track, view)) {
    ShowClipboardError(studio, "Wrong type of data to paste.");
    return 0;
  }
  // In the bar-level view the room reaches at least 64 bars, as TotalSteps gives.
  if (s.first + clip.clipLength > TotalSteps(song, track, view)) {
    ShowClipboardError(studio, "Not enough room to paste !");
    return 0;
  }
  return PasteInto(studio, track, view, s, clip, true);
}

int InsertSequence(Studio& studio, int track, int view, const SequenceSelection& s) {
  if (!CanInsertSequence(studio, track, view, s)) return 0;
  const SequenceClip& clip = GetSequenceClip(studio);
  // CanInsertSequence admits only the notes view, so the kind is always kUndoInsert plus that
  // view.
  RecordTrackUndo(studio, track, kUndoInsert + view);
  int rowFirst, rowLast;
  Rows(s, &rowFirst, &rowLast);
  Song& song = studio.song;
  // The clip gives only the gap's length; the gap is then emptied in the selected rows.
  OpenSequenceGap(song, track, view, s.first, clip.clipLength, rowFirst, rowLast);
  const int steps = StepsPerBar(song, track);
  for (int g = s.first; g < s.first + clip.clipLength && g < kNoteBarsPerTrack * steps; ++g)
    for (int r = rowFirst; r <= rowLast; ++r)
      SetNoteBit(song.noteBar(track, g / steps), r, g % steps, false);
  FinishNoteBarEdit(studio, track);
  return 1;
}

bool CanPasteSequence(Studio& studio, int track, int view, const SequenceSelection& s) {
  if (!ValidTrack(track)) return false;
  const Song& song = studio.song;
  const SequenceClip& clip = GetSequenceClip(studio);
  const int shown = StepsShown(song, track, view);
  // No room check is made here; PasteSequence reports that when run.
  return SinglePlace(s, shown) && clip.clipStepsPerBar == shown &&
         ClipFitsView(song, track, view, clip);
}

bool CanInsertSequence(Studio& studio, int track, int view, const SequenceSelection& s) {
  if (!ValidTrack(track) || view != kViewNotes || studio.song.track(track).type == kTypeEffects)
    return false;
  const SequenceClip& clip = GetSequenceClip(studio);
  const int shown = StepsShown(studio.song, track, view);
  return SinglePlace(s, shown) && clip.clipStepsPerBar == shown && clip.clipLength > 0;
}

int PasteOwnerNotes(Studio& studio, int track, const SequenceSelection& s) {
  if (!ValidTrack(track) || s.empty()) return 0;
  const Song& song = studio.song;
  // The owner must be a source track on the same grid, and the target must not use 96ths, as
  // ClipFitsView requires for notes going into envelopes.
  const int owner = OwnerOf(song, track);
  if (owner < 0 || !IsSourceTrack(song, owner)) return 0;
  const int steps = StepsPerBar(song, track);
  if (StepsPerBar(song, owner) != steps || song.track(track).use96ths) return 0;
  SequenceClip& clip = GetSequenceClip(studio);
  SequenceSelection whole = s;
  whole.firstRow = whole.lastRow = -1;
  // This replaces the clipboard with the owner's notes over all rows, so a later Paste offers
  // those notes.
  TakeNotes(song, owner, steps, whole, clip);
  // The points take the place of what the selection held.
  return PasteInto(studio, track, kViewEnvelope, s, clip, false);
}

}  // namespace kv
