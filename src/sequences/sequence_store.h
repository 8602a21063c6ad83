#pragma once
// Plain reads and writes of a track's note bars, envelope steps and bar cells, with the rules
// that keep `sequenceLength` true to what the stores hold. Every read is bounds-checked: songs
// come from files, so a cell or index out of range reads as empty rather than faulting.
#include <cstdint>

#include "song/studio.h"

namespace kv {

constexpr int kNone = -1;  // "no value" of the evaluation functions

// Bar cells of effects tracks.
constexpr int kLevelOff = 127;       // "Off": the effect does not act from this bar on
constexpr int kLevelCellBase = 129;  // cells 129..256 hold levels 0..127

// Envelope bytes.
constexpr int8_t kNoPoint = -1;
constexpr int8_t kDefaultPoint = -2;

// 24 when the track is in 3/4 mode or its envelope uses 96ths, otherwise 32.
int StepsPerBar(const Song& song, int track);
// Ticks (1/96 bar) per step of a track's resolution: 3 for 32 steps, 4 for 24, 1 for 96ths.
int TicksPerStep(const Song& song, int track);

// A track's cell in a bar; 0 for bars or tracks outside the song.
int CellAt(const Song& song, int track, int bar);

// True when the track holds a sequence (an envelope with a value in row 0, or notes).
bool HasSequence(const Song& song, int track);
// Recomputes `sequenceLength` from the stores and asks the grid to redraw the track's bars
// when it changed. Tracks that carry no sequence are left alone.
void RecomputeSequenceLength(Studio& studio, int track);

bool NoteAt(const Song& song, int track, int noteBar, int row, int step);
void SetNoteAt(Song& song, int track, int noteBar, int row, int step, bool on);
int8_t EnvelopeAt(const Song& song, int track, int row, int step);  // kNoPoint out of range
void SetEnvelopeAt(Song& song, int track, int row, int step, int8_t value);

// The note bar playback plays: the note window's live copy while note recording runs on the
// track, else the store. noteBar must be 0..15.
const NoteBar& PlayedNoteBar(const Studio& studio, int track, int noteBar);

// The level writer: level 0..127 sets the cell to 129 + level, -1 to "Off", anything lower
// empties the cell. A bar at or beyond the end of the song first grows the song to bar + 2
// bars; 0 (nothing written) when that fails or the bar is outside the grid.
int WriteEffectLevel(Studio& studio, int track, int bar, int level);

}  // namespace kv
