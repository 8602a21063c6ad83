#pragma once
// The Edit menu's texts and enabled states, worked out from what is selected, which window has
// the focus and what the clipboards hold. The studio rebuilds its menu from this whenever the
// inputs differ from the last build.
#include "edit/undo.h"
#include "song/studio.h"

namespace kv {

enum class EditFocus { Grid, NoteWindow, OtherEditor };
enum class NoteView { Notes, Envelope, BarLevels, Pattern };

struct EditMenuInputs {
  EditFocus focus = EditFocus::Grid;
  // With the note window focused: its view and what its own clipboard allows.
  NoteView noteView = NoteView::Notes;
  bool noteClipboardFits = false;
  bool noteClipboardHoldsLevels = false;
  bool noteInsertAllowed = false;

  int selectedTracks = 0;
  int firstSelectedBar = -1;
  int lastSelectedBar = -1;
  bool selectedTracksMode = false;
  bool playing = false;
  bool midiEnabled = false;
  bool onePercussionSetSelected = false;

  int clipboardKind = 0;
  int clipboardBarCount = 0;
  int systemClipTracks = 0;  // tracks held on the system clipboard
  bool operator==(const EditMenuInputs&) const = default;
};

struct EditMenu {
  MenuItem undo, cut, copy, clear, paste, insert;
  MenuItem levelDetect, convertSet, copyToSample, copyToMidi;
  bool operator==(const EditMenu&) const = default;
};

// The song's selection and the clipboards' contents; the caller fills in the focus, the note
// window's state, `playing` and `midiEnabled`.
EditMenuInputs GatherEditMenuInputs(Studio& studio);
EditMenu UpdateEditMenu(const EditMenuInputs& in, const MenuItem& undo);

}  // namespace kv
