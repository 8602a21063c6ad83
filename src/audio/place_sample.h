#pragma once
// Bar-grid editing for samples that span several bars: a start cell (1) followed by the
// continuation cells 2, 3, ... of the sample's further bars.
#include "song/studio.h"

namespace kv {

inline constexpr const char* kMsgCannotPlaceSample = "Cannot place sample here\nnot enough memory!";
inline constexpr const char* kTitleOutOfMemory = "Out of Memory";

constexpr uint16_t kSampleStart = 1;
constexpr uint16_t kSpecialStart = 65534;

// Writes a start at `bar` and the continuation cells after it until the sample's length (in
// bars) is used up or another start is met, growing the song when they reach past its end.
// 1 done; 0 when the track or bar is out of range, or the song cannot grow (reported, nothing
// changed).
int PlaceSample(Studio& studio, int bar, int track);

// Takes the start at `bar` away: it and the continuation cells after it are renumbered from
// the cell before (they continue the sample that sounds there, or fall silent). 1 done, 0 when
// `bar` holds no start.
int RemoveSample(Studio& studio, int bar, int track);

}  // namespace kv
