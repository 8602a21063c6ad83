#pragma once
// Our own reader and writer of private profile files (INI text of [sections] and key=value lines).
// Sections and keys are found without regard to case; the first section of a name is the one
// that counts, and within it the first line of a key. A write changes only its own line (or adds
// one) and keeps every other byte of the file, so a damaged file loses nothing it still holds.
// A missing file reads as empty; a write creates the file and its own folder.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The value of section/key in profile text: trimmed of surrounding white space, one pair of
// matching enclosing quotes removed, cut at a NUL byte. nullopt when the key is not there.
std::optional<std::string> IniLookup(std::string_view text, std::string_view section,
                                     std::string_view key);

// Sets section/key to value in profile text: the key's existing line keeps everything up to its
// '=' and gets the new value; a new key goes after the last key of the section; a new section
// is appended at the end. Returns false (text unchanged) for names or values that cannot be
// written as one line: an empty or padded name, a line break or NUL anywhere, ']' in a section
// name, '=' in a key, or a key that would read as a section or a comment.
bool IniAssign(std::string& text, std::string_view section, std::string_view key,
               std::string_view value);

// A settings file as one operation reads it: at most kIniReadLimit bytes (cut back to the last
// whole line when the file goes on), so that a huge or hostile file costs little time and
// memory. Reading it once and looking up every key in memory keeps an operation to one read.
constexpr size_t kIniReadLimit = size_t{1} << 20;
struct IniText {
  std::string text;
  bool cut = false;      // the file is larger than the limit; text holds its first part
  bool readable = true;  // false: the file is there but could not be read (text is empty)
};
// An empty path or a missing file gives empty text.
IniText IniLoad(const std::string& path);
// Lookups in loaded text, with the rules of IniReadString and IniReadInt.
std::string IniGetString(const IniText& ini, std::string_view section, std::string_view key,
                         std::string_view defaultValue, size_t maxChars);
int IniGetInt(const IniText& ini, std::string_view section, std::string_view key, int defaultValue);

// File operations, each one IniLoad and a lookup. An empty path stands for no file: reads give
// the defaults, writes do nothing. Writes replace the file atomically (AtomicFile); values go
// into the part of the file that reads see, and the rest of a file over the limit is kept.
// Reads a string value, at most maxChars characters of it; the default when the key is missing.
std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view defaultValue, size_t maxChars);
// Reads an integer value (leading digits); the default when the key is missing or empty.
int IniReadInt(const std::string& path, std::string_view section, std::string_view key,
               int defaultValue);
// Writes one value at once. Failures (bad names, unwritable folder) give false and change nothing.
// A missing file is created, and its own folder with it, but no folder above that.
bool IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value);
bool IniWriteInt(const std::string& path, std::string_view section, std::string_view key,
                 int value);
// Writes several values with one rewrite of the file; false (nothing written) if any is bad.
struct IniValue {
  std::string section;
  std::string key;
  std::string value;
};
bool IniWriteValues(const std::string& path, const std::vector<IniValue>& values);

// Conversions of profile values as the C library does them (leading white space, an optional
// sign, leading digits; anything else gives 0), but independent of the process locale and
// without overflow: integers saturate, and a non-finite decimal reads as 0.
int ParseLeadingInt(std::string_view text);
double ParseLeadingDecimal(std::string_view text);
// "%.1f" of a value, independent of the process locale.
std::string FormatOneDecimal(double value);

}  // namespace kv
