#pragma once
// Brings the tracks of a song read from an older file version up to the current meaning of
// their fields and cells.
#include <cstdint>
#include <string>

#include "song/studio.h"

namespace kv {

// Applies every upgrade that a file of `version` needs, in order. `songFolder` is where the
// song file lies: old 8.3 sample names are looked up there.
void UpgradeTracks(Studio& studio, int version, const std::string& songFolder);

// Moves a pattern track's one-row step pattern of very old songs into row 12 of note bar 0.
void FoldLegacyPattern(Song& song, int track);

// Finds `name` in `folder` ignoring case; the name as it stands on disk, or "" when absent.
// An entry spelt exactly like `name` wins over other spellings.
std::string FindFileIgnoringCase(const std::string& folder, const std::string& name);

}  // namespace kv
