// Feeds arbitrary bytes to the profile reader as a settings file, then rewrites one key and
// checks that the key reads back and that no other key changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ini_file.h"

namespace {

constexpr const char* kSections[] = {"Defaults", "MIDI", "Audio", "MRU Files", "A", "["};
constexpr const char* kKeys[] = {"BPM", "Clock", "MRU1", "k", "x", "Dx recording"};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the key to rewrite; the rest is the file.
  const char* section = kSections[data[0] % 6];
  const char* key = kKeys[(data[0] / 6) % 6];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::optional<std::string> before[6][6];
  for (int s = 0; s < 6; ++s)
    for (int k = 0; k < 6; ++k) before[s][k] = kv::IniLookup(text, kSections[s], kKeys[k]);
  (void)kv::ParseLeadingInt(text.substr(0, 64));
  (void)kv::ParseLeadingDecimal(text.substr(0, 64));

  std::string value = "v" + std::to_string(size);
  if (!kv::IniAssign(text, section, key, value)) return 0;
  Check(kv::IniLookup(text, section, key) == value);
  for (int s = 0; s < 6; ++s)
    for (int k = 0; k < 6; ++k) {
      bool same = std::string_view(kSections[s]) == section && std::string_view(kKeys[k]) == key;
      if (!same) Check(kv::IniLookup(text, kSections[s], kKeys[k]) == before[s][k]);
    }
  return 0;
}
