#pragma once
// The song file reader's entry point for a file that is already open (a memory stream in the
// fuzzer); LoadSong opens the file and comes here.
#include <cstdio>
#include <string>

#include "song/studio.h"

namespace kv {

// Loads the song from `file` (read from its current position) as if it were read from `path`;
// `path` names the song and locates its folder. Does not close `file`. Results as LoadSong's.
int LoadSongFromStream(Studio& studio, const std::string& path, std::FILE* file);

}  // namespace kv
