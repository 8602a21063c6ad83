#pragma once
// File helpers shared by the parts of Copy Song Files.
#include <cstdint>
#include <cstdio>
#include <string>

#include "song/studio.h"

namespace kv {

bool FileExists(const std::string& path);
uint64_t FileSize(const std::string& path);
// The same file on disk (also through links), not merely the same bytes.
bool SameFile(const std::string& a, const std::string& b);
bool SameContents(const std::string& a, const std::string& b);
std::string ReadWholeFile(const std::string& path);

// Asks "Overwrite existing file ... ?"; true for Yes.
bool ConfirmReplace(Studio& studio, const std::string& destination);
// A new file beside `destination`, to be moved into its place by FinishBeside.
std::FILE* CreateBeside(const std::string& destination, std::string& tempPath);
// Flushes and closes the file and moves it into place; on failure nothing is left behind.
bool FinishBeside(std::FILE* file, const std::string& tempPath, const std::string& destination);
// Writes a file with the given contents, asking before it replaces a different one; false
// (reported) when it could not be written.
bool WriteNewFile(Studio& studio, const std::string& destination, const std::string& contents);

}  // namespace kv
