/*
 * Reads and writes the program's INI settings and carries out Save Default Settings. A Config,
 * created on demand by ConfigOf and set up by InstallConfig, holds the file path, the parsed
 * Options and SessionSettings, and a once-only warning for an oversized file. Boolean and
 * multiple-choice options are described by tables of section, key and member pointer, and the Flag
 * or Choice value indexes the same entry for reading, SetFlag, GetFlag and SetChoice. Every read
 * here reloads the file through Load, while every write goes straight to the path.
 * SaveDefaultSettings picks which defaults to store from the current track selection.
 */
#include "song/config.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"
#include "song/song_model.h"

namespace kv {

namespace {

constexpr const char* kDefaults = "Defaults";
constexpr const char* kMidi = "MIDI";
constexpr const char* kAudio = "Audio";
constexpr const char* kWindowpos = "Windowpos";
constexpr const char* kListType = "ListType";
constexpr const char* kEffectsPattern = "EffectsPattern";
constexpr const char* kPaths = "Paths";
constexpr const char* kMruFiles = "MRU Files";
constexpr const char* kDefaultSettingsTitle = "Default Settings";

// Passed to IniGetString as the character limit for numbers, BPM, font, editor path, recent song
// paths and folders.
constexpr size_t kNumberChars = 31;
constexpr size_t kBpmChars = 9;
constexpr size_t kFontChars = 63;
constexpr size_t kEditorChars = 255;
constexpr size_t kSongPathChars = 159;
constexpr size_t kFolderChars = 127;

// Ties one boolean member of Options to its section and key; `field` is a pointer to member,
// applied as o.*field.
struct FlagKey {
  const char* section;
  const char* key;
  bool Options::*field;
};

// In the order of Flag.
constexpr FlagKey kFlagKeys[] = {
    {kDefaults, "AutoSize", &Options::autoSize},
    {kDefaults, "LoopEditor", &Options::loopEditor},
    {kDefaults, "CueSong", &Options::cueSong},
    {kDefaults, "MidiDisabled", &Options::midiDisabled},
    {kDefaults, "TrackDetails", &Options::trackDetails},
    {kDefaults, "Autofill", &Options::autofill},
    {kDefaults, "ShowPrompts", &Options::showPrompts},
    {kMidi, "Clock", &Options::clock},
    {kMidi, "Keyboard", &Options::keyboard},
    {kMidi, "Velocity", &Options::velocity},
    {kMidi, "RecordControls", &Options::recordControls},
    {kAudio, "Preview", &Options::preview},
    {kAudio, "BufferedRemix", &Options::bufferedRemix},
    {kAudio, "GainControl", &Options::gainControl},
    {kAudio, "8BitRecord", &Options::eightBitRecord},
    {kAudio, "Dx recording", &Options::dxRecording},
    {kAudio, "IncludeMidi", &Options::includeMidi},
};

// Like FlagKey, for integer options with a code range of 0..highest.
struct ChoiceKey {
  const char* section;
  const char* key;
  int Options::*field;
  int highest;  // codes outside 0..highest read as 0
};

// In the order of Choice.
constexpr ChoiceKey kChoiceKeys[] = {
    {kDefaults, "PlayPos", &Options::playPos, 2},
    {kMidi, "MTC", &Options::mtc, 3},
    {kAudio, "RecordFrequency", &Options::recordFrequency, 3},
    {kAudio, "RecordFileFrequency", &Options::recordFileFrequency, 3},
    {kAudio, "RenderThreads", &Options::renderThreads, kMaxRenderThreads},
};

// The enum value indexes the table directly, so each table must list its entries in the enum's
// order, without gaps.
const FlagKey& KeyOf(Flag flag) {
  return kFlagKeys[static_cast<int>(flag)];
}
const ChoiceKey& KeyOf(Choice choice) {
  return kChoiceKeys[static_cast<int>(choice)];
}

// The file as one operation reads it; the user hears once that a huge file is read in part.
IniText Load(const Config& config) {
  IniText ini = IniLoad(config.path);
  // tellTooLarge may be empty, hence the check; the closure InstallConfig installs keeps the
  // message to one showing.
  if (ini.cut && config.tellTooLarge) config.tellTooLarge();
  return ini;
}

// A number read as text and converted by its leading digits; the default only when missing.
int ReadNumber(const IniText& ini, const char* section, const char* key, int defaultValue) {
  return ParseLeadingInt(
      IniGetString(ini, section, key, std::to_string(defaultValue), kNumberChars));
}

bool ReadFlag(const IniText& ini, const FlagKey& k) {
  // Only the first character is read. Most flags are on only for a leading '1'. showPrompts is on
  // unless the text starts with '0', so a missing key leaves prompts shown.
  std::string value = IniGetString(ini, k.section, k.key, "", 1);
  if (k.field == &Options::showPrompts) return value.empty() || value[0] != '0';
  return !value.empty() && value[0] == '1';
}

int ReadInRange(const IniText& ini, const char* section, const char* key, int defaultValue,
                int lowest, int highest, int outside) {
  // An out-of-range value gives `outside` rather than being clamped: a Frequency of 7 reads as 3,
  // the same as a missing key.
  int v = ReadNumber(ini, section, key, defaultValue);
  return v >= lowest && v <= highest ? v : outside;
}

double ReadBpm(const IniText& ini) {
  std::string text = IniGetString(ini, kDefaults, "BPM", "120", kBpmChars);
  // A present but empty BPM reads as 120. The 0.01 offset survives the clamp, so results lie in
  // 60.01..480.01: "130" gives 130.01, "900" gives 480.01 and "30" gives 60.01.
  if (text.empty()) return 120.0;
  double value = ParseLeadingDecimal(text) + 0.01;
  if (value >= 480.01) value = 480.01;
  if (value < 60.01) value = 60.01;
  return value;
}

std::string Numbered(const char* prefix, int n, const char* suffix = "") {
  return prefix + std::to_string(n) + suffix;
}

using PosKeys = std::pair<std::string, std::string>;

// Every window position with its two keys.
std::vector<std::pair<WindowPos*, PosKeys>> PositionKeys(SessionSettings& s) {
  // The list is built fresh on each call and points into `s`, so it is valid only while `s` lives.
  // Numbered keys run note0x..note7y, pattern0x..pattern7y and mixer0x..mixer1y.
  std::vector<std::pair<WindowPos*, PosKeys>> keys = {
      {&s.note, {"notex", "notey"}},
      {&s.list, {"listx", "listy"}},
      {&s.pattern, {"patternx", "patterny"}},
  };
  for (int i = 0; i < 8; ++i)
    keys.push_back({&s.noteWindows[i], {Numbered("note", i, "x"), Numbered("note", i, "y")}});
  for (int i = 0; i < 8; ++i)
    keys.push_back(
        {&s.patternWindows[i], {Numbered("pattern", i, "x"), Numbered("pattern", i, "y")}});
  for (int i = 0; i < 2; ++i)
    keys.push_back({&s.mixers[i], {Numbered("mixer", i, "x"), Numbered("mixer", i, "y")}});
  return keys;
}

std::vector<std::pair<int*, const char*>> EffectsPatternKeys(EffectsPatternSettings& e) {
  // Pointers into `e` paired with their keys; reading and writing share this list, so both use the
  // same names.
  return {{&e.wavetype, "wavetype"}, {&e.length1, "length1"},   {&e.length2, "length2"},
          {&e.length3, "length3"},   {&e.envelope, "envelope"}, {&e.bars, "bars"}};
}

// Returns how many tracks are selected and leaves `selected` at the last of them; when none is
// selected, `selected` is unchanged.
int CountSelectedTracks(const Song& song, int& selected) {
  int count = 0;
  for (int t = 0; t < kMaxTracks; ++t)
    if (song.trackSelected[t]) {
      ++count;
      selected = t;
    }
  return count;
}

void SetDefaultSampleLevel(Studio& studio, int track) {
  Song& song = studio.song;
  uint8_t volume = song.track(track).volume;
  // The value is stored only when the selected track's volume differs from the song's default; the
  // message shows in either case.
  if (volume != song.defaultChannelVolume) {
    ConfigWriteInt(ConfigOf(studio), kDefaults, "ChannelVolume", volume);
    song.defaultChannelVolume = volume;
    studio.defaults.channelVolume = volume;
    // Unused tracks take the new level as well; tracks in use keep their own volume.
    for (int t = 0; t < kMaxTracks; ++t)
      if (!IsTrackUsed(song, t)) song.track(t).volume = volume;
  }
  studio.user.ShowMessage("The default sample level has been updated.", kDefaultSettingsTitle,
                          Icon::Information);
}

void SetMidiTimingOffset(Studio& studio, int track) {
  Song& song = studio.song;
  // The delay moves into the global offset. Example: offset 10, selected delay 25, another MIDI
  // track at 40 gives offset 35 and delays 0 and 15.
  int d = song.track(track).delay;
  if (d != 0) {
    studio.defaults.midiStartOffset += d;
    ConfigWriteInt(ConfigOf(studio), kDefaults, "MidiStartOffset", studio.defaults.midiStartOffset);
    // The tracks keep their timing relative to the selected one, which ends at 0.
    for (int t = 0; t < kMaxTracks; ++t)
      if (IsMidiTrack(song, t)) {
        song.track(t).delay = static_cast<int16_t>(song.track(t).delay - d);
        CallHook(studio.hooks.repaintTrack, t);
      }
    // The delays now differ from the song file; saving keeps file and offset in step.
    song.modified = true;
  }
  studio.user.ShowMessage(
      "Midi timing offset is now " + std::to_string(studio.defaults.midiStartOffset) + "ms",
      kDefaultSettingsTitle, Icon::Information);
}

void SetSongDefaults(Studio& studio) {
  const SongSettings& s = studio.song.settings;
  // Tempo is held in tenths of a BPM: 1205 gives 120.51, formatted as "120.5".
  std::string bpm = FormatOneDecimal(s.tempo * 0.1 + 0.01);
  // All five keys are written in one IniWriteValues call.
  IniWriteValues(ConfigOf(studio).path,
                 {{kDefaults, "BPM", bpm},
                  {kDefaults, "MasterVolume", std::to_string(s.masterVolume)},
                  {kDefaults, "Frequency", std::to_string(s.frequency)},
                  {kDefaults, "KeyType", std::to_string(s.keyType)},
                  {kDefaults, "BaseNote", std::to_string(s.baseNote)}});
  // The audio level shown is half the stored master volume, so 255 shows as 127.
  std::string text = "The default song settings have been updated....\n\nPlayback Frequency\t" +
                     std::to_string(FrequencyHz(s.frequency)) + " Hz\nSong BPM\t\t" + bpm +
                     "\nSong Key\t\t\t" + SongKeyText(studio.song) + "\nAudio level\t\t" +
                     std::to_string(s.masterVolume / 2);
  studio.user.ShowMessage(text, kDefaultSettingsTitle, Icon::Information);
}

}  // namespace

std::string DefaultConfigPath() {
  // Lookup order: KORVELLA_CONFIG when set and non-empty, then an absolute XDG_CONFIG_HOME, then
  // HOME, and last a bare file name relative to the working directory.
  const char* explicitPath = std::getenv("KORVELLA_CONFIG");
  if (explicitPath && *explicitPath) return explicitPath;
  // A relative XDG_CONFIG_HOME is invalid and is ignored.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/korvella/korvella.ini";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/korvella/korvella.ini";
  return "korvella.ini";
}

Config& ConfigOf(Studio& studio) {
  // The Config is created on first use and stored in the Studio, so a caller may reach it before
  // InstallConfig has run.
  if (!studio.config) studio.config = MakeOwned<Config>();
  return *studio.config;
}

void InstallConfig(Studio& studio, const std::string& path) {
  Config& config = ConfigOf(studio);
  // An empty path selects DefaultConfigPath.
  config.path = path.empty() ? DefaultConfigPath() : path;
  // The closure captures the path by value and keeps `told` as its own state, so the
  // oversized-file warning shows at most once after each InstallConfig, however many reads follow.
  // It refers to studio by reference.
  config.tellTooLarge = [&studio, path = config.path, told = false]() mutable {
    if (told) return;
    told = true;
    studio.user.ShowMessage(
        "The settings file " + path + " is larger than 1 MB. Only its first 1 MB is read.",
        studio.appTitle, Icon::Warning);
  };
  // Options and session settings come from one load. Song defaults are read later, through the
  // readSongDefaults hook installed next.
  const IniText ini = Load(config);
  config.options = ReadOptions(ini, studio.isLoopEditor);
  config.session = ReadSessionSettings(ini);
  studio.hooks.readSongDefaults = [&studio](int mode) { ReadSongDefaults(studio, mode); };
}

SongDefaults ReadSongDefaultValues(const Config& config) {
  return ReadSongDefaultValues(Load(config));
}

SongDefaults ReadSongDefaultValues(const IniText& ini) {
  SongDefaults d;
  d.bpm = ReadBpm(ini);
  // MasterVolume is clamped to 0..255, while the other fields fall back to their defaults when out
  // of range; MidiStartOffset has no range check.
  d.masterVolume =
      static_cast<uint16_t>(std::clamp(ReadNumber(ini, kDefaults, "MasterVolume", 255), 0, 255));
  d.frequency = static_cast<uint16_t>(ReadInRange(ini, kDefaults, "Frequency", 3, 0, 4, 3));
  d.keyType = static_cast<uint16_t>(ReadInRange(ini, kDefaults, "KeyType", 1, 0, 2, 1));
  d.baseNote = static_cast<uint16_t>(ReadInRange(ini, kDefaults, "BaseNote", 0, 0, 11, 0));
  d.channelVolume =
      static_cast<uint8_t>(ReadInRange(ini, kDefaults, "ChannelVolume", 127, 0, 127, 127));
  d.midiStartOffset = ReadNumber(ini, kDefaults, "MidiStartOffset", 0);
  return d;
}

Options ReadOptions(const Config& config, bool loopEditorInstance) {
  return ReadOptions(Load(config), loopEditorInstance);
}

Options ReadOptions(const IniText& ini, bool loopEditorInstance) {
  Options o;
  // Each flag and choice is filled through its table entry's member pointer.
  for (const FlagKey& k : kFlagKeys) o.*k.field = ReadFlag(ini, k);
  // A loop editor instance always has trackDetails off, whatever the file holds.
  if (loopEditorInstance) o.trackDetails = false;
  for (const ChoiceKey& k : kChoiceKeys)
    o.*k.field = ReadInRange(ini, k.section, k.key, 0, 0, k.highest, 0);
  o.font = IniGetString(ini, kDefaults, "Font", "Arial", kFontChars);
  return o;
}

void ReadSongDefaults(Studio& studio, int mode) {
  Config& config = ConfigOf(studio);
  const IniText ini = Load(config);
  studio.defaults = ReadSongDefaultValues(ini);
  // Mode 1 also rereads the options from the same load; any other mode refreshes only the song
  // defaults.
  if (mode == 1) config.options = ReadOptions(ini, studio.isLoopEditor);
}

SessionSettings ReadSessionSettings(const Config& config) {
  return ReadSessionSettings(Load(config));
}

SessionSettings ReadSessionSettings(const IniText& ini) {
  SessionSettings s;
  for (auto& [pos, keys] : PositionKeys(s)) {
    // A missing coordinate reads as -1.
    pos->x = IniGetInt(ini, kWindowpos, keys.first, -1);
    pos->y = IniGetInt(ini, kWindowpos, keys.second, -1);
  }
  for (int i = 0; i < 5; ++i) s.listTypes[i] = IniGetInt(ini, kListType, Numbered("type", i), 0);
  s.stepSize = IniGetInt(ini, kDefaults, "StepSize", 3);
  for (auto& [field, key] : EffectsPatternKeys(s.effectsPattern))
    *field = IniGetInt(ini, kEffectsPattern, key, 0);
  return s;
}

void WriteSessionSettings(const Config& config) {
  // The settings are copied because PositionKeys and EffectsPatternKeys take non-const references
  // while `config` is const.
  SessionSettings s = config.session;
  std::vector<IniValue> values;
  for (auto& [pos, keys] : PositionKeys(s)) {
    values.push_back({kWindowpos, keys.first, std::to_string(pos->x)});
    values.push_back({kWindowpos, keys.second, std::to_string(pos->y)});
  }
  for (int i = 0; i < 5; ++i)
    values.push_back({kListType, Numbered("type", i), std::to_string(s.listTypes[i])});
  values.push_back({kDefaults, "StepSize", std::to_string(s.stepSize)});
  for (auto& [field, key] : EffectsPatternKeys(s.effectsPattern))
    values.push_back({kEffectsPattern, key, std::to_string(*field)});
  // All values are written in one call, under the same keys that reading uses.
  IniWriteValues(config.path, values);
}

void WriteFlag(const Config& config, const char* section, const char* key, int value) {
  IniWriteInt(config.path, section, key, value);
}

void SetFlag(Config& config, Flag flag, bool on) {
  const FlagKey& k = KeyOf(flag);
  // The cached option changes first, then the file receives 1 or 0.
  config.options.*k.field = on;
  WriteFlag(config, k.section, k.key, on ? 1 : 0);
}

bool GetFlag(const Config& config, Flag flag) {
  return config.options.*KeyOf(flag).field;
}

void SetChoice(Config& config, Choice choice, int value) {
  const ChoiceKey& k = KeyOf(choice);
  // An out-of-range value is stored as 0, the same rule that reading applies.
  if (value < 0 || value > k.highest) value = 0;
  config.options.*k.field = value;
  IniWriteInt(config.path, k.section, k.key, value);
}

std::string ReadEditorPath(const Config& config) {
  return IniGetString(Load(config), kDefaults, "Editor", "", kEditorChars);
}
void WriteEditorPath(const Config& config, const std::string& editor) {
  IniWriteString(config.path, kDefaults, "Editor", editor);
}

int ReadRecordDelay(const Config& config) {
  return IniGetInt(Load(config), kAudio, "RecordDelay", 0);
}
void WriteRecordDelay(const Config& config, int ms) {
  IniWriteInt(config.path, kAudio, "RecordDelay", ms);
}

std::string ReadRecentSong(const Config& config, int n) {
  return IniGetString(Load(config), kMruFiles, Numbered("MRU", n), "", kSongPathChars);
}
void WriteRecentSong(const Config& config, int n, const std::string& path) {
  IniWriteString(config.path, kMruFiles, Numbered("MRU", n), path);
}

const char* FolderKeyName(FolderKey key) {
  // Indexed by FolderKey, so this list must follow that enum's order.
  constexpr const char* kNames[] = {"Samples", "Tracks", "Songs", "Copies", "Midi", "Psets"};
  return kNames[static_cast<int>(key)];
}
std::string ReadFolder(const Config& config, FolderKey key) {
  return IniGetString(Load(config), kPaths, FolderKeyName(key), "", kFolderChars);
}
void WriteFolder(const Config& config, FolderKey key, const std::string& folder) {
  IniWriteString(config.path, kPaths, FolderKeyName(key), folder);
}
std::string ReadRecentFolder(const Config& config, int n) {
  return IniGetString(Load(config), kPaths, Numbered("Recent", n), "", kFolderChars);
}
void WriteRecentFolder(const Config& config, int n, const std::string& folder) {
  IniWriteString(config.path, kPaths, Numbered("Recent", n), folder);
}

std::string ReadShowWelcomeWindow(const Config& config) {
  return IniGetString(Load(config), "Program", "ShowWelcomeWindow", "", 1);
}
void WriteShowWelcomeWindow(const Config& config, const std::string& value) {
  IniWriteString(config.path, "Program", "ShowWelcomeWindow", value);
}
std::string ReadProgramDirectory(const Config& config) {
  return IniGetString(Load(config), "Installation", "ProgramDirectory", "Unknown", kFolderChars);
}

// Each generic read reloads the file, so it sees values written since the last read.
int ConfigReadInt(const Config& config, const char* section, const char* key, int defaultValue) {
  return IniGetInt(Load(config), section, key, defaultValue);
}
void ConfigWriteInt(const Config& config, const char* section, const char* key, int value) {
  IniWriteInt(config.path, section, key, value);
}
std::string ConfigReadString(const Config& config, const char* section, const char* key,
                             const std::string& defaultValue, size_t maxChars) {
  return IniGetString(Load(config), section, key, defaultValue, maxChars);
}
void ConfigWriteString(const Config& config, const char* section, const char* key,
                       const std::string& value) {
  IniWriteString(config.path, section, key, value);
}

long FrequencyHz(int frequencyCode) {
  return PlaybackRate(static_cast<uint16_t>(frequencyCode));
}

std::string NoteName(int note, int keyType) {
  static constexpr const char* kSharps[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                              "F#", "G",  "G#", "A",  "A#", "B"};
  static constexpr const char* kFlats[12] = {"C",  "Db", "D",  "Eb", "E",  "F",
                                             "Gb", "G",  "Ab", "A",  "Bb", "B"};
  // Wraps negative notes into 0..11: -1 gives 11, shown as B.
  const int n = (note % 12 + 12) % 12;
  // keyType 0 selects flat names; any other value selects sharps.
  return keyType == 0 ? kFlats[n] : kSharps[n];
}

// Example: baseNote 3 gives (12 - 3) % 12 = 9; baseNote 0 gives 0, not 12.
int SongTonic(const Song& song) {
  // The base note shifts the rows down from C, so the tonic lies that many semitones below.
  return (12 - song.settings.baseNote % 12) % 12;
}

std::string SongKeyText(const Song& song) {
  return NoteName(SongTonic(song), song.settings.keyType);
}

void SaveDefaultSettings(Studio& studio) {
  int track = -1;
  // With exactly one selected source track, an audio-file track stores its volume as the default
  // sample level, and any other source track moves its delay into the MIDI start offset. No
  // selection, several tracks, or a non-source track saves the song settings instead.
  if (CountSelectedTracks(studio.song, track) == 1 && IsSourceTrack(studio.song, track)) {
    if (IsAudioFileTrack(studio.song, track))
      SetDefaultSampleLevel(studio, track);
    else
      SetMidiTimingOffset(studio, track);
    return;
  }
  SetSongDefaults(studio);
}

}  // namespace kv
