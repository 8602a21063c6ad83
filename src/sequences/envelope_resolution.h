#pragma once
// Switching an effects track's envelope between one row per bar and 96 steps per bar.
#include "song/studio.h"

namespace kv {

// Converts the envelope to 96ths (use96ths = true) or back to one row per bar. When points
// would be lost the user is asked first; 0 when the user cancelled (nothing changed), else 1.
int SetEnvelopeResolution(Studio& studio, int track, bool use96ths);

}  // namespace kv
