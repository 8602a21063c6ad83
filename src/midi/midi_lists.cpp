/*
 * Loads, parses and saves the list files that name each channel's programs, controllers and drum
 * notes, and keeps per-channel settings in the config section "MIDI". Loaded lists are owned by
 * MidiState::lists and addressed by index: a channel points at its lists through soundFile and
 * effectsFile, and a sound entry points at a drum kit list through kit. LoadChannelSettings loads
 * or reuses each channel's lists and then fills the controller defaults, so the name and default
 * lookups return nothing useful before it runs. The data folder is found once and kept in the
 * state.
 */
#include "midi/midi_lists.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "song/config.h"

namespace kv {

namespace {

// Longer lines are cut to their first 79 characters before they are parsed.
constexpr size_t kMaxLineChars = 79;
// Longest list file name accepted; drum kit editor names are also cut to this length.
constexpr size_t kMaxFileNameChars = 20;
// ReadFile keeps at most this many bytes, and anything past them is dropped without notice.
constexpr size_t kMaxListBytes = 1 << 20;  // a list of 128 short lines is a few KB
constexpr const char* kSection = "MIDI";

// Case-insensitive comparison that checks lengths first, so "GM.KVS" matches "gm.kvs" but "gm"
// does not.
bool SameName(const char* a, const std::string& b) {
  const size_t n = std::strlen(a);
  if (n != b.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A bare file name that fits the table; list files name other list files, so nothing with a
// folder in it is followed.
bool IsPlainFileName(const std::string& name) {
  // For example "gm.kvs" passes, while "../gm.kvs", "sub/gm.kvs" and any name over 20 characters
  // are refused.
  return !name.empty() && name.size() <= kMaxFileNameChars &&
         name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

// Copies at most size-1 bytes and always terminates, so an over-long name is cut short; size must
// be at least 1.
void CopyName(char* to, size_t size, const std::string& from) {
  const size_t n = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

// Only blanks and tabs count here; line ends are handled by ParseListText.
bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && IsSpace(s[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && IsSpace(s[begin])) ++begin;
  return s.substr(begin, end - begin);
}

// One parsed line: number and text; false for a line that ends the list.
bool ParseLine(const std::string& line, long& number, std::string& text) {
  // Accepts "12=Piano", "12 Piano" and " 12 = Piano", because the '=' is optional.
  size_t i = 0;
  while (i < line.size() && IsSpace(line[i])) ++i;
  if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return false;
  number = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
    // Clamping keeps a long run of digits from overflowing; any clamped value is later skipped as
    // outside 0..127.
    number = std::min<long>(number * 10 + (line[i] - '0'), 1000000);
    ++i;
  }
  while (i < line.size() && IsSpace(line[i])) ++i;
  if (i < line.size() && line[i] == '=') ++i;
  while (i < line.size() && IsSpace(line[i])) ++i;
  // A line such as "7=" returns false, which ends the whole list rather than skipping that one
  // line.
  if (i >= line.size()) return false;  // a number with no text
  text = Trimmed(line.substr(i));
  return true;
}

// A default value must be 1 to 3 digits and at most 254, so "64" gives 64, while "255", "-1",
// "abc" and an empty field all give kNoValue.
int ParseValue(const std::string& s) {
  const std::string t = Trimmed(s);
  if (t.empty() || t.size() > 3) return kNoValue;
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c))) return kNoValue;
  const int v = std::atoi(t.c_str());
  return v <= 254 ? v : kNoValue;
}

// The buffer is sized to the cap and then shrunk to the bytes actually read, so an empty file
// still returns true with empty text; a folder or a missing path returns false.
bool ReadFile(const std::string& path, std::string& text) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(kMaxListBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return true;
}

// kind picks the sound list, and any other kind picks the effects list. Null comes back for a bad
// channel or an out-of-range index, such as the -1 stored for "None".
const ListFile* ChannelList(Studio& studio, int channel, int kind) {
  if (channel < 0 || channel >= kMidiChannels) return nullptr;
  MidiState& midi = MidiOf(studio);
  const int index =
      kind == kSoundList ? midi.channels[channel].soundFile : midi.channels[channel].effectsFile;
  if (index < 0 || index >= static_cast<int>(midi.lists.size())) return nullptr;
  return midi.lists[index].get();
}

// An empty result, when /proc/self/exe cannot be read, makes FindDataDir fall back to "data".
std::string ExeDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

// Tries these in order: a non-empty KORVELLA_DATA; share/korvella beside the executable's folder
// if gm.kvs is there; a "data" folder holding gm.kvs in the executable's folder or any folder
// above it; otherwise exe/data, even when it does not exist.
std::string FindDataDir() {
  if (const char* env = std::getenv("KORVELLA_DATA"); env != nullptr && *env != 0) return env;
  const std::filesystem::path exe = ExeDir();
  if (exe.empty()) return "data";
  std::error_code ec;
  const auto installed = exe.parent_path() / "share" / "korvella";
  if (std::filesystem::exists(installed / "gm.kvs", ec)) return installed.string();
  for (std::filesystem::path p = exe; !p.empty(); p = p.parent_path()) {
    if (std::filesystem::exists(p / "data" / "gm.kvs", ec)) return (p / "data").string();
    // At the root, parent_path returns the same path, so the loop would never end without this
    // check.
    if (p == p.parent_path()) break;
  }
  return (exe / "data").string();
}

// The folder is searched for only while the cached value is empty, so later changes to the
// environment have no effect.
const std::string& DataDirOf(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  if (midi.dataDir.empty()) midi.dataDir = FindDataDir();
  return midi.dataDir;
}

// A linear case-insensitive search; callers try it before LoadListFile so each file is loaded only
// once.
int FindListFile(Studio& studio, const std::string& fileName) {
  MidiState& midi = MidiOf(studio);
  for (size_t i = 0; i < midi.lists.size(); ++i)
    if (SameName(midi.lists[i]->fileName, fileName)) return static_cast<int>(i);
  return -1;
}

void ParseListText(Studio& studio, const std::string& text, int kind, ListFile* list) {
  MidiState& midi = MidiOf(studio);
  size_t pos = 0;
  while (pos < text.size()) {
    // A line ends at its first control character; longer lines keep their first 79.
    size_t end = pos;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 && text[end] != 0x7F)
      ++end;
    // The parse stops at the first empty line, so anything after a blank line, or after a line
    // that starts with a control character, is ignored.
    if (end == pos) return;  // empty line, or one that begins with a control character
    std::string line = text.substr(pos, std::min(end - pos, kMaxLineChars));
    pos = end;
    // CRLF, LF and a lone CR each end one line, but "\n\n" leaves an empty line next, which stops
    // the parse.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    long n = 0;
    std::string body;
    // A line without a leading number or without text ends the parse, while a number outside
    // 0..127 only skips its own line.
    if (!ParseLine(line, n, body)) return;
    if (n < 0 || n > 127) continue;
    const size_t comma = body.find(',');
    // The name comes before the first comma and the extra after it; for example, in a sound list
    // "0=Standard,std.kvk" names a drum kit file.
    const std::string name = Trimmed(body.substr(0, comma));
    const std::string extra = comma == std::string::npos ? "" : Trimmed(body.substr(comma + 1));
    if (kind == kDrumKitEditorList) {
      // Editor names have no ListFile and go only into drumKitEditorNames.
      midi.drumKitEditorNames[n] = name.substr(0, kMaxFileNameChars);
      continue;
    }
    if (list == nullptr) continue;
    ListEntry& e = list->entries[n];
    CopyName(e.name, sizeof e.name, name);
    // A later line with the same number overwrites the earlier one, and an empty name leaves the
    // entry undefined.
    e.defined = name.empty() ? 0 : 1;
    e.defaultValue = kNoValue;
    e.kit = kNoValue;
    if (kind == kEffectsList) {
      e.defaultValue = static_cast<uint8_t>(ParseValue(extra));
    } else if (kind == kSoundList && !extra.empty()) {
      // A kit that is not yet loaded is appended through LoadListFile, and its index is kept only
      // when it is below kNoValue, which marks "no kit".
      int kit = FindListFile(studio, extra);
      if (kit < 0) kit = LoadListFile(studio, extra, kDrumKitList);
      if (kit >= 0 && kit < kNoValue) e.kit = static_cast<uint8_t>(kit);
    }
  }
}

// Returns the new list's index, or -1 for a bad kind, a name that is not a plain file name, a full
// table or an unreadable file. The drum kit editor list instead replaces the editor names and
// returns 0.
int LoadListFile(Studio& studio, const std::string& fileName, int kind) {
  MidiState& midi = MidiOf(studio);
  if (kind < kSoundList || kind > kDrumKitEditorList || !IsPlainFileName(fileName)) return -1;
  // The editor list takes no table slot, so it still loads when the table is full.
  if (kind != kDrumKitEditorList && midi.lists.size() >= kMaxListFiles) return -1;
  std::string text;
  if (!ReadFile((std::filesystem::path(DataDirOf(studio)) / fileName).string(), text)) return -1;
  if (kind == kDrumKitEditorList) {
    for (std::string& name : midi.drumKitEditorNames) name.clear();
    ParseListText(studio, text, kind, nullptr);
    return 0;
  }
  auto list = std::make_unique<ListFile>();
  list->kind = kind;
  CopyName(list->fileName, sizeof list->fileName, fileName);
  ListFile* raw = list.get();
  const int index = static_cast<int>(midi.lists.size());
  midi.lists.push_back(std::move(list));  // registered first: its drum kits come after it
  ParseListText(studio, text, kind, raw);
  return index;
}

// Writes each entry that is kept as "n=name[,extra]\r\n". Effects entries with a value of 254 or
// less are written even when their name is empty, and a sound entry whose kit is in range gets the
// kit's file name. Returns false when the file cannot be opened or the write fails.
bool SaveListFile(Studio& studio, const std::string& path, const ListFile& list) {
  MidiState& midi = MidiOf(studio);
  std::string out;
  char line[128];
  for (int n = 0; n < 128; ++n) {
    const ListEntry& e = list.entries[n];
    if (list.kind == kEffectsList && e.defaultValue <= 254) {
      std::snprintf(line, sizeof line, "%d=%s,%d\r\n", n, e.name, e.defaultValue);
    } else if (e.name[0] == 0) {
      continue;
    } else if (list.kind == kSoundList && e.kit < midi.lists.size()) {
      std::snprintf(line, sizeof line, "%d=%s,%s\r\n", n, e.name, midi.lists[e.kit]->fileName);
    } else {
      std::snprintf(line, sizeof line, "%d=%s\r\n", n, e.name);
    }
    out += line;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

void ComputeDefaultControllers(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  for (MidiChannelSettings& ch : midi.channels) {
    ch.defaultControllers.fill(kNoValue);
    if (ch.effectsFile < 0 || ch.effectsFile >= static_cast<int>(midi.lists.size())) continue;
    const ListFile& list = *midi.lists[ch.effectsFile];
    for (int n = 0; n < 128; ++n) {
      // These controller numbers get fixed defaults whatever the list says; for example 7 is
      // always 127, 10 is 64 and 121 is 0. Other controllers take the list's value only when it is
      // 127 or less, and a channel without an effects list keeps kNoValue throughout.
      switch (n) {
        case 10:
        case 122:
        case 123:
        case 127:
          ch.defaultControllers[n] = 64;
          break;
        case 7:
        case 124:
        case 126:
          ch.defaultControllers[n] = 127;
          break;
        case 121:
          ch.defaultControllers[n] = 0;
          break;
        default:
          if (list.entries[n].defaultValue <= 127)
            ch.defaultControllers[n] = list.entries[n].defaultValue;
      }
    }
  }
}

void LoadChannelSettings(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  const Config& config = ConfigOf(studio);
  char key[32];
  for (int i = 0; i < kMidiChannels; ++i) {
    MidiChannelSettings& ch = midi.channels[i];
    // Config keys count channels from 1, so channel index 0 reads name1, velocity1, sound1 and
    // control1.
    const int k = i + 1;
    std::snprintf(key, sizeof key, "name%d", k);
    std::string name = ConfigReadString(config, kSection, key, "", 15);
    if (name.empty()) {
      char fallback[21];
      std::snprintf(fallback, sizeof fallback, "Midi %d", k);
      // Channel index 9 defaults to "Midi Drums" and to gmdrums.kvs.
      name = i == 9 ? "Midi Drums" : fallback;
    }
    CopyName(ch.name, sizeof ch.name, name);
    std::snprintf(key, sizeof key, "velocity%d", k);
    const int velocity = ConfigReadInt(config, kSection, key, 64);
    // A missing or out-of-range velocity falls back to 64.
    ch.defaultVelocity = static_cast<int8_t>(velocity >= 0 && velocity <= 127 ? velocity : 64);

    const auto choose = [&](const char* format, const std::string& fallback, int kind) -> int8_t {
      std::snprintf(key, sizeof key, format, k);
      std::string file = ConfigReadString(config, kSection, key, "", kMaxFileNameChars + 1);
      if (file.empty()) file = fallback;
      // "None", in any case, means no list and is stored as -1; a file that fails to load is also
      // stored as -1.
      if (SameName("None", file)) return -1;
      int index = FindListFile(studio, file);
      if (index < 0) index = LoadListFile(studio, file, kind);
      return static_cast<int8_t>(index);
    };
    ch.soundFile = choose("sound%d", i == 9 ? "gmdrums.kvs" : "gm.kvs", kSoundList);
    ch.effectsFile = choose("control%d", "gm.kvc", kEffectsList);
  }
  ComputeDefaultControllers(studio);
}

// Writes the same four keys that LoadChannelSettings reads, with file names lowercased and "None"
// for a missing list, so a reload makes the same choice.
void SaveChannelSettings(Studio& studio, int channel) {
  if (channel < 0 || channel >= kMidiChannels) return;
  MidiState& midi = MidiOf(studio);
  const Config& config = ConfigOf(studio);
  const MidiChannelSettings& ch = midi.channels[channel];
  const int k = channel + 1;
  const auto fileName = [&](int index) {
    if (index < 0 || index >= static_cast<int>(midi.lists.size())) return std::string("None");
    std::string name = midi.lists[index]->fileName;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  };
  char key[32];
  std::snprintf(key, sizeof key, "name%d", k);
  ConfigWriteString(config, kSection, key, ch.name);
  std::snprintf(key, sizeof key, "velocity%d", k);
  ConfigWriteInt(config, kSection, key, ch.defaultVelocity);
  std::snprintf(key, sizeof key, "sound%d", k);
  ConfigWriteString(config, kSection, key, fileName(ch.soundFile));
  std::snprintf(key, sizeof key, "control%d", k);
  ConfigWriteString(config, kSection, key, fileName(ch.effectsFile));
}

// Returns -1 for bad arguments or when the controller has no default.
int ControllerDefault(Studio& studio, int channel, int controller) {
  if (channel < 0 || channel >= kMidiChannels || controller < 0 || controller > 127) return -1;
  const uint8_t v = MidiOf(studio).channels[channel].defaultControllers[controller];
  return v < kNoValue ? v : -1;
}

// Returns 255 when the channel has no list or no entry is defined.
uint8_t FirstDefined(Studio& studio, int channel, int kind) {
  const ListFile* list = ChannelList(studio, channel, kind);
  if (list == nullptr) return 255;
  for (int n = 0; n < 128; ++n)
    if (list->entries[n].defined) return static_cast<uint8_t>(n);
  return 255;
}

std::string ProgramName(Studio& studio, int channel, int program) {
  const ListFile* list = ChannelList(studio, channel, kSoundList);
  if (list == nullptr || program < 0 || program > 127) return {};
  return list->entries[program].name;
}

std::string ControllerName(Studio& studio, int channel, int controller) {
  const ListFile* list = ChannelList(studio, channel, kEffectsList);
  if (list == nullptr || controller < 0 || controller > 127) return {};
  return list->entries[controller].name;
}

// The note name is looked up in the drum kit list attached to the program; it is empty when the
// program has no kit.
std::string DrumNoteName(Studio& studio, int channel, int program, int note) {
  const ListFile* list = ChannelList(studio, channel, kSoundList);
  if (list == nullptr || program < 0 || program > 127 || note < 0 || note > 127) return {};
  const uint8_t kit = list->entries[program].kit;
  MidiState& midi = MidiOf(studio);
  if (kit >= midi.lists.size()) return {};
  return midi.lists[kit]->entries[note].name;
}

// An empty stored name falls back to "Midi N", so channel 0 gives "Midi 1".
std::string ChannelName(Studio& studio, int channel) {
  if (channel < 0 || channel >= kMidiChannels) return {};
  const char* name = MidiOf(studio).channels[channel].name;
  if (name[0] != 0) return name;
  return "Midi " + std::to_string(channel + 1);
}

}  // namespace kv
