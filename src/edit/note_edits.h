#pragma once
// The note window's own edits of one track's sequence: notes toggled by clicks, envelope steps
// and bar levels drawn with the mouse, default points and "Off" set with the right button.
// A mouse edit is one undo step from press to release; the others record their own.
#include "song/studio.h"

namespace kv {

// Undo kind of the plain edits of a view (0 notes, 1 envelope, 2 bar levels).
constexpr int kUndoSequenceEdit = 102;

// The press of a mouse edit takes the track's undo snapshot; the release records it as a step
// when anything changed.
void BeginMouseEdit(Studio& studio, int track, int view);
void EndMouseEdit(Studio& studio, int track, bool changed);

struct NoteToggle {
  bool on = false;        // the note is now set
  bool rerender = false;  // the row got its first note or lost its last one in the used bars
};
// Toggles the note at a global step (noteBar × StepsPerBar + step) and pitch row 0..24.
NoteToggle ToggleNote(Studio& studio, int track, int globalStep, int row);

// Writes an envelope step: 0..127, or kNoPoint. True when the step changed.
bool WriteEnvelopeStep(Studio& studio, int track, int globalStep, int value);
// Writes a bar's level 0..127, or empties the cell for -1. True when the cell changed.
bool WriteBarLevel(Studio& studio, int track, int bar, int value);

// Right button: switches a step between no point and a default point, or a bar between no
// entry and "Off"; each records an undo step. 1 when done.
int ToggleDefaultPoint(Studio& studio, int track, int globalStep);
int ToggleBarOff(Studio& studio, int track, int bar);

// An effects track whose envelope was edited but that has no level in any bar gets level 126
// in `bar`, so that the envelope is heard. True when it did.
bool EnsureEnvelopeHeard(Studio& studio, int track, int bar);

// The nearest track after (direction 1) or before (-1) `track` that has a sequence to edit, or
// -1 when there is none.
int NextSequencedTrack(const Studio& studio, int track, int direction);

}  // namespace kv
