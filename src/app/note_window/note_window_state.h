#pragma once
// What the note window holds besides its widgets: the track it edits and how it looks at it.
#include "edit/sequence_clip.h"
#include "sequences/range_ops.h"

namespace kv {

struct NoteWindowState {
  int track = -1;
  int view = kViewNotes;
  int stepsShown = 32;
  int totalSteps = 512;
  int scrollPos = 0;
  SequenceSelection selection;
  ValueBand band;
  bool playSelected = false;
  int editPending = -1;  // the track whose mouse edit awaits its undo step on release
};

}  // namespace kv
