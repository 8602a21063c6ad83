#pragma once
// The undo history: the last 16 edits of the song, each holding just enough to take it back
// (a track, the song settings, some bar rows, the whole song, or where tracks or bars were
// added). There is no redo.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "edit/edit_hooks.h"
#include "song/studio.h"

namespace kv {

constexpr int kUndoSteps = 16;
constexpr int kSongSettingsTrack = -5;     // PrepareTrackUndo's "track" for the song settings
constexpr int kUndoKindLevelDetect = 101;  // the master level Level Detect set

// How a step is taken back.
enum UndoClass : uint8_t {
  kUndoTrackSnapshot = 0,  // a track (or the song settings) copied back
  kUndoRemoveTracks = 1,   // tracks that were added are removed again
  kUndoRemoveBars = 2,     // bars that were added are removed again
  kUndoWholeSong = 3,      // every track copied back
  kUndoBarRows = 4,        // bar rows copied back in place
  kUndoCutBars = 5,        // empty bars inserted, then the rows copied back
  kUndoDiscard = 0xFF,     // only releases the step's data
};

// Kinds of the structural steps (classes 1 to 5), which also name them.
enum UndoKind : uint8_t {
  kUndoTrackPaste = 0,
  kUndoBarPaste = 1,
  kUndoTrackInsert = 2,
  kUndoBarInsert = 3,
  kUndoBarCut = 4,
  kUndoTrackCut = 5,
  kUndoTrackClear = 6,
  kUndoBarClear = 7,
  kUndoSetConvert = 8,
  kUndoNoteRecording = 9,
  kUndoAutofillInsert = 10,
  kUndoEffectLevelTidy = 11,
  kUndoRandomPan = 12,
  kUndoTrackLevels = 13,
};

struct UndoStep {
  uint8_t restoreClass = kUndoDiscard;
  uint8_t kind = 0;
  int16_t first = 0;  // track, -5 for the settings, first track or first bar
  int16_t count = 0;  // tracks, bars, or the song's bar count at snapshot time
  std::vector<uint8_t> data;
  // Bar rows held in `data` (classes 2, 4, 5). The clipboard keeps every row from `first` to
  // the last used bar (`wholeTail`), so that runs reaching past the edited bars come back too.
  int rows = 0;
  bool wholeTail = false;
  // Class 1: the tracks were filled into free slots in place; undo empties them, moving nothing.
  bool inPlace = false;
};

struct UndoHistory {
  std::array<UndoStep, kUndoSteps> steps;
  int8_t head = 0;   // slot the next step is written to
  int8_t depth = 0;  // steps that can be undone
  bool applying = false;

  // The snapshot taken before a one-track edit, waiting for the edit to finish.
  int16_t pendingTrack = -1;
  uint8_t pendingKind = 0;
  std::vector<uint8_t> pendingData;
  // Another step changed the song since the pending snapshot was taken: committing it would
  // bring that change back, so the next commit only takes a fresh one.
  bool pendingStale = false;

  EditHooks hooks;
};

// The studio's history, made on first use.
UndoHistory& GetUndoHistory(Studio& studio);
EditHooks& GetEditHooks(Studio& studio);

// Tracks first..last are about to move or be replaced: their rendered bars (and those of the
// tracks their effects act on now) are marked for rendering again.
void InvalidateTracks(Studio& studio, int first, int last);
// Tracks first..last now hold other tracks: what was loaded and rendered for them is let go.
void TracksReplaced(Studio& studio, int first, int last);

// Around an edit of one track (or, with track -5, of the song settings).
void PrepareTrackUndo(Studio& studio, int track, int kind);
void CommitTrackUndo(Studio& studio, int track);
// Records the track as it is now as one step, before an edit that is made at once.
void RecordTrackUndo(Studio& studio, int track, int kind);
// Takes the pending snapshot again from the song as it is now (after an edit that recorded
// a step of its own).
void RefreshPendingUndo(Studio& studio);

// which 0: tracks first..first+count-1 were added (class 1); 1: bars were added (class 2).
// A bars step in selected-tracks mode is a whole-song snapshot instead; call it before the
// edit then. `inPlace`: the added tracks filled free slots without moving others.
void RecordStructureUndo(Studio& studio, int which, int first, int count, int kind,
                         bool inPlace = false);
// which 0: whole song (class 3, also in selected-tracks mode); 1: bar rows first..first+count-1
// (class 4); 2: the same rows, to be re-inserted (class 5). Called before the edit.
void RecordBlockUndo(Studio& studio, int which, int first, int count, int kind);
// As RecordBlockUndo for classes 4 and 5, but keeping every row from `first` to the last used
// bar, so that runs the edit cut or moved beyond the bars come back exactly too.
void RecordBarTailUndo(Studio& studio, int which, int first, int count, int kind);

// The rows from `first` to the last used bar, taken before an edit that adds bars.
struct BarTail {
  std::vector<uint8_t> data;
  int rows = 0;
};
BarTail TakeBarTail(Studio& studio, int first);
// A class 2 step (bars first..first+count-1 were added) that also restores `tail` exactly.
void RecordBarsAddedUndo(Studio& studio, int first, int count, int kind, BarTail tail);

void Undo(Studio& studio);
// Drops the last step without applying it (a save point that is no longer wanted).
void DiscardLastUndo(Studio& studio);
// Discards every step and the pending snapshot. The app calls it after a song is loaded or a
// new one made, and at exit before the block counts are compared.
void ClearUndo(Studio& studio);

// Fills studio.hooks.recordSequenceUndo: the sequence edits record a one-track step of the
// track as it is before they change it.
void ConnectSequenceUndo(Studio& studio);

// Name of the step Undo would take back ("Track 3 Level change"); empty when none.
std::string UndoName(const Studio& studio);

struct MenuItem {
  std::string text;
  bool enabled = false;
  bool operator==(const MenuItem&) const = default;
};
// "&Undo Track 3 Level change\tCtrl+Z", or "&Undo\tCtrl+Z" greyed.
MenuItem UndoMenuItem(const Studio& studio);

}  // namespace kv
