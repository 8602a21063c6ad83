// The list files and channel settings: line rules, limits, shared drum kits, the defaults the
// channels get, the shipped General MIDI lists, and editing them as the setup dialogs do.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "midi/list_editing.h"
#include "midi/midi_fixture.h"

namespace kv::test {

class ListTest : public MidiTest {
 protected:
  // The folder name joins the process id and the test name, so tests in parallel processes or run
  // one after another never share files; every list load below resolves names against it through
  // dataDir.
  ListTest() {
    dir = std::filesystem::temp_directory_path() /
          ("kv_lists_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    MidiOf(studio).dataDir = dir.string();
  }
  // Removal takes an error_code so a failed cleanup cannot throw out of the destructor.
  ~ListTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Binary mode keeps the \r\n endings and odd bytes of each case exactly as written.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  // at() throws on a bad index rather than reading past the table.
  const ListFile& List(int index) { return *MidiOf(studio).lists.at(index); }

  std::filesystem::path dir;
};

TEST_F(ListTest, LineRules) {
  struct Case {
    std::string text;
    std::vector<std::pair<int, std::string>> defined;
  };
  // Each case is a file's text and the entries it must define. A line over 127 or with an
  // overflowing number is skipped and reading goes on. An empty line, a line that is not a number,
  // or a number with no name ends the list. Names keep their first 20 characters, and binary text
  // defines nothing yet still loads.
  const std::vector<Case> cases = {
      {"0=Piano\r\n\r\n2=Organ\r\n", {{0, "Piano"}}},  // the empty line ends the list
      {"  5 = Bass  \n7 Strings\n", {{5, "Bass"}, {7, "Strings"}}},
      {"1=A\n200=Too high\n3=C\n", {{1, "A"}, {3, "C"}}},
      {"1=A\nnot a number\n3=C\n", {{1, "A"}}},
      {"1=A\n4\n5=E\n", {{1, "A"}}},  // a number with no text ends it
      {"9=A name much longer than twenty\n", {{9, "A name much longer t"}}},
      {"1=" + std::string(300, 'x') + "\n2=B\n", {{1, std::string(20, 'x')}, {2, "B"}}},
      {"\x01\x02\x03binary", {}},
      {"99999999999999999999=Huge\n4=D\n", {{4, "D"}}},
  };
  int k = 0;
  for (const Case& c : cases) {
    // A fresh, short name per case, so each case loads as its own list.
    const std::string name = "l" + std::to_string(k++) + ".kvs";
    Write(name, c.text);
    const int index = LoadListFile(studio, name, kSoundList);
    ASSERT_GE(index, 0) << c.text;
    std::vector<std::pair<int, std::string>> defined;
    // Only entries flagged as defined are compared; the names of the others are ignored.
    for (int n = 0; n < 128; ++n)
      if (List(index).entries[n].defined) defined.push_back({n, List(index).entries[n].name});
    EXPECT_EQ(defined, c.defined) << c.text;
  }
}

TEST_F(ListTest, MissingFilesPathsAndThe33rdFileGiveMinusOne) {
  EXPECT_EQ(LoadListFile(studio, "absent.kvs", kSoundList), -1);
  // A name reaching outside the data folder is refused like a missing file.
  EXPECT_EQ(LoadListFile(studio, "../etc.kvs", kSoundList), -1);
  EXPECT_EQ(LoadListFile(studio, "a-name-of-over-20-chars.kvs", kSoundList), -1);
  std::filesystem::create_directories(dir / "folder.kvs");
  // A folder that merely carries a list's name is not read as one.
  EXPECT_EQ(LoadListFile(studio, "folder.kvs", kSoundList), -1);
  Write("x.kvc", "1=Mod\n");
  // LoadListFile shares nothing by itself: each call with the same file takes the next index until
  // all kMaxListFiles places are used.
  for (int i = 0; i < kMaxListFiles; ++i) ASSERT_EQ(LoadListFile(studio, "x.kvc", kEffectsList), i);
  EXPECT_EQ(LoadListFile(studio, "x.kvc", kEffectsList), -1);
}

TEST_F(ListTest, ADrumKitNamedOnSeveralLinesIsLoadedOnce) {
  Write("drums.kvd", "36=Kick\n38=Snare\n");
  // The kit is named twice, once in upper case, and both lines get kit index 1. So kit names match
  // regardless of case, and the kit is loaded once, right after its sound list at index 0.
  Write("kits.kvs", "0=Standard,drums.kvd\n8=Room,DRUMS.KVD\n16=Plain\n");
  const int index = LoadListFile(studio, "kits.kvs", kSoundList);
  ASSERT_EQ(index, 0);
  EXPECT_EQ(MidiOf(studio).lists.size(), 2u);
  EXPECT_EQ(List(0).entries[0].kit, 1);
  EXPECT_EQ(List(0).entries[8].kit, 1);
  // A line with no kit after its name keeps kNoValue.
  EXPECT_EQ(List(0).entries[16].kit, kNoValue);
  EXPECT_STREQ(List(1).entries[38].name, "Snare");
}

TEST_F(ListTest, SavedListsReadBackTheSame) {
  Write("drums.kvd", "36=Kick\n");
  Write("s.kvs", "0=Piano\n9=Kit,drums.kvd\n");
  Write("c.kvc", "1=Mod,0\n7=Volume,100\n11=Expression\n");
  for (const char* name : {"s.kvs", "c.kvc"}) {
    // .kvc files load as effects lists; the other file here loads as a sound list.
    const int kind = std::string(name).ends_with("kvc") ? kEffectsList : kSoundList;
    const int index = LoadListFile(studio, name, kind);
    ASSERT_GE(index, 0);
    const std::string copy = std::string("copy_") + name;
    // The copy is saved through its full path but reloaded by its bare name from the data folder.
    ASSERT_TRUE(SaveListFile(studio, (dir / copy).string(), List(index)));
    const int again = LoadListFile(studio, copy, kind);
    ASSERT_GE(again, 0);
    for (int n = 0; n < 128; ++n) {
      EXPECT_STREQ(List(again).entries[n].name, List(index).entries[n].name);
      EXPECT_EQ(List(again).entries[n].defaultValue, List(index).entries[n].defaultValue);
      // Equal kit indices mean the reloaded list reuses the drums.kvd already in the table instead
      // of adding it again.
      EXPECT_EQ(List(again).entries[n].kit, List(index).entries[n].kit);
    }
  }
  // The saved text uses \r\n endings and writes a default only where one was set, as the
  // 11=Expression line shows.
  std::ifstream in(dir / "copy_c.kvc", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "1=Mod,0\r\n7=Volume,100\r\n11=Expression\r\n");
}

TEST_F(ListTest, ChannelSettingsAndTheirDefaultControllers) {
  Write("gm.kvs", "0=Piano\n");
  Write("gmdrums.kvs", "0=Standard\n");
  Write("gm.kvc", "1=Mod,5\n7=Volume,100\n11=Expression,127\n91=Reverb,200\n");
  const std::string ini = (dir / "k.ini").string();
  // Keys count channels from 1, so velocity3 sets channel index 2. The other values test the
  // fallbacks: a velocity out of range, the word None, an absent file and a name with a path.
  std::ofstream(ini)
      << "[MIDI]\nvelocity3=200\nvelocity4=90\nname5=Lead\nsound6=None\ncontrol7=absent.kvc\n"
         "sound8=junk/../x\n";
  InstallConfig(studio, ini);
  LoadChannelSettings(studio);
  const auto& ch = MidiOf(studio).channels;
  EXPECT_EQ(ch[2].defaultVelocity, 64);  // 200 is out of range
  EXPECT_EQ(ch[3].defaultVelocity, 90);
  EXPECT_STREQ(ch[4].name, "Lead");
  // Unnamed channels get a numbered default name, and channel index 9 gets a drum name.
  EXPECT_STREQ(ch[9].name, "Midi Drums");
  EXPECT_STREQ(ch[0].name, "Midi 1");
  EXPECT_EQ(ch[5].soundFile, -1);
  EXPECT_EQ(ch[6].effectsFile, -1);
  EXPECT_EQ(ch[7].soundFile, -1);
  // No sound key names these channels, so channel 9 reads program names from gmdrums.kvs and
  // channel 0 from gm.kvs.
  EXPECT_EQ(ProgramName(studio, 0, 0), "Piano");
  EXPECT_EQ(ProgramName(studio, 9, 0), "Standard");
  EXPECT_EQ(MidiOf(studio).lists.size(), 3u);  // each file once for all channels
  // Defaults come from the second field of the effects list, except for the reserved controllers:
  // 7 is fixed at 127 over the file's 100, 10 and 127 at 64, and 121 at 0.
  EXPECT_EQ(ch[0].defaultControllers[1], 5);
  EXPECT_EQ(ch[0].defaultControllers[7], 127);  // volume always 127
  EXPECT_EQ(ch[0].defaultControllers[10], 64);
  EXPECT_EQ(ch[0].defaultControllers[91], kNoValue);  // 200 is no controller value
  EXPECT_EQ(ch[0].defaultControllers[121], 0);
  EXPECT_EQ(ch[0].defaultControllers[127], 64);
  EXPECT_EQ(ch[6].defaultControllers[1], kNoValue);  // no effects file

  // Channel index 3 is written under keys numbered 4, with the files it uses as well as its
  // velocity.
  SaveChannelSettings(studio, 3);
  std::ifstream in(ini);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("velocity4=90"), std::string::npos);
  EXPECT_NE(text.find("sound4=gm.kvs"), std::string::npos);
  EXPECT_NE(text.find("control4=gm.kvc"), std::string::npos);
}

TEST_F(ListTest, TheShippedGeneralMidiLists) {
  // The real data folder replaces the test one, so these names come from the lists that ship.
  MidiOf(studio).dataDir = FindDataDir();
  LoadChannelSettings(studio);
  EXPECT_EQ(ProgramName(studio, 0, 0), "Acoustic Grand Piano");
  EXPECT_EQ(ProgramName(studio, 0, 33), "Finger Bass");
  EXPECT_EQ(ProgramName(studio, 0, 127), "Gunshot");
  EXPECT_EQ(ProgramName(studio, 9, 0), "Standard Kit");
  EXPECT_EQ(DrumNoteName(studio, 9, 0, 38), "Acoustic Snare");
  EXPECT_EQ(DrumNoteName(studio, 9, 0, 42), "Closed Hi-Hat");
  EXPECT_EQ(ControllerName(studio, 0, 74), "Brightness");
  EXPECT_EQ(ControllerName(studio, 0, 127), "Pitch Bend");
  for (int n = 0; n < 128; ++n) EXPECT_FALSE(ProgramName(studio, 0, n).empty()) << n;

  // The shipped lists seed the list reader's fuzzer.
  const std::filesystem::path seeds = KORVELLA_SEEDS "/fuzz_list";
  std::filesystem::create_directories(seeds);
  // overwrite_existing lets the copy succeed on every run after the first.
  for (const char* name : {"gm.kvs", "gm.kvc", "gmdrums.kvs", "gmdrums.kvd"})
    std::filesystem::copy_file(std::filesystem::path(FindDataDir()) / name, seeds / name,
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(ListTest, EntriesHoldWhatALineCanCarry) {
  const std::pair<std::string, std::string> names[] = {
      {"Piano", "Piano"},
      {"  = Bass, Slap  ", "Bass Slap"},
      {"Tab\there", "Tabhere"},
      {"A name much longer than twenty", "A name much longer t"},
      {"Nineteen characters ", "Nineteen characters"},
  };
  // Leading spaces and '=' are removed, commas and tabs are dropped rather than replaced, trailing
  // spaces are trimmed, and the result is cut to 20 characters.
  for (const auto& [typed, stored] : names) EXPECT_EQ(CleanEntryName(typed), stored) << typed;
  // Empty, non-numeric and negative text all give 255; spaces are trimmed, and numbers above 127
  // are held at 127.
  const std::pair<std::string, int> values[] = {
      {"", 255}, {"0", 0}, {" 64 ", 64}, {"127", 127}, {"300", 127}, {"x1", 255}, {"-1", 255},
  };
  for (const auto& [typed, value] : values) EXPECT_EQ(ParseDefaultValue(typed), value) << typed;
  // These are the controllers whose defaults LoadChannelSettings fixes in the test above.
  for (int n : {7, 10, 121, 127}) EXPECT_TRUE(IsReservedController(n));
  for (int n : {0, 6, 11, 120}) EXPECT_FALSE(IsReservedController(n));
  EXPECT_EQ(ListEditorTitle(kSoundList, "Midi 1", "gm.kvs"), "Midi 1 Sound File - gm.kvs");
  // An empty file name titles the editor as a new file, and the drum kit title leaves out the
  // channel name.
  EXPECT_EQ(ListEditorTitle(kDrumKitList, "Midi 1", ""), "Drum Kit - New File");
  EXPECT_EQ(EntryDialogTitle(kEffectsList, 11), "Effect 11 Settings");
}

TEST_F(ListTest, ASavedListReplacesTheLoadedOneAndTheChannelFollows) {
  Write("gm.kvs", "0=Piano\n");
  Write("gm.kvc", "1=Mod,5\n");
  Write("gmdrums.kvs", "0=Standard\n");
  const std::string ini = (dir / "k.ini").string();
  InstallConfig(studio, ini);
  LoadChannelSettings(studio);
  const int effects = FindListFile(studio, "gm.kvc");
  ListFile edited = *MidiOf(studio).lists[effects];
  // StoreListEntry reports whether anything changed, so storing the same entry twice gives false
  // the second time.
  EXPECT_TRUE(StoreListEntry(edited, 1, "Wheel", kNoValue, 9));
  EXPECT_FALSE(StoreListEntry(edited, 1, "Wheel", kNoValue, 9));
  const std::string path = (dir / "gm.kvc").string();
  ASSERT_TRUE(SaveListFile(studio, path, edited));
  // Installing the saved file under the name already loaded replaces that list in place and
  // returns its index, so channel 0 sees the new name and default without reloading.
  EXPECT_EQ(InstallSavedList(studio, path, edited), effects);
  EXPECT_EQ(ControllerName(studio, 0, 1), "Wheel");
  EXPECT_EQ(ControllerDefault(studio, 0, 1), 9);
  // A file outside the data folder is written but not taken into the table.
  const auto elsewhere = dir / "sub";
  std::filesystem::create_directories(elsewhere);
  // The file is still written, but the table is left alone and the result is -1.
  EXPECT_EQ(InstallSavedList(studio, (elsewhere / "x.kvc").string(), edited), -1);

  // The choice holds a name, a sound file, an effects file and a velocity. The name is cut to 14
  // characters, and 300 is held at 127, unlike the 64 the ini reader falls back to.
  ApplyChannelChoice(studio, 4, {"A long description", "None", "gm.kvc", 300});
  const MidiChannelSettings& ch = MidiOf(studio).channels[4];
  EXPECT_STREQ(ch.name, "A long descrip");
  EXPECT_EQ(ch.defaultVelocity, 127);
  EXPECT_EQ(ch.soundFile, -1);
  EXPECT_EQ(ch.effectsFile, effects);
  // The choice is also stored in the config, under the 1-based key sound5.
  EXPECT_EQ(ConfigReadString(ConfigOf(studio), "MIDI", "sound5", "", 20), "None");
}

}  // namespace kv::test
