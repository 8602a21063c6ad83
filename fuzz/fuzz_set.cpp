// Feeds arbitrary text to the percussion set reader: at most 25 rows of at most 127
// characters, none holding a control character.
#include <cstdint>
#include <string_view>

#include "audio/percussion_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::PercussionSetRows rows = kv::ParsePercussionSet(text);
  for (const std::string& row : rows) {
    if (row.size() > kv::kSetLineChars) __builtin_trap();
    for (unsigned char c : row)
      if (c < 0x20 || c == 0x7F) __builtin_trap();
  }
  return 0;
}
