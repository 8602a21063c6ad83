#pragma once
// The heavy song the benchmarks and the thread tests render: 64 bars, 64 tracks, 40 sample
// tracks (drum patterns, bass and pad loops over the demo samples) and 24 effects tracks
// (volume envelopes, echoes, reverbs, filters), at 44100 Hz and 120 BPM.
#include <string>

#include "song/studio.h"

namespace kv::demo {

// Makes the song in the studio; `folder` holds the demo samples (WriteDemoSamples) and is where
// the song says it lives.
void MakeHeavySong(Studio& studio, const std::string& folder);

}  // namespace kv::demo
