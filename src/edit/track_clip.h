#pragma once
// The byte layout of tracks on the system clipboard ("Korvella Channels"), shared by every
// running instance. Little-endian:
//   0  u16  number of tracks that follow
//   2  u16  B, the song's bar count at copy time
//   4  per track, one block of 2344 + 2*B bytes:
//        0     227   the TrackRecord
//        227   1     unused (0)
//        228   2*B   the track's cells of bars 0..B-1 (run starts and end markers; for
//                    effects tracks, sections, audio channels and cutoff sequences every
//                    cell of 0 and above)
//        228+2B 1600 note bars in pitch-row order
//        1828+2B 512 envelope in step order
//        2340+2B 4   unused (0)
#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/song.h"

namespace kv {

size_t TrackClipStride(int bars);
size_t TrackClipSize(int tracks, int bars);

// Writes the clip of the listed tracks into `out` (sized by the caller: TrackClipSize).
void PutTrackClip(const Song& song, const std::vector<int>& tracks, uint8_t* out);

// Checks a clip from the clipboard: counts in range, the bytes all there, track kinds known.
// Gives its track and bar counts.
bool CheckTrackClip(const std::vector<uint8_t>& clip, int* tracks, int* bars);

// The cell a track clip keeps for a track of this type.
uint16_t TrackClipCell(uint8_t type, uint16_t cell);

}  // namespace kv
