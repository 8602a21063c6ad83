#pragma once
// The note window's selection and its own clipboard, separate from the grid's: Copy, Cut,
// Clear, Paste and Insert on a track's note bars, envelope steps or bar levels, with the
// checks and messages of Paste and what the Edit menu may offer.
#include <array>
#include <cstdint>
#include <vector>

#include "sequences/range_ops.h"
#include "song/studio.h"

namespace kv {

// A selection in the note window: global steps (noteBar × steps shown + step), or song bars in
// the bar-level view; for notes optionally pitch rows. -1 = none / all rows.
struct SequenceSelection {
  int first = -1;
  int last = -1;
  int firstRow = -1;
  int lastRow = -1;
  bool wholeBars = false;  // made in the overview ruler
  bool empty() const { return first < 0; }
  int length() const { return first < 0 ? 0 : last - first + 1; }
};

enum SequenceClipType : int { kClipNone = 0, kClipNotes = 1, kClipEnvelope = 2, kClipLevels = 3 };
constexpr int kMaxClipBars = 1001;

struct SequenceClip {
  int clipType = kClipNone;
  int clipLength = 0;
  int clipStepsPerBar = 0;
  int clipOffset = 0;     // step of the selection start within its bar
  int clipFirstRow = -1;  // first selected pitch row, -1 when the rows were not selected
  int clipRowCount = 0;
  std::vector<NoteBar> notes;                        // the note bars the selection touched
  std::vector<std::array<int8_t, 32>> envelopeRows;  // the envelope rows it touched
  std::vector<uint16_t> levels;                      // one cell per bar
};

SequenceClip& GetSequenceClip(Studio& studio);

// Steps on one screen: the track's steps per bar, or 32 bars in the bar-level view.
int StepsShown(const Song& song, int track, int view);
// Steps (or bars) the view scrolls over: 16 bars of steps, or the song's bars, at least 64.
int TotalSteps(const Song& song, int track, int view);
// The selection as the range operations take it.
StepRange RangeOf(int view, const SequenceSelection& selection);

// 1 when done. Copy takes what the selection touches; Cut copies, then removes the steps.
int CopySequence(Studio& studio, int track, int view, const SequenceSelection& selection);
int CutSequence(Studio& studio, int track, int view, const SequenceSelection& selection);
int ClearSequence(Studio& studio, int track, int view, const SequenceSelection& selection);
// Pastes at the selection start, moving the later steps on (bar levels are written over);
// tells the user why when it cannot.
int PasteSequence(Studio& studio, int track, int view, const SequenceSelection& selection);
// Inserts as many empty steps as the clip holds at the selection start (notes only).
int InsertSequence(Studio& studio, int track, int view, const SequenceSelection& selection);
bool CanPasteSequence(Studio& studio, int track, int view, const SequenceSelection& selection);
bool CanInsertSequence(Studio& studio, int track, int view, const SequenceSelection& selection);

// After a paste, insert or cut of a track's sequence: the song is modified, the sequence
// length recomputed, the grid row redrawn.
void FinishNoteBarEdit(Studio& studio, int track);
// Moves the steps from `at` on `shift` steps later in note rows rowFirst..rowLast (view 0) or
// in the envelope; what passes the end of the 16 bars is lost, the gap keeps what it held.
void OpenSequenceGap(Song& song, int track, int view, int at, int shift, int rowFirst, int rowLast);

// The toolbox's "Notes": the owner's notes of the selected bars become envelope points.
int PasteOwnerNotes(Studio& studio, int track, const SequenceSelection& selection);

}  // namespace kv
