#pragma once
// Runs of bar cells: a sequence placed at a bar is the cells 1, 2, 3, ... up to the track's run
// length, stopping at the next start (1), the next end marker (-2) or the end of the song.
#include "song/studio.h"

namespace kv {

// The cell as the grid's signed value (-2 is the end marker).
inline int SignedCell(uint16_t cell) {
  return static_cast<int16_t>(cell);
}
inline bool IsContinuation(uint16_t cell) {
  return SignedCell(cell) >= 2;
}

// Source tracks and cutoff sequences play runs; the other kinds keep levels or routings.
bool IsRunTrack(const Song& song, int track);
// sequenceLength, or noteLength - 32 bars in single note / single play mode.
int RunLength(const Song& song, int track);

// Starts a run at the bar.
void PlaceRun(Studio& studio, int track, int bar);
// Removes the run starting (or the marker standing) at the bar; the continuation cells that
// follow are numbered on from the cell before it, or emptied.
void RemoveRun(Studio& studio, int track, int bar);
// Puts the end marker at the bar; a run it cuts into ends before it.
void SetRunMarker(Studio& studio, int track, int bar);

}  // namespace kv
