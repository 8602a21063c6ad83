#pragma once
// The Edit menu's Cut, Copy, Paste, Insert and Clear on the track grid's selection: whole
// tracks (also put on the system clipboard as "Korvella Channels") or a range of bars of every
// track or of the selected tracks only. Pasting inserts, moving what follows.
#include <cstdint>
#include <memory>
#include <vector>

#include "edit/sequence_clip.h"
#include "edit/system_clipboard.h"
#include "song/studio.h"

namespace kv {

constexpr size_t kClipboardBufferBytes = 60000;
inline constexpr const char* kTrackClipFormat = "Korvella Channels";

enum ClipboardKind : int16_t { kClipEmpty = 0, kClipBars = 1, kClipTracks = 2 };

struct ClipboardState {
  int16_t kind = kClipEmpty;
  // The committed part of the work buffer (at most kClipboardBufferBytes): the bar clip, or
  // the track clip as it was built.
  std::vector<uint8_t> buffer;
  uint16_t clipboardTrackCount = 0;
  uint16_t clipboardBarCount = 0;
  std::shared_ptr<SystemClipboard> system = std::make_shared<MemoryClipboard>();
  // The note window's own clipboard.
  SequenceClip sequenceClip;
};

ClipboardState& GetClipboard(Studio& studio);
void SetSystemClipboard(Studio& studio, std::shared_ptr<SystemClipboard> system);

// The Edit menu commands; 1 when something was done.
int CopySelection(Studio& studio, int forceTracks);
int CutSelection(Studio& studio, int withCopy);
// which 0: whatever the clipboard holds; 1: tracks only; 2: bars only, at bar `at`.
// emptyOnly 1: inserts one empty bar at `at` without data (the Insert command's bar insert).
int PasteClipboard(Studio& studio, int which, int at, int emptyOnly);
int InsertEmpty(Studio& studio);
int ClearSelection(Studio& studio);

// Frees n track slots at `at`: moves the tracks below down when the last n slots are free,
// else takes n free slots that start at `at`. `inPlace` tells which was done.
bool MakeRoomForTracks(Studio& studio, int at, int n, bool* inPlace = nullptr);

// True when the track takes part in a bar operation (selected-tracks mode off, or selected).
bool TakesPart(const Song& song, int track);

// The moves behind Cut, Paste and Insert, also used by Undo. `allTracks` ignores the
// selected-tracks mode. InsertBars grows the song first; 0 when it cannot.
void RemoveBars(Studio& studio, int first, int n, bool allTracks);
int InsertBars(Studio& studio, int at, int n, bool allTracks);
// Removes the selected tracks, moving the tracks below up.
void RemoveSelectedTracks(Studio& studio);

}  // namespace kv
