#pragma once
// Brings the tracks of a song read from an older file version up to the current meaning of
// their fields and cells.
#include <cstdint>
#include <string>

#include "song/studio.h"

namespace kv {

// Applies every upgrade that a file of `version` needs, in order. `songFolder` is the folder of
// the song file: old 8.3 sample names are looked up from there.
void UpgradeTracks(Studio& studio, int version, const std::string& songFolder);

// Moves a pattern track's one-row step pattern of very old songs into row 12 of note bar 0.
void FoldLegacyPattern(Song& song, int track);

}  // namespace kv
