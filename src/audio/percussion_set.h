#pragma once
// Percussion sets as the audio side uses them: finding a track's set file and checking the
// samples it names. The file's text format is in song/set_file.h.
#include <string>

#include "song/set_file.h"
#include "song/studio.h"

namespace kv {

// The file a track's set names, found as sample names are (see ResolveStoredPath); the name as
// stored, made absolute, when it is not found.
std::string ResolveTrackFile(Studio& studio, int track, bool& found);

// Reads a track's set file and opens every named sample through the WAV reader to check it,
// closing it again. Returns kWavOk, kWavFailed (a message was shown) or kWavCancelled.
int LoadPercussionSet(Studio& studio, int track);
// The same for a set file by path, leaving its rows in `rows` (empty when it cannot be read).
int ReadCheckedPercussionSet(Studio& studio, const std::string& setPath, PercussionSetRows& rows);

}  // namespace kv
