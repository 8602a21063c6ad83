/*
 * Allocates a song's full grid, note bars and envelope, and fills the studio's sine table once on
 * construction.
 */
#include "song/studio.h"

#include <cmath>

namespace kv {

// Envelope steps start at -1, which RecountSequence treats as empty, unlike values from 0 up or
// -2.
Song::Song()
    : grid(static_cast<size_t>(kMaxBars) * kGridStride, 0),
      noteBars(static_cast<size_t>(kMaxTracks) * kNoteBarsPerTrack, NoteBar{}),
      envelope(static_cast<size_t>(kMaxTracks) * kEnvelopeRows * kEnvelopeRowSteps, -1) {}

Studio::Studio(UserSeam& u) : user(u) {
  for (int i = 0; i < kSineTableSize; ++i)
    sineTable[i] = static_cast<int16_t>(std::trunc(std::sin(i * 0.002) * 4096));
}

}  // namespace kv
