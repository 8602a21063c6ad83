#pragma once
// A source track's play mode (note length, "Pattern" or "Notes", bars per note): the rows the
// grid's "Change Note Length and Play mode" list offers, and the conversion of the stored note
// bars when the mode changes.
#include <cstdint>
#include <string>
#include <vector>

#include "song/studio.h"

namespace kv {

struct PlayModeRow {
  std::string text;
  uint16_t noteLength;
  uint8_t patternMode;
  uint8_t multiplier;
};

// The list rows for a track, in order: single note/play, patterns, whole-bar notes, 1/N notes
// (a percussion set starts at the first note row). Empty for tracks that are not sources.
std::vector<PlayModeRow> PlayModeRows(const Song& song, int track);

// Adapts a track's note bars from (oldLength, oldPatternMode) to (newLength, newPatternMode).
// The caller stores the new field values afterwards and then calls RecomputeSequenceLength.
void ConvertForPlayMode(Studio& studio, int track, int oldLength, int oldPatternMode, int newLength,
                        int newPatternMode);

}  // namespace kv
