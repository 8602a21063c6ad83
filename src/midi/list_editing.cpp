/*
 * Supports the MIDI setup dialogs. It lists candidate list files, builds dialog titles, cleans
 * typed names and default values, and stores list entries. It also maps list file names to and
 * from indexes in MidiOf(studio).lists, and installs an edited list back into that table. Channel
 * choices are resolved to table indexes, loading files when needed, then saved and read back at
 * once. Table indexes are what channels hold, so InstallSavedList updates an existing entry in
 * place rather than moving it.
 */
#include "midi/list_editing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "midi/midi_lists.h"

namespace kv {

namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Zero-fills the whole field and copies at most size-1 bytes. The result is always terminated and
// its padding is always zero, which the byte comparison in StoreListEntry relies on.
void CopyName(char* to, size_t size, const std::string& from) {
  std::memset(to, 0, size);
  std::memcpy(to, from.data(), std::min(from.size(), size - 1));
}

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  // The error_code overload returns false rather than throwing when either path is missing or
  // cannot be checked.
  return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

bool EnterDataDir(Studio& studio) {
  std::error_code ec;
  if (std::filesystem::is_directory(DataDirOf(studio), ec)) return true;
  studio.user.ShowMessage(kMsgInstallDir, studio.appTitle, Icon::Warning);
  return false;
}

std::vector<std::string> ListFilesIn(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code ec;
  const std::string suffix = "." + Lower(extension);
  // Stops at the first iteration error, keeping the names found so far.
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code fileError;
    // Skips names too long for the table, names no longer than the suffix (".kvs" alone), names
    // whose extension differs regardless of case, and anything that is not a regular file.
    if (name.size() > kEntryNameChars || name.size() <= suffix.size() ||
        !Lower(name).ends_with(suffix) || !it->is_regular_file(fileError))
      continue;
    names.push_back(name);
  }
  // Sorts case-insensitively: "b.kvs" and "A.KVS" come out as "A.KVS", "b.kvs".
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  return names;
}

bool IsReservedController(int number) {
  return number == 7 || number == 10 || (number >= 121 && number <= 127);
}

std::string ListEditorTitle(int kind, const std::string& channelName, const std::string& file) {
  const std::string shown = file.empty() ? std::string("New File") : file;
  switch (kind) {
    case kSoundList:
      return channelName + " Sound File - " + shown;
    case kEffectsList:
      return channelName + " Effects File - " + shown;
    // Any kind other than sound or effects is titled as a drum kit.
    default:
      return "Drum Kit - " + shown;
  }
}

std::string EntryDialogTitle(int kind, int number) {
  char text[32];
  const char* format = kind == kSoundList     ? "Sound %d Settings"
                       : kind == kEffectsList ? "Effect %d Settings"
                                              : "Note %d Drum";
  std::snprintf(text, sizeof text, format, number);
  return text;
}

std::string CleanEntryName(const std::string& text) {
  std::string name;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Control characters, DEL and commas are dropped anywhere. Spaces and "=" are dropped only
    // while nothing has been kept yet. Example: "  =Piano,  " gives "Piano  ", and the trailing
    // spaces are trimmed below.
    if (u < 0x20 || u == 0x7F || c == ',') continue;
    if (name.empty() && (c == ' ' || c == '=')) continue;
    name += c;
  }
  // Truncation comes before trimming, so a name cut after a space ends up shorter than 20
  // characters.
  if (name.size() > kEntryNameChars) name.resize(kEntryNameChars);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

uint8_t ParseDefaultValue(const std::string& text) {
  size_t begin = text.find_first_not_of(' ');
  size_t end = text.find_last_not_of(' ');
  // A blank or all-space string gives kNoValue.
  if (begin == std::string::npos) return kNoValue;
  int value = 0;
  for (size_t i = begin; i <= end; ++i) {
    // Only the outer spaces are trimmed, so "1 2" is rejected.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return kNoValue;
    // Capping at 1000 on each digit keeps long digit strings from overflowing int. "0300" becomes
    // 300, then 127.
    value = std::min(value * 10 + (text[i] - '0'), 1000);
  }
  return static_cast<uint8_t>(std::min(value, 127));
}

bool StoreListEntry(ListFile& list, int number, const std::string& name, uint8_t kit,
                    uint8_t defaultValue) {
  if (number < 0 || number > 127) return false;
  // A copy taken before the change, compared byte for byte at the end.
  ListEntry before = list.entries[number];
  ListEntry& e = list.entries[number];
  CopyName(e.name, sizeof e.name, CleanEntryName(name));
  e.defined = e.name[0] != 0 ? 1 : 0;
  // A kit is kept only in sound lists and a default only in effects lists; the other kinds store
  // kNoValue.
  e.kit = list.kind == kSoundList ? kit : kNoValue;
  e.defaultValue = list.kind == kEffectsList ? defaultValue : kNoValue;
  return std::memcmp(&before, &e, sizeof e) != 0;
}

int UseListFile(Studio& studio, const std::string& fileName, int kind) {
  // "None" is matched without regard to case.
  if (fileName.empty() || Lower(fileName) == Lower(kNoListFile)) return -1;
  const int index = FindListFile(studio, fileName);
  // An already loaded file is reused. Otherwise the result is whatever LoadListFile returns.
  return index >= 0 ? index : LoadListFile(studio, fileName, kind);
}

std::string ListFileName(Studio& studio, int index) {
  MidiState& midi = MidiOf(studio);
  // -1, meaning none, and any other out-of-range index both map to "None".
  if (index < 0 || index >= static_cast<int>(midi.lists.size())) return kNoListFile;
  return midi.lists[index]->fileName;
}

ChannelChoice ChannelChoiceOf(Studio& studio, int channel) {
  // Masking with 15 keeps the channel index within the low four bits.
  const MidiChannelSettings& ch = MidiOf(studio).channels[channel & 15];
  return {ch.name, ListFileName(studio, ch.soundFile), ListFileName(studio, ch.effectsFile),
          ch.defaultVelocity};
}

void ApplyChannelChoice(Studio& studio, int channel, const ChannelChoice& choice) {
  if (channel < 0 || channel >= kMidiChannels) return;
  MidiChannelSettings& ch = MidiOf(studio).channels[channel];
  CopyName(ch.name, sizeof ch.name, choice.description.substr(0, kChannelNameChars));
  ch.defaultVelocity = static_cast<int8_t>(std::clamp(choice.velocity, 0, 127));
  // A -1 from UseListFile is stored as-is to mark no file.
  ch.soundFile = static_cast<int8_t>(UseListFile(studio, choice.soundFile, kSoundList));
  ch.effectsFile = static_cast<int8_t>(UseListFile(studio, choice.effectsFile, kEffectsList));
  // The saved settings are read straight back, so the studio holds what was written.
  SaveChannelSettings(studio, channel);
  LoadChannelSettings(studio);
}

int InstallSavedList(Studio& studio, const std::string& path, const ListFile& list) {
  const std::filesystem::path saved(path);
  const std::string name = saved.filename().string();
  // Lists saved elsewhere, or with names the table cannot hold, are not installed.
  if (!SameFolder(saved.parent_path(), DataDirOf(studio)) || name.size() > kEntryNameChars)
    return -1;
  MidiState& midi = MidiOf(studio);
  int index = FindListFile(studio, name);
  if (index < 0) {
    if (midi.lists.size() >= kMaxListFiles) return -1;
    index = static_cast<int>(midi.lists.size());
    // Appended at the end, so existing indexes held by channels stay the same.
    midi.lists.push_back(std::make_unique<ListFile>());
  }
  ListFile& entry = *midi.lists[index];
  entry.kind = list.kind;
  entry.entries = list.entries;
  CopyName(entry.fileName, sizeof entry.fileName, name);
  // Recomputed after the entries change, because the controller defaults come from the loaded
  // lists.
  ComputeDefaultControllers(studio);
  return index;
}

}  // namespace kv
