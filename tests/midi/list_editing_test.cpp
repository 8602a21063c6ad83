// Editing lists and channel settings without a window: what an entry can hold, the default
// values typed, a saved list replacing the loaded one, and a channel's choice applied.
#include "midi/list_editing.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "midi/midi_fixture.h"

namespace kv::test {

// Gives each test its own empty data folder and points the studio's MIDI data directory at it, so
// list files written with Write are the ones the code under test loads.
class ListEditingTest : public MidiTest {
 protected:
  ListEditingTest() {
    // The process id and test name keep separate tests and parallel runs from sharing files.
    dir = std::filesystem::temp_directory_path() /
          ("kv_listedit_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    MidiOf(studio).dataDir = dir.string();
  }
  ~ListEditingTest() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::filesystem::remove_all(dir, ec);
  }
  void Write(const std::string& name, const std::string& text) {
    // Binary mode writes each "\n" unchanged, so the files hold exactly the text given.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::filesystem::path dir;
};

TEST_F(ListEditingTest, EntriesHoldWhatALineCanCarry) {
  const std::pair<std::string, std::string> names[] = {
      {"Piano", "Piano"},
      {"  = Bass, Slap  ", "Bass Slap"},
      {"Tab\there", "Tabhere"},
      {"A name much longer than twenty", "A name much longer t"},
      {"Nineteen characters ", "Nineteen characters"},
  };
  // The cases expect leading spaces and '=' dropped, the comma and tab removed, edges trimmed, and
  // a cut at 20 characters.
  for (const auto& [typed, stored] : names) EXPECT_EQ(CleanEntryName(typed), stored) << typed;
  // Empty, non-numeric or negative text gives 255; 300 is clamped to 127.
  const std::pair<std::string, int> values[] = {
      {"", 255}, {"0", 0}, {" 64 ", 64}, {"127", 127}, {"300", 127}, {"x1", 255}, {"-1", 255},
  };
  for (const auto& [typed, value] : values) EXPECT_EQ(ParseDefaultValue(typed), value) << typed;
  for (int n : {7, 10, 121, 127}) EXPECT_TRUE(IsReservedController(n));
  for (int n : {0, 6, 11, 120}) EXPECT_FALSE(IsReservedController(n));
  EXPECT_EQ(ListEditorTitle(kSoundList, "Midi 1", "gm.kvs"), "Midi 1 Sound File - gm.kvs");
  EXPECT_EQ(ListEditorTitle(kDrumKitList, "Midi 1", ""), "Drum Kit - New File");
  EXPECT_EQ(EntryDialogTitle(kEffectsList, 11), "Effect 11 Settings");
}

TEST_F(ListEditingTest, ASavedListReplacesTheLoadedOneAndTheChannelFollows) {
  Write("gm.kvs", "0=Piano\n");
  Write("gm.kvc", "1=Mod,5\n");
  Write("gmdrums.kvs", "0=Standard\n");
  const std::string ini = (dir / "k.ini").string();
  InstallConfig(studio, ini);
  LoadChannelSettings(studio);
  const int effects = FindListFile(studio, "gm.kvc");
  ListFile edited = *MidiOf(studio).lists[effects];
  EXPECT_TRUE(StoreListEntry(edited, 1, "Wheel", kNoValue, 9));
  EXPECT_FALSE(StoreListEntry(edited, 1, "Wheel", kNoValue, 9));
  const std::string path = (dir / "gm.kvc").string();
  ASSERT_TRUE(SaveListFile(studio, path, edited));
  // Installing the saved list returns the index the loaded gm.kvc already had, so the channel
  // lookups below read the edited entry.
  EXPECT_EQ(InstallSavedList(studio, path, edited), effects);
  EXPECT_EQ(ControllerName(studio, 0, 1), "Wheel");
  EXPECT_EQ(ControllerDefault(studio, 0, 1), 9);
  // A file outside the data folder is written but not taken into the table.
  const auto elsewhere = dir / "sub";
  std::filesystem::create_directories(elsewhere);
  EXPECT_EQ(InstallSavedList(studio, (elsewhere / "x.kvc").string(), edited), -1);

  // Expected results: the name is cut to 14 characters, velocity 300 becomes 127, "None" leaves
  // the sound file at -1, and channel index 4 is saved under key sound5.
  ApplyChannelChoice(studio, 4, {"A long description", "None", "gm.kvc", 300});
  const MidiChannelSettings& ch = MidiOf(studio).channels[4];
  EXPECT_STREQ(ch.name, "A long descrip");
  EXPECT_EQ(ch.defaultVelocity, 127);
  EXPECT_EQ(ch.soundFile, -1);
  EXPECT_EQ(ch.effectsFile, effects);
  EXPECT_EQ(ConfigReadString(ConfigOf(studio), "MIDI", "sound5", "", 20), "None");
}

}  // namespace kv::test
