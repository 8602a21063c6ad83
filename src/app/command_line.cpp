/*
 * Turns the studio's one-string command line into a StartArgs. A leading "*" or "-" with a path
 * and a space plus 8 hex digits marks a loop editor or preview instance and gives its parent id;
 * any other line is taken whole as the path. InstanceSuffix writes an id in the same fixed 8-digit
 * form that the parser reads back.
 */
#include "app/command_line.h"

#include <cstdio>

namespace kv {

namespace {

constexpr size_t kSuffixLength = 9;  // a space and 8 hex digits

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads the " XXXXXXXX" suffix at the end of `rest`; false when it is not there.
bool ReadSuffix(const std::string& rest, uint32_t& id) {
  if (rest.size() < kSuffixLength) return false;
  const size_t at = rest.size() - kSuffixLength;
  if (rest[at] != ' ') return false;
  uint32_t value = 0;
  for (size_t i = at + 1; i < rest.size(); ++i) {
    const char c = rest[i];
    if (!IsHexDigit(c)) return false;
    // OR-ing 0x20 turns an upper-case letter into lower case, so 'B' and 'b' both give 11.
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    // Eight digits of 4 bits each exactly fill a uint32_t, so the value cannot overflow.
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  id = value;
  return true;
}

}  // namespace

StartArgs ParseCommandLine(const std::string& line) {
  StartArgs args;
  if (line.empty()) return args;
  const char form = line[0];
  if (form == '*' || form == '-') {
    const std::string rest = line.substr(1);
    uint32_t id = 0;
    // Example: "*song.tkl 0000abcd" gives path "song.tkl" and parentId 0xabcd. Without a valid
    // suffix, the whole line, "*" included, becomes the path.
    if (ReadSuffix(rest, id)) {
      args.isLoopEditor = form == '*';
      args.isPreview = form == '-';
      args.parentId = id;
      args.path = rest.substr(0, rest.size() - kSuffixLength);
      return args;
    }
  }
  args.path = line;
  return args;
}

std::string InstanceSuffix(uint32_t id) {
  char text[16];
  // Zero-padding always gives 8 digits for any id, which matches the fixed suffix length the
  // parser expects.
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

}  // namespace kv
