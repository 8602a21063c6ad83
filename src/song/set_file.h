#pragma once
// Percussion set files (.set): 25 lines of text, line r naming the WAV sample played for pitch
// row r (the first line serves the lowest row). A line is at most 127 characters and ends at
// its first control character; an empty line leaves its row silent.
#include <array>
#include <string>
#include <string_view>

#include "song/song.h"

namespace kv {

constexpr int kSetRows = kPitchRows;
constexpr size_t kSetLineChars = 127;

using PercussionSetRows = std::array<std::string, kSetRows>;

// Parses a set file's text. A line longer than 127 characters keeps its first 127 and the rest
// of it is skipped (it never becomes the next row).
PercussionSetRows ParsePercussionSet(std::string_view text);
// Reads a set file; false when it cannot be opened.
bool ReadPercussionSetFile(const std::string& path, PercussionSetRows& rows);
// The file's text: the 25 rows in order, each followed by "\n".
std::string PercussionSetText(const PercussionSetRows& rows);
// Writes the 25 rows in order, each followed by "\n"; false on a write error.
bool WritePercussionSetFile(const std::string& path, const PercussionSetRows& rows);

}  // namespace kv
