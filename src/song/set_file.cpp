/*
 * Converts between set files and their 25 rows through one parser, fed bytes as ints (-1 at the
 * end) from either a string or an open file.
 */
#include "song/set_file.h"

#include <cstdio>

namespace kv {

namespace {

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// Collects the rows from a stream of characters; `next` gives -1 at the end.
template <class Next>
PercussionSetRows ParseRows(Next next) {
  PercussionSetRows rows;
  int c = next();
  // Lines past the 25th are never read; rows a short file does not reach stay empty.
  for (int row = 0; row < kSetRows && c >= 0; ++row) {
    std::string line;
    bool cut = false;
    for (; c >= 0 && c != '\n'; c = next()) {
      // Any control character, "\r" included, ends the kept part of the line, and the rest up to
      // "\n" is dropped, so "kick.wav\r\n" stores "kick.wav".
      if (cut || IsControl(static_cast<unsigned char>(c))) {
        cut = true;
        continue;
      }
      if (line.size() < kSetLineChars) line += static_cast<char>(c);
    }
    rows[row] = std::move(line);
    if (c == '\n') c = next();
  }
  return rows;
}

}  // namespace

PercussionSetRows ParsePercussionSet(std::string_view text) {
  size_t i = 0;
  return ParseRows(
      [&]() -> int { return i < text.size() ? static_cast<unsigned char>(text[i++]) : -1; });
}

bool ReadPercussionSetFile(const std::string& path, PercussionSetRows& rows) {
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return false;
  rows = ParseRows([&]() -> int {
    int c = std::fgetc(fp);
    return c == EOF ? -1 : c;
  });
  std::fclose(fp);
  return true;
}

std::string PercussionSetText(const PercussionSetRows& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

bool WritePercussionSetFile(const std::string& path, const PercussionSetRows& rows) {
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  const std::string text = PercussionSetText(rows);
  const bool ok = std::fwrite(text.data(), 1, text.size(), fp) == text.size();
  // Closing comes first, so the file is closed even after a failed write, and a failed close also
  // gives false.
  return std::fclose(fp) == 0 && ok;
}

}  // namespace kv
