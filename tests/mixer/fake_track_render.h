#pragma once
// What the stand-in renderer adds per frame, for expected values.
#include <cstdint>

#include "song/song_records.h"

namespace kv::test {
int FakeHeight(const TrackRecord& r);
int FakeValue(const TrackRecord& r, uint16_t cell, int frame);
}  // namespace kv::test
