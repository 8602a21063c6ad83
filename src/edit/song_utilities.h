#pragma once
// The Utilities menu's song-wide rewrites, each one undo step: tidying repeated effect levels,
// halving track levels, random pans and splitting a percussion set into one track per sample;
// and the Copy Song Files command around the copy itself.
#include <cstdint>

#include "song/studio.h"

namespace kv {

// Cells that repeat the level already in force become empty ("Effect Level Tidy").
void TidyEffectLevels(Studio& studio);
// Every audio-file track's volume becomes (volume + 1) / 2 ("Track Levels").
void ReduceTrackLevels(Studio& studio);
// Every audio-file and MIDI track gets a random pan ("Random Pan"). `seed` is the caller's
// generator state; the sequence of values is the classic rand()'s.
void RandomisePan(Studio& studio, uint32_t& seed);
// The next value 0..32767 of the generator.
int NextRandom(uint32_t& seed);

// Splits the percussion-set track into a section holding one audio-file track per pitch row
// that has notes ("Set Convert" when withUndo). 1 when converted; 0 after a message.
int ConvertSetToTracks(Studio& studio, int track, bool withUndo);

// The Utilities menu's "&Copy Song Files": asks for the copy's path, writes the copy with its
// files and asks whether to go on with it; No returns to the song as it was (path, file names,
// modified flag). 1 when a copy was written.
int CopySongFilesCommand(Studio& studio);

}  // namespace kv
