// Feeds arbitrary text to the MIDI list reader as a sound, effects, drum-kit and drum-kit
// editor list: every entry must come out with a terminated name of at most 20 characters and
// values in their ranges.
#include <cstdint>
#include <cstring>
#include <string>

#include "midi/midi_lists.h"
#include "platform/scripted_user.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kv::ScriptedUser user;
  kv::Studio studio(user);
  kv::MidiState& midi = kv::MidiOf(studio);
  midi.dataDir = "/nonexistent";  // drum kits named by a sound list are not found
  for (int kind = kv::kSoundList; kind <= kv::kDrumKitEditorList; ++kind) {
    kv::ListFile list;
    list.kind = kind;
    kv::ParseListText(studio, text, kind, &list);
    for (const kv::ListEntry& e : list.entries) {
      if (std::memchr(e.name, 0, sizeof e.name) == nullptr) __builtin_trap();
      if (e.defined != (e.name[0] != 0 ? 1 : 0)) __builtin_trap();
      if (kind == kv::kEffectsList && e.defaultValue > 254 && e.defaultValue != kv::kNoValue)
        __builtin_trap();
      if (e.kit != kv::kNoValue) __builtin_trap();  // no drum-kit file could be opened
    }
  }
  for (const std::string& name : midi.drumKitEditorNames)
    if (name.size() > 20) __builtin_trap();
  return 0;
}
