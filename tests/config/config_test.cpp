/*
 * Tests the configuration layer, which reads song defaults, options, window positions and recent
 * paths from an INI file into a Studio and writes changes back to that file. Each ConfigTest owns
 * a temporary folder, a ScriptedUser that records every message shown, and a Studio whose song
 * NewSong rebuilds. InstallConfig binds the Config to a path, and NewSong reads the file again
 * each time it runs, so a test writes the file before it installs or makes a song. Raw reads the
 * bytes on disk, so checks made through it see what was written, not what the Config holds in
 * memory. The free tests cover how the path follows the environment, key names, frequency codes,
 * and a Config that was never installed.
 */
#include "song/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "config/temp_dir.h"
#include "platform/ini_file.h"
#include "platform/scripted_user.h"
#include "song/song_model.h"

namespace kv {
namespace {

using test::Junk;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Members are built in the order they are declared: tmp must exist before path is formed inside
// it, and user before the Studio that takes it. song is a reference into studio, so it stays valid
// for the whole test.
struct ConfigTest : ::testing::Test {
  TempDir tmp;
  std::string path = tmp / "korvella.ini";
  ScriptedUser user;
  Studio studio{user};
  Song& song = studio.song;

  // Installs the configuration over a file holding `text` and makes a song as at start-up.
  void Start(const std::string& text) {
    // The file is written before the install and the new song, so both see the new text.
    WriteFile(path, text);
    InstallConfig(studio, path);
    NewSong(studio, 1);
  }
  Config& config() { return ConfigOf(studio); }
  // Reads the file again on every call and looks the key up in the raw text; nullopt means the key
  // is not in the file at all.
  std::optional<std::string> Raw(const char* section, const char* key) {
    return IniLookup(ReadFile(path), section, key);
  }
};

// No file exists at path yet, so every value below is the built-in default.
TEST_F(ConfigTest, MissingFileGivesEveryDefault) {
  InstallConfig(studio, path);
  NewSong(studio, 1);
  // Tempo is held in tenths of a BPM: 1200 is 120 BPM, and BPM=125.5 gives 1255 in the next test.
  EXPECT_EQ(+song.settings.tempo, 1200);
  // Code 3 is 44100 Hz, as the FrequencyHz table at the end of this file shows.
  EXPECT_EQ(+song.settings.frequency, 3);
  EXPECT_EQ(+song.settings.masterVolume, 255);
  EXPECT_EQ(+song.settings.baseNote, 0);
  EXPECT_EQ(+song.settings.keyType, 1);
  EXPECT_EQ(song.defaultChannelVolume, 127);
  // Track 9, not the first track, shows that every track starts at the default channel volume.
  EXPECT_EQ(+song.track(9).volume, 127);
  EXPECT_EQ(studio.defaults.midiStartOffset, 0);
  const Options& o = config().options;
  // Steps through each Flag value from 0 up to kDxRecording; kShowPrompts is the only one expected
  // to be on.
  for (int f = 0; f <= static_cast<int>(Flag::kDxRecording); ++f)
    EXPECT_EQ(GetFlag(config(), static_cast<Flag>(f)), static_cast<Flag>(f) == Flag::kShowPrompts);
  EXPECT_EQ(o.playPos + o.mtc + o.recordFrequency + o.recordFileFrequency, 0);
  EXPECT_EQ(o.font, "Arial");
  const SessionSettings& s = config().session;
  // -1 is the position of a window that has none saved; it is also written out for such windows
  // (listx in the session test).
  EXPECT_EQ(s.note.x, -1);
  EXPECT_EQ(s.mixers[1].y, -1);
  EXPECT_EQ(s.stepSize, 3);
  EXPECT_EQ(ReadProgramDirectory(config()), "Unknown");
  EXPECT_EQ(ReadEditorPath(config()), "");
  EXPECT_EQ(ReadRecentSong(config(), 1), "");
  EXPECT_FALSE(std::filesystem::exists(path)) << "reading must not create the file";
}

// One line placed under the Defaults header, a getter for the field it sets, and the value
// expected once a new song has read it.
struct SongDefaultCase {
  const char* line;  // in [Defaults]
  std::function<int(const Studio&)> field;
  int expected;
};

// Out-of-range values are handled in two ways: BPM and MasterVolume are clamped, while
// ChannelVolume, Frequency, KeyType and BaseNote fall back to their defaults.
TEST_F(ConfigTest, SongDefaultsFollowTheirReadRules) {
  auto tempo = [](const Studio& s) { return +s.song.settings.tempo; };
  auto frequency = [](const Studio& s) { return +s.song.settings.frequency; };
  auto master = [](const Studio& s) { return +s.song.settings.masterVolume; };
  auto keyType = [](const Studio& s) { return +s.song.settings.keyType; };
  auto baseNote = [](const Studio& s) { return +s.song.settings.baseNote; };
  auto channel = [](const Studio& s) { return +s.song.defaultChannelVolume; };
  auto offset = [](const Studio& s) { return s.defaults.midiStartOffset; };
  // Traced: "BPM=abc" parses as 0 and is clamped up to 60, giving 600, but "BPM=" keeps the
  // default 1200. ChannelVolume outside 0..127 gives 127, MasterVolume is held to 0..255,
  // Frequency outside 0..4 gives 3, KeyType 3 gives 1, and BaseNote is only taken from 0 to 11.
  const SongDefaultCase cases[] = {
      {"BPM=59", tempo, 600},
      {"BPM=500", tempo, 4800},
      {"BPM=abc", tempo, 600},
      {"BPM=", tempo, 1200},
      {"BPM=125.5", tempo, 1255},
      {"BPM=60", tempo, 600},
      {"BPM=480", tempo, 4800},
      {"BPM=nan", tempo, 600},
      {"BPM=0000000099", tempo, 600},  // only 9 characters are read: "000000009"
      {"ChannelVolume=200", channel, 127},
      {"ChannelVolume=-1", channel, 127},
      {"ChannelVolume=64", channel, 64},
      {"MasterVolume=300", master, 255},
      {"MasterVolume=100", master, 100},
      {"MasterVolume=-5", master, 0},
      {"Frequency=7", frequency, 3},
      {"Frequency=0", frequency, 0},
      {"Frequency=4", frequency, 4},
      {"Frequency=-1", frequency, 3},
      {"KeyType=3", keyType, 1},
      {"KeyType=0", keyType, 0},
      {"BaseNote=12", baseNote, 0},
      {"BaseNote=11", baseNote, 11},
      {"MidiStartOffset=-25", offset, -25},
  };
  // Installed once; each case then rewrites the file, and only NewSong picks up the change.
  InstallConfig(studio, path);
  for (const SongDefaultCase& c : cases) {
    // The lower-case header shows that section names match without regard to case.
    WriteFile(path, std::string("[defaults]\n") + c.line + "\n");
    NewSong(studio, 2);  // every new song reads the file again
    EXPECT_EQ(c.field(studio), c.expected) << c.line;
  }
}

// The whole file text for the case and a getter into Options for the field it sets.
struct OptionCase {
  const char* text;
  std::function<int(const Options&)> field;
  int expected;
};

// A value that does not start with a number keeps the default ("no" leaves ShowPrompts on), and
// any nonzero number turns a flag on (clock=10). PlayPos is kept only from 0 to 2, and MTC only
// from 0 to 3. Section and key names match in any case.
TEST_F(ConfigTest, OptionsFollowTheirReadRules) {
  const OptionCase cases[] = {
      {"[Defaults]\nShowPrompts=no", [](const Options& o) { return +o.showPrompts; }, 1},
      {"[Defaults]\nShowPrompts=0", [](const Options& o) { return +o.showPrompts; }, 0},
      {"[Midi]\nClock=yes", [](const Options& o) { return +o.clock; }, 0},
      {"[midi]\nclock=10", [](const Options& o) { return +o.clock; }, 1},
      {"[Defaults]\nPlayPos=3", [](const Options& o) { return o.playPos; }, 0},
      {"[Defaults]\nPlayPos=2", [](const Options& o) { return o.playPos; }, 2},
      {"[MIDI]\nMTC=4", [](const Options& o) { return o.mtc; }, 0},
      {"[MIDI]\nMTC=3", [](const Options& o) { return o.mtc; }, 3},
      {"[Audio]\nRecordFrequency=-1", [](const Options& o) { return o.recordFrequency; }, 0},
      {"[AUDIO]\nRecordFileFrequency=2", [](const Options& o) { return o.recordFileFrequency; }, 2},
      {"[Audio]\nDx recording=1", [](const Options& o) { return +o.dxRecording; }, 1},
      {"[Audio]\n8BitRecord=1", [](const Options& o) { return +o.eightBitRecord; }, 1},
  };
  for (const OptionCase& c : cases) {
    // Start rewrites the file and installs again, so no case sees the one before it.
    Start(c.text);
    EXPECT_EQ(c.field(config().options), c.expected) << c.text;
  }
  // Nothing is installed again here; ReadOptions reads the file itself, so the new Font shows up.
  WriteFile(path, "[Defaults]\nTrackDetails=1\nFont=Courier New\n");
  EXPECT_TRUE(ReadOptions(config(), false).trackDetails);
  EXPECT_FALSE(ReadOptions(config(), true).trackDetails) << "never on in a loop editor";
  EXPECT_EQ(ReadOptions(config(), false).font, "Courier New");
}

// Each flag lives under one fixed section and key, and SetFlag writes it to the file as soon as it
// is called.
TEST_F(ConfigTest, EveryOptionIsWrittenAtOnceUnderItsKey) {
  struct FlagKey {
    Flag flag;
    const char* section;
    const char* key;
  };
  const FlagKey keys[] = {
      {Flag::kAutoSize, "Defaults", "AutoSize"},
      {Flag::kLoopEditor, "Defaults", "LoopEditor"},
      {Flag::kCueSong, "Defaults", "CueSong"},
      {Flag::kMidiDisabled, "Defaults", "MidiDisabled"},
      {Flag::kTrackDetails, "Defaults", "TrackDetails"},
      {Flag::kAutofill, "Defaults", "Autofill"},
      {Flag::kShowPrompts, "Defaults", "ShowPrompts"},
      {Flag::kClock, "MIDI", "Clock"},
      {Flag::kKeyboard, "MIDI", "Keyboard"},
      {Flag::kVelocity, "MIDI", "Velocity"},
      {Flag::kRecordControls, "MIDI", "RecordControls"},
      {Flag::kPreview, "Audio", "Preview"},
      {Flag::kBufferedRemix, "Audio", "BufferedRemix"},
      {Flag::kGainControl, "Audio", "GainControl"},
      {Flag::kEightBitRecord, "Audio", "8BitRecord"},
      {Flag::kDxRecording, "Audio", "Dx recording"},
  };
  InstallConfig(studio, path);
  for (const FlagKey& k : keys) {
    SetFlag(config(), k.flag, true);
    // No save step runs between SetFlag and Raw, so the "1" is already on disk.
    EXPECT_EQ(Raw(k.section, k.key), "1") << k.key;
    EXPECT_TRUE(GetFlag(config(), k.flag));
    // A copy whose options are read back from the file shows the flag survives a read from disk,
    // not only the value in memory.
    Config reread = config();
    reread.options = ReadOptions(config(), false);
    EXPECT_TRUE(GetFlag(reread, k.flag)) << k.key;
    SetFlag(config(), k.flag, false);
    EXPECT_EQ(Raw(k.section, k.key), "0") << k.key;
  }
  // Choices are written at once, like flags; RecordFileFrequency=9 is out of range and is stored
  // as "0".
  SetChoice(config(), Choice::kMtc, 2);
  SetChoice(config(), Choice::kPlayPos, 1);
  SetChoice(config(), Choice::kRecordFrequency, 3);
  SetChoice(config(), Choice::kRecordFileFrequency, 9);
  EXPECT_EQ(Raw("MIDI", "MTC"), "2");
  EXPECT_EQ(Raw("Defaults", "PlayPos"), "1");
  EXPECT_EQ(Raw("Audio", "RecordFrequency"), "3");
  EXPECT_EQ(Raw("Audio", "RecordFileFrequency"), "0");
  Options reread = ReadOptions(config(), false);
  EXPECT_EQ(reread.mtc, 2);
  EXPECT_EQ(reread.playPos, 1);
  EXPECT_EQ(reread.recordFrequency, 3);
}

// Comments, CRLF endings, spacing, an unknown section and a second [MIDI] section must all pass
// through a rewrite untouched.
TEST_F(ConfigTest, RewritingOneKeyKeepsEveryOtherLine) {
  const std::string before =
      "; written by hand\r\n[DEFAULTS]\r\nBPM = 133.0\r\n\r\n[Midi]\r\n  clock=0 ; off\r\n"
      "Keyboard=1\r\n[Unknown]\r\nWhatever=42\r\n[MIDI]\r\nClock=1\r\n";
  Start(before);
  // Spaces around '=' and an upper-case header still parse: "133.0" becomes 1330.
  EXPECT_EQ(+song.settings.tempo, 1330);
  EXPECT_FALSE(config().options.clock) << "the first [Midi] section counts";
  SetFlag(config(), Flag::kClock, true);
  std::string expected = before;
  // All 13 characters of "clock=0 ; off" give way to "clock=1": the leading spaces stay, but the
  // text after the old value is dropped with it.
  expected.replace(expected.find("clock=0 ; off"), 13, "clock=1");
  EXPECT_EQ(ReadFile(path), expected);
}

// A file that is only junk gives defaults, and a later write keeps every one of its bytes.
TEST_F(ConfigTest, DamagedFileGivesDefaultsAndKeepsItsBytes) {
  std::string junk = Junk(4000, 11);
  Start(junk);
  EXPECT_EQ(+song.settings.tempo, 1200);
  EXPECT_TRUE(config().options.showPrompts);
  SetFlag(config(), Flag::kPreview, true);
  std::string after = ReadFile(path);
  // The file still begins with the exact junk bytes, so the write only added text after them.
  EXPECT_EQ(after.substr(0, junk.size()), junk);
  EXPECT_TRUE(ReadOptions(config(), false).preview);
}

// Only the settings inside the first 1 MB are read; the user is warned once, however many reads
// and writes follow.
TEST_F(ConfigTest, HugeFileIsReadInPartAndTheUserToldOnce) {
  // 50 MB of junk lines between the settings a read reaches and those it does not.
  std::string junk;
  while (junk.size() < 50u << 20) junk += std::string(99, 'j') + "\n";
  // Each junk line is 100 bytes, and the loop stops at 50 MiB. [MIDI] Clock and the second
  // MasterVolume come after all of it.
  Start("[Defaults]\nBPM=90\n" + junk + "[MIDI]\nClock=1\n[Defaults]\nMasterVolume=7\n");
  EXPECT_EQ(+song.settings.tempo, 900);
  EXPECT_EQ(+song.settings.masterVolume, 255);
  EXPECT_FALSE(config().options.clock);
  // A second song read and a write both meet the same large file, yet only one message may be
  // recorded.
  NewSong(studio, 0);
  SetFlag(config(), Flag::kPreview, true);
  // The flag written to the cut file can be read back, so the write went inside the part that
  // reads reach.
  EXPECT_TRUE(ReadOptions(config(), false).preview);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text,
            "The settings file " + path + " is larger than 1 MB. Only its first 1 MB is read.");
  EXPECT_EQ(user.Last().title, "Korvella");
}

// Window positions are stored as an x key and a y key under [Windowpos], named by the window and
// its index; for example noteWindows[7].y is note7y. List types are stored as typeN under
// [ListType].
TEST_F(ConfigTest, SessionSettingsRoundTripUnderTheirKeys) {
  InstallConfig(studio, path);
  SessionSettings& s = config().session;
  s.note = {10, 20};
  s.noteWindows[7] = {70, 71};
  s.patternWindows[0] = {5, 6};
  s.mixers[1] = {300, 301};
  s.listTypes[4] = 2;
  s.stepSize = 5;
  s.effectsPattern.bars = 4;
  WriteSessionSettings(config());
  EXPECT_EQ(Raw("Windowpos", "notex"), "10");
  EXPECT_EQ(Raw("Windowpos", "note7y"), "71");
  EXPECT_EQ(Raw("Windowpos", "pattern0x"), "5");
  EXPECT_EQ(Raw("Windowpos", "mixer1y"), "301");
  // The list window was never set, yet its key holds -1, so writing the session writes every key,
  // not only those that changed.
  EXPECT_EQ(Raw("Windowpos", "listx"), "-1");
  EXPECT_EQ(Raw("ListType", "type4"), "2");
  EXPECT_EQ(Raw("Defaults", "StepSize"), "5");
  EXPECT_EQ(Raw("EffectsPattern", "bars"), "4");
  SessionSettings read = ReadSessionSettings(config());
  EXPECT_EQ(read.noteWindows[7].y, 71);
  EXPECT_EQ(read.mixers[1].x, 300);
  EXPECT_EQ(read.stepSize, 5);
  EXPECT_EQ(read.effectsPattern.bars, 4);

  // Recent songs, folders and recent folders are written at once under their own sections.
  WriteRecentSong(config(), 1, "/songs/a.trk");
  WriteFolder(config(), FolderKey::kPsets, "/sets");
  WriteRecentFolder(config(), 8, "/r8");
  EXPECT_EQ(Raw("MRU Files", "MRU1"), "/songs/a.trk");
  EXPECT_EQ(Raw("Paths", "Psets"), "/sets");
  EXPECT_EQ(ReadRecentFolder(config(), 8), "/r8");
}

// Sets an environment variable for one test and puts the old value back.
struct EnvVar {
  std::string name;
  // nullopt when the variable was unset, so the destructor unsets it instead of setting it to an
  // empty string.
  std::optional<std::string> old;
  // A null value unsets the variable for the life of this object.
  EnvVar(const char* n, const char* value) : name(n) {
    if (const char* v = std::getenv(n)) old = v;
    if (value)
      setenv(n, value, 1);
    else
      unsetenv(n);
  }
  // Objects are destroyed in reverse order, so nested EnvVars on the same name put back each
  // earlier value in turn.
  ~EnvVar() {
    if (old)
      setenv(name.c_str(), old->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

// KORVELLA_CONFIG wins over everything else. Otherwise XDG_CONFIG_HOME is used only when it is an
// absolute path; a relative or unset one falls back to HOME/.config.
TEST(ConfigPath, FollowsTheEnvironment) {
  {
    EnvVar config("KORVELLA_CONFIG", "/tmp/x/my.ini");
    EnvVar xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(DefaultConfigPath(), "/tmp/x/my.ini");
  }
  // These outer values last to the end of the test; each inner scope changes only XDG_CONFIG_HOME.
  EnvVar config("KORVELLA_CONFIG", nullptr);
  EnvVar home("HOME", "/home/u");
  {
    EnvVar xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(DefaultConfigPath(), "/xdg/korvella/korvella.ini");
  }
  {
    EnvVar xdg("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(DefaultConfigPath(), "/home/u/.config/korvella/korvella.ini");
  }
  EnvVar xdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(DefaultConfigPath(), "/home/u/.config/korvella/korvella.ini");
}

TEST_F(ConfigTest, InstallWithoutPathUsesTheOverride) {
  EnvVar override("KORVELLA_CONFIG", path.c_str());
  WriteFile(path, "[Defaults]\nBPM=90\n");
  // With no path given, InstallConfig takes the one from KORVELLA_CONFIG.
  InstallConfig(studio);
  EXPECT_EQ(config().path, path);
  NewSong(studio, 2);
  EXPECT_EQ(+song.settings.tempo, 900);
}

// With two tracks selected, SaveDefaultSettings stores the song's own settings and reports them in
// one message.
TEST_F(ConfigTest, SaveSongDefaultsWritesThemAndReportsThem) {
  Start("");
  song.settings.tempo = 1255;
  song.settings.frequency = 4;
  song.settings.masterVolume = 201;
  song.settings.keyType = 0;
  song.settings.baseNote = 2;
  song.trackSelected[3] = song.trackSelected[4] = 1;  // two tracks: the song's defaults
  SaveDefaultSettings(studio);
  ASSERT_EQ(user.messages.size(), 1u);
  // Traced: frequency 4 gives "48000 Hz", tempo 1255 gives "125.5", and baseNote 2 with keyType 0
  // gives "Bb".
  EXPECT_EQ(user.Last().text,
            "The default song settings have been updated....\n\nPlayback Frequency\t48000 "
            "Hz\nSong BPM\t\t125.5\nSong Key\t\t\tBb\nAudio level\t\t100");
  EXPECT_EQ(user.Last().title, "Default Settings");
  EXPECT_EQ(Raw("Defaults", "BPM"), "125.5");
  EXPECT_EQ(Raw("Defaults", "MasterVolume"), "201");
  EXPECT_EQ(Raw("Defaults", "KeyType"), "0");
  // The next new song must take back each saved value.
  NewSong(studio, 2);
  EXPECT_EQ(+song.settings.tempo, 1255);
  EXPECT_EQ(+song.settings.frequency, 4);
  EXPECT_EQ(+song.settings.masterVolume, 201);
  EXPECT_EQ(+song.settings.baseNote, 2);
  EXPECT_EQ(+song.settings.keyType, 0);
}

// With one selected track that has a file name, its volume becomes the default channel volume.
TEST_F(ConfigTest, SaveDefaultSampleLevelFromOneAudioTrack) {
  Start("");
  std::strcpy(song.track(2).fileName, "/s/kick.wav");
  song.track(2).volume = 90;
  song.trackSelected[2] = 1;
  SaveDefaultSettings(studio);
  EXPECT_EQ(Raw("Defaults", "ChannelVolume"), "90");
  EXPECT_EQ(song.defaultChannelVolume, 90);
  EXPECT_EQ(+song.track(50).volume, 90) << "unused tracks take the new level";
  EXPECT_EQ(user.Last().text, "The default sample level has been updated.");
  EXPECT_EQ(user.Last().title, "Default Settings");
  EXPECT_EQ(user.Last().icon, Icon::Information);
  NewSong(studio, 2);
  EXPECT_EQ(+song.track(0).volume, 90);
}

// With one selected MIDI track, its delay is added to the offset (10 + 25 = 35) and taken off
// every MIDI track: track 1 goes from 25 to 0, and track 6 from 40 to 15.
TEST_F(ConfigTest, SaveMidiTimingOffsetMovesTheSelectedDelayIntoTheOffset) {
  Start("[Defaults]\nMidiStartOffset=10\n");
  song.track(1).type = kTypeMidi;
  song.track(1).delay = 25;
  song.track(6).type = kTypeMidi;
  song.track(6).delay = 40;
  song.trackSelected[1] = 1;
  SaveDefaultSettings(studio);
  EXPECT_EQ(user.Last().text, "Midi timing offset is now 35ms");
  EXPECT_EQ(user.Last().title, "Default Settings");
  EXPECT_EQ(Raw("Defaults", "MidiStartOffset"), "35");
  EXPECT_EQ(+song.track(1).delay, 0);
  EXPECT_EQ(+song.track(6).delay, 15);
  // Track delays changed, so the song counts as modified.
  EXPECT_TRUE(song.modified);
  // Nothing left to move: the offset is only reported.
  SaveDefaultSettings(studio);
  EXPECT_EQ(user.Last().text, "Midi timing offset is now 35ms");
  EXPECT_EQ(+song.track(6).delay, 15);
}

// baseNote counts semitones down from C (1 is B, 6 is F#). keyType 0 names the key with flats,
// while 1 and 2 use sharps.
TEST(SongKey, NamesTheTonicAndFrequencyCodesGiveRates) {
  ScriptedUser user;
  Studio studio{user};
  const struct {
    int baseNote, keyType;
    const char* text;
  } keys[] = {{0, 1, "C"}, {0, 0, "C"}, {1, 1, "B"}, {2, 0, "Bb"}, {2, 1, "A#"}, {6, 2, "F#"}};
  for (auto k : keys) {
    studio.song.settings.baseNote = static_cast<uint16_t>(k.baseNote);
    studio.song.settings.keyType = static_cast<uint16_t>(k.keyType);
    EXPECT_EQ(SongKeyText(studio.song), k.text);
  }
  // Codes 0 and 1 both give 11025, and code 5, past the end, also falls back to 11025.
  const long rates[] = {11025, 11025, 22050, 44100, 48000, 11025};
  for (int code = 0; code < 6; ++code) EXPECT_EQ(FrequencyHz(code), rates[code]);
}

// Without InstallConfig the path stays empty: SetFlag changes only the value in memory, and every
// read returns its fallback.
TEST(ConfigOf, WithoutInstallReadsDefaultsAndWritesNothing) {
  ScriptedUser user;
  Studio studio{user};
  Config& config = ConfigOf(studio);
  EXPECT_TRUE(config.path.empty());
  SetFlag(config, Flag::kClock, true);
  EXPECT_TRUE(config.options.clock);
  EXPECT_EQ(ConfigReadInt(config, "Audio", "DeviceOut", 1000), 1000);
  EXPECT_EQ(ReadSongDefaultValues(config).channelVolume, 127);
}

}  // namespace
}  // namespace kv
