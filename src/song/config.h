#pragma once
// The configuration file korvella.ini: where it lives, every section and key the program keeps
// there with its default and read rule, and the commands that store the song defaults. Nothing
// of the file is cached: options are written the moment they change, song defaults are read
// again for every new song; each such operation reads the file once (its first 1 MB at most). Other
// subsystems keep their own keys (device numbers, MIDI channel settings) through ConfigReadInt /
// ConfigWriteInt and friends.
#include <array>
#include <functional>
#include <string>

#include "song/studio.h"

namespace kv {

// Most threads a bar's tracks are rendered on ([Audio] RenderThreads).
constexpr int kMaxRenderThreads = 64;

// Options read at start-up and switched from the menus and the grid.
struct Options {
  // [Defaults]
  bool autoSize = false;       // AutoSize
  bool loopEditor = false;     // LoopEditor
  bool cueSong = false;        // CueSong
  int playPos = 0;             // PlayPos: 0 "Bar : Beat", 1 "Minutes : Seconds", 2 "None"
  bool midiDisabled = false;   // MidiDisabled
  bool trackDetails = false;   // TrackDetails (always off in a loop editor instance)
  bool autofill = false;       // Autofill
  bool showPrompts = true;     // ShowPrompts
  std::string font = "Arial";  // Font, at most 63 characters
  // [MIDI]
  bool clock = false;           // Clock
  int mtc = 0;                  // MTC: 0 none, 1 24 frame, 2 25 frame, 3 30 frame non-drop
  bool keyboard = false;        // Keyboard
  bool velocity = false;        // Velocity
  bool recordControls = false;  // RecordControls
  // [Audio]
  int recordFrequency = 0;      // RecordFrequency: 0 default, 1 44100, 2 22050, 3 11025 Hz
  int recordFileFrequency = 0;  // RecordFileFrequency: same codes
  bool preview = false;         // Preview
  bool bufferedRemix = false;   // BufferedRemix
  bool gainControl = false;     // GainControl
  bool eightBitRecord = false;  // 8BitRecord
  bool dxRecording = false;     // Dx recording
  bool includeMidi = false;     // IncludeMidi: WAV exports include the MIDI tracks
  int renderThreads = 0;        // RenderThreads: threads rendering a bar's tracks, 0 = one per core
};

// The on/off options, each with its own section and key.
enum class Flag {
  kAutoSize,
  kLoopEditor,
  kCueSong,
  kMidiDisabled,
  kTrackDetails,
  kAutofill,
  kShowPrompts,
  kClock,
  kKeyboard,
  kVelocity,
  kRecordControls,
  kPreview,
  kBufferedRemix,
  kGainControl,
  kEightBitRecord,
  kDxRecording,
  kIncludeMidi,
};

// The options chosen from a submenu of codes.
enum class Choice { kPlayPos, kMtc, kRecordFrequency, kRecordFileFrequency, kRenderThreads };

struct WindowPos {
  int x = -1;  // -1: let the system place the window
  int y = -1;
};

// Last settings of the waveform generator ([EffectsPattern]).
struct EffectsPatternSettings {
  int wavetype = 0;
  int length1 = 0;
  int length2 = 0;
  int length3 = 0;
  int envelope = 0;
  int bars = 0;
};

// What a normal instance reads at start-up and writes back at exit: window positions
// ([Windowpos]), the file dialogs' list views ([ListType]), the note recording step size
// ([Defaults] StepSize) and the waveform generator's settings.
struct SessionSettings {
  WindowPos note;                             // notex, notey
  WindowPos list;                             // listx, listy
  WindowPos pattern;                          // patternx, patterny (the waveform generator dialog)
  std::array<WindowPos, 8> noteWindows{};     // note0x .. note7y
  std::array<WindowPos, 8> patternWindows{};  // pattern0x .. pattern7y
  std::array<WindowPos, 2> mixers{};          // mixer0x .. mixer1y
  std::array<int, 5> listTypes{};             // type0 .. type4
  int stepSize = 3;
  EffectsPatternSettings effectsPattern;
};

// Folder keys of [Paths], one per kind of file.
enum class FolderKey { kSamples, kTracks, kSongs, kCopies, kMidi, kPsets };

struct IniText;

struct Config {
  std::string path;  // empty: no file (reads give defaults, writes do nothing)
  // Tells the user (once) that the file is over the read limit; set by InstallConfig.
  std::function<void()> tellTooLarge;
  Options options;
  SessionSettings session;
};

// korvella.ini's place: $KORVELLA_CONFIG when set, else $XDG_CONFIG_HOME/korvella/korvella.ini,
// else ~/.config/korvella/korvella.ini.
std::string DefaultConfigPath();

// Makes the studio's configuration use the file at `path` (DefaultConfigPath() when empty),
// reads the start-up options and session settings, and lets new songs read their defaults.
void InstallConfig(Studio& studio, const std::string& path = {});
// The studio's configuration; one without a file when none was installed.
Config& ConfigOf(Studio& studio);

// Part of NewSong: mode 1 (start-up) reads every option as well; modes 0 and 2 only the song
// defaults (BPM, ChannelVolume, MasterVolume, MidiStartOffset, Frequency, KeyType, BaseNote).
void ReadSongDefaults(Studio& studio, int mode);
// Each reads the file once; the IniText forms read from a file already loaded.
SongDefaults ReadSongDefaultValues(const Config& config);
SongDefaults ReadSongDefaultValues(const IniText& ini);
Options ReadOptions(const Config& config, bool loopEditorInstance);
Options ReadOptions(const IniText& ini, bool loopEditorInstance);
SessionSettings ReadSessionSettings(const Config& config);
SessionSettings ReadSessionSettings(const IniText& ini);
// Written at exit, by an instance that no other instance started.
void WriteSessionSettings(const Config& config);

// Writes "%d" of value into section "MIDI", "Audio" or "Defaults".
void WriteFlag(const Config& config, const char* section, const char* key, int value);
// Switches an option and writes it at once.
void SetFlag(Config& config, Flag flag, bool on);
bool GetFlag(const Config& config, Flag flag);
void SetChoice(Config& config, Choice choice, int value);

// [Defaults] Editor, read again for every "Load Editor".
std::string ReadEditorPath(const Config& config);
void WriteEditorPath(const Config& config, const std::string& editor);
// [Audio] RecordDelay.
int ReadRecordDelay(const Config& config);
void WriteRecordDelay(const Config& config, int ms);
// [MRU Files] MRU1 .. MRU8 (n = 1..8), newest first.
std::string ReadRecentSong(const Config& config, int n);
void WriteRecentSong(const Config& config, int n, const std::string& path);
// [Paths] folder keys and Recent1 .. Recent8.
std::string ReadFolder(const Config& config, FolderKey key);
void WriteFolder(const Config& config, FolderKey key, const std::string& folder);
const char* FolderKeyName(FolderKey key);
std::string ReadRecentFolder(const Config& config, int n);
void WriteRecentFolder(const Config& config, int n, const std::string& folder);
// [Program] ShowWelcomeWindow (one character), [Installation] ProgramDirectory.
std::string ReadShowWelcomeWindow(const Config& config);
void WriteShowWelcomeWindow(const Config& config, const std::string& value);
std::string ReadProgramDirectory(const Config& config);

// Keys kept by other subsystems.
int ConfigReadInt(const Config& config, const char* section, const char* key, int defaultValue);
void ConfigWriteInt(const Config& config, const char* section, const char* key, int value);
std::string ConfigReadString(const Config& config, const char* section, const char* key,
                             const std::string& defaultValue, size_t maxChars);
void ConfigWriteString(const Config& config, const char* section, const char* key,
                       const std::string& value);

// Output sample rate of a playback frequency code (any other code plays at 11025 Hz).
long FrequencyHz(int frequencyCode);
// The song's key as the grid shows it, without its leading space: the tonic's name, with flats
// for key type 0 and sharps otherwise.
std::string SongKeyText(const Song& song);
// A note's name (0 = C), with flats for key type 0 and sharps otherwise.
std::string NoteName(int note, int keyType);
// The song's key note, 0 = C.
int SongTonic(const Song& song);

// Menu command "&Set Song Defaults" / "&Set Default Sample Level" / "&Set Midi Timing Offset":
// stores what the selection calls for and tells the user.
void SaveDefaultSettings(Studio& studio);

}  // namespace kv
