#pragma once
// What playback asks of the song bar by bar and tick by tick (a tick is 1/96 bar): which note
// bar a track plays, an effects track's level and envelope value, a cutoff sequence's hits.
// Called per step by the renderer and the MIDI scheduler: no allocation, no I/O.
#include "sequences/sequence_store.h"

namespace kv {

// The note bar (0..15) a source track or cutoff sequence plays in a song bar, or kNone.
int NotesForBar(const Song& song, int track, int songBar);

// An effects track's level 0..127 in a song bar, carried over from the nearest earlier
// non-empty cell; kNone when that cell is "Off" or there is none. `levelBar`, when given,
// receives the bar of that cell (-1 when none).
int EffectLevelAt(const Song& song, int track, int songBar, int* levelBar = nullptr);

// The value an effects track applies at a tick (0..95) of a song bar: its envelope scaled by
// the bar level, or the level itself when the track has no envelope; kNone when the level is
// none or no envelope point lies before the position. Past the envelope's end its last point
// holds.
int EnvelopeValueAt(const Studio& studio, int track, int songBar, int tick);

// The value a default point (-2) stands for on an effects track (never scaled), or kNone.
int DefaultPointValue(const Studio& studio, int track);

// True when a cutoff sequence hits at a tick (0..95) of a song bar.
bool CutoffHitAt(const Song& song, int track, int songBar, int tick);

}  // namespace kv
