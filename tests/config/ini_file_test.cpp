/*
 * Tests the INI layer, where IniLookup and IniAssign work on text in memory and the read, write
 * and load functions go through files on disk. Most tests are tables of input and expected result,
 * checked byte for byte. The file tests use a TempDir to show that damaged, huge or unreadable
 * files keep their content, that a write replaces the file whole without leaving temporaries
 * behind, and that a file over kIniReadLimit is read only up to a line end inside the limit. The
 * last test leaves sample files in a seeds folder for fuzzing.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <vector>

#include "config/temp_dir.h"

namespace kv {
namespace {

using namespace std::literals;
using test::Junk;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// expected is nullopt when the key must not be found.
struct LookupCase {
  std::string text;
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

TEST(IniLookup, FindsValuesAsProfileFilesDo) {
  // Names match in any case with spaces trimmed, and quotes around a value are stripped. Lines
  // starting with ';' are skipped, only the first section of a name counts, and the first key wins
  // inside it. Keys before any header are ignored, a BOM and CRLF are accepted, and a NUL ends the
  // value. A header without ']' opens nothing, a line without '=' is skipped, and a value splits
  // at its first '='.
  const LookupCase cases[] = {
      {"[Defaults]\nBPM=125\n", "defaults", "bpm", "125"},
      {"[ MIDI ]\n  Clock = 1  \n", "Midi", "CLOCK", "1"},
      {"[MRU Files]\nMRU1=\"/a b/c.trk\"\n", "mru files", "MRU1", "/a b/c.trk"},
      {"[A]\n;k=1\nk=2\n", "A", "k", "2"},
      {"[A]\nk=1\n[B]\nk=2\n", "B", "k", "2"},
      {"[A]\nk=1\n[B]\n[A]\nj=3\n", "A", "j", std::nullopt},  // only the first [A] counts
      {"k=0\n[A]\n", "A", "k", std::nullopt},
      {"[A]\r\nk=v\r\n", "A", "k", "v"},
      {"\xEF\xBB\xBF[A]\nk=v", "A", "k", "v"},
      {"[A]\nk=\n", "A", "k", ""},
      {"[A]\nk=a\0b\n"s, "A", "k", "a"},
      {"[A\nk=1\n", "A", "k", std::nullopt},
      {"[A]\nk=1\nk=2\n", "A", "k", "1"},
      {"[A]\nk\nk2=x=y\n", "A", "k2", "x=y"},
      {"", "A", "k", std::nullopt},
  };
  // Each failure prints the input text.
  for (const LookupCase& c : cases)
    EXPECT_EQ(IniLookup(c.text, c.section, c.key), c.expected) << c.text;
}

struct AssignCase {
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

// An existing key keeps its spelling and its spacing up to the value. A new key goes after the
// section's last key line, before any blank line or other line. A missing final newline is added,
// a new section follows a blank line, and the file's CRLF endings are copied.
TEST(IniAssign, ChangesOnlyItsOwnLine) {
  const AssignCase cases[] = {
      {"; kept\n[Defaults]\nBPM = 120\nFont=Arial\n\n[MIDI]\nClock=0\n", "defaults", "bpm", "99",
       "; kept\n[Defaults]\nBPM = 99\nFont=Arial\n\n[MIDI]\nClock=0\n"},
      {"[A]\nx=1\n\n[B]\ny=2\n", "a", "z", "5", "[A]\nx=1\nz=5\n\n[B]\ny=2\n"},
      {"[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
      {"[A]\nx=1", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
      {"[A]\r\nx=1\r\nodd line\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\nodd line\r\n"},
      {"[A]\r\nx=1\r\n", "A", "X", "", "[A]\r\nx=\r\n"},
      {"", "MRU Files", "MRU1", "/s/a.trk", "[MRU Files]\nMRU1=/s/a.trk\n"},
  };
  for (const AssignCase& c : cases) {
    std::string text = c.before;
    ASSERT_TRUE(IniAssign(text, c.section, c.key, c.value)) << c.before;
    EXPECT_EQ(text, c.after) << c.before;
    // Whatever was assigned must read back as the same value.
    EXPECT_EQ(IniLookup(text, c.section, c.key), c.value);
  }
}

// Names and values that would break the one-line key=value shape, or make a header ambiguous, are
// refused, and a refusal leaves the text exactly as it was.
TEST(IniAssign, RefusesWhatCannotBeOneLine) {
  const std::string sections[] = {"", " A", "A]", "A\nB", "A\0"s};
  const std::string keys[] = {"", "k ", "k=", "[k", ";k", "k\r", "k\n"};
  const std::string values[] = {"a\nb", "a\rb", "a\0b"s};
  const std::string original = "[A]\nk=1\n";
  std::string text = original;
  for (const std::string& s : sections) EXPECT_FALSE(IniAssign(text, s, "k", "v")) << s;
  for (const std::string& k : keys) EXPECT_FALSE(IniAssign(text, "A", k, "v")) << k;
  for (const std::string& v : values) EXPECT_FALSE(IniAssign(text, "A", "k", v)) << v;
  EXPECT_EQ(text, original);
}

TEST(IniFile, DamagedFileReadsSafelyAndKeepsItsBytes) {
  TempDir tmp;
  std::string path = tmp / "junk.ini";
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::string junk = Junk(2000, seed);
    WriteFile(path, junk);
    (void)IniReadString(path, "A", "k", "", 255);
    (void)IniReadInt(path, "[", "=", 0);
    // Each write must succeed, whatever damage came before it.
    ASSERT_TRUE(IniWriteString(path, "Defaults", "BPM", "99"));
    std::string after = ReadFile(path);
    EXPECT_EQ(IniReadString(path, "Defaults", "BPM", "", 9), "99");
    // Nothing of the junk may be lost: the file still holds it in order, with only the new
    // line (and a section header when needed) added.
    size_t from = 0;
    // Each junk byte must turn up after the one before it, so the junk survives in order as a
    // subsequence of the new file.
    for (char c : junk) {
      from = after.find(c, from);
      ASSERT_NE(from, std::string::npos);
      ++from;
    }
    // The bound is the largest text a write can add: a blank line, a header and the key line, all
    // with CRLF endings.
    EXPECT_LE(after.size(), junk.size() + "\r\n\r\n[Defaults]\r\nBPM=99\r\n"s.size());
  }
  // Junk around a real key: rewriting it changes those two bytes only.
  std::string junk = Junk(500, 7) + "\n[Defaults]\nBPM=12\n" + Junk(500, 8);
  WriteFile(path, junk);
  ASSERT_EQ(IniLookup(junk, "Defaults", "BPM"), "12");
  ASSERT_TRUE(IniWriteString(path, "Defaults", "BPM", "34"));
  std::string expected = junk;
  // Adding 4 skips "BPM=", so only the two digits change.
  expected.replace(junk.find("BPM=12") + 4, 2, "34");
  EXPECT_EQ(ReadFile(path), expected);
}

TEST(IniFile, MissingFileGivesDefaultsAndWritesCreateItsFolderOnly) {
  TempDir tmp;
  // A write makes the file's own folder, but never a chain of folders above it.
  EXPECT_FALSE(IniWriteInt(tmp / "a/b/korvella.ini", "Windowpos", "notex", -20));
  EXPECT_FALSE(std::filesystem::exists(tmp / "a"));
  std::string path = tmp / "a/korvella.ini";
  EXPECT_EQ(IniReadString(path, "Paths", "Samples", "none", 127), "none");
  EXPECT_EQ(IniReadInt(path, "Windowpos", "notex", -1), -1);
  // Reads never create the file.
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(IniWriteInt(path, "Windowpos", "notex", -20));
  EXPECT_EQ(IniReadInt(path, "windowPOS", "NOTEX", -1), -20);
  // A new file is written with LF endings.
  EXPECT_EQ(ReadFile(path), "[Windowpos]\nnotex=-20\n");
  // Values longer than the reader's buffer are cut.
  ASSERT_TRUE(IniWriteString(path, "Defaults", "Font", std::string(100, 'f')));
  EXPECT_EQ(IniReadString(path, "Defaults", "Font", "", 63), std::string(63, 'f'));
  // No file at all: nothing is read or written.
  EXPECT_EQ(IniReadInt("", "A", "k", 5), 5);
  EXPECT_FALSE(IniWriteInt("", "A", "k", 5));
}

TEST(IniFile, UnreadableFileIsNotOverwritten) {
  TempDir tmp;
  std::string path = tmp / "dir.ini";
  // A folder stands where the file should be: reads fall back to the default, writes fail, and the
  // folder is left in place.
  std::filesystem::create_directory(path);  // a folder where the file should be
  EXPECT_EQ(IniReadInt(path, "A", "k", 7), 7);
  EXPECT_FALSE(IniWriteInt(path, "A", "k", 1));
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(IniFile, WritesReplaceTheFileWholeAndLeaveNoTemporaries) {
  TempDir tmp;
  std::string path = tmp / "korvella.ini";
  WriteFile(path, "[Defaults]\nBPM=99\n");
  // Temporaries of writes that were killed part way.
  for (const char* stale : {"korvella.ini.saving3", "korvella.ini.savingAb12Cd"})
    WriteFile(tmp / stale, "[Defaults]\nBPM=1");
  ASSERT_TRUE(IniWriteInt(path, "Defaults", "BPM", 120));
  EXPECT_EQ(ReadFile(path), "[Defaults]\nBPM=120\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.dir))
    names.push_back(entry.path().filename().string());
  // Only the settings file itself is left in the folder.
  EXPECT_EQ(names, std::vector<std::string>{"korvella.ini"});
  // A write that cannot finish leaves the file as it was and nothing beside it.
  ASSERT_EQ(chmod(tmp.dir.c_str(), 0500), 0);
  if (access(tmp.dir.c_str(), W_OK) != 0) {  // (root may write anyway)
    EXPECT_FALSE(IniWriteInt(path, "Defaults", "BPM", 130));
    EXPECT_EQ(ReadFile(path), "[Defaults]\nBPM=120\n");
  }
  // Makes the folder writable again.
  ASSERT_EQ(chmod(tmp.dir.c_str(), 0700), 0);
}

TEST(IniFile, HugeFileIsReadAsItsFirstMegabyteAndKeptWhole) {
  TempDir tmp;
  std::string path = tmp / "huge.ini";
  // A key early on, 3 MB of junk lines, and a key after them that no read reaches.
  std::string head = "[Defaults]\nBPM=99\n";
  std::string junk;
  while (junk.size() < 3u << 20) junk += "; " + std::string(97, 'x') + "\n";
  std::string huge = head + junk + "[MIDI]\nClock=1\n";
  WriteFile(path, huge);
  // IniLoad sets cut for a file over the limit and keeps no more than kIniReadLimit bytes.
  IniText ini = IniLoad(path);
  EXPECT_TRUE(ini.cut);
  EXPECT_LE(ini.text.size(), kIniReadLimit);
  EXPECT_EQ(ini.text.back(), '\n');  // cut at a line's end
  EXPECT_EQ(IniGetString(ini, "Defaults", "BPM", "", 9), "99");
  // The key past the limit is not found, so the fallback comes back.
  EXPECT_EQ(IniGetString(ini, "MIDI", "Clock", "none", 9), "none");
  // Writes go where reads see them; everything after the first megabyte stays.
  ASSERT_TRUE(IniWriteValues(path, {{"Defaults", "BPM", "120"}, {"MIDI", "Clock", "0"}}));
  EXPECT_EQ(IniReadString(path, "Defaults", "BPM", "", 9), "120");
  EXPECT_EQ(IniReadString(path, "MIDI", "Clock", "", 9), "0");
  const std::string tail = huge.substr(ini.text.size());
  std::string newHead = ini.text;
  newHead.replace(newHead.find("99"), 2, "120");
  // Expected layout: the edited head, the new section, then the untouched tail.
  EXPECT_EQ(ReadFile(path), newHead + "\n[MIDI]\nClock=0\n" + tail);
}

// ParseLeadingInt reads like atoi but saturates at INT_MIN and INT_MAX. ParseLeadingDecimal reads
// like atof, but nan, inf, overflow and hex give 0. FormatOneDecimal keeps one decimal place:
// 120.51 gives "120.5".
TEST(IniConversions, AreTheCLibrarysWithoutItsHazards) {
  const std::pair<const char*, int> ints[] = {{"12abc", 12},
                                              {"-1", -1},
                                              {"abc", 0},
                                              {"  7", 7},
                                              {"+3", 3},
                                              {"99999999999", INT_MAX},
                                              {"-99999999999", INT_MIN},
                                              {"", 0},
                                              {"--1", 0}};
  for (auto [text, value] : ints) EXPECT_EQ(ParseLeadingInt(text), value) << text;
  const std::pair<const char*, double> decimals[] = {
      {"59", 59.0},   {"120.5", 120.5}, {"abc", 0.0},   {"nan", 0.0},   {"inf", 0.0},  {"-3", -3.0},
      {" 7.5x", 7.5}, {"+2", 2.0},      {"1e2", 100.0}, {"1e999", 0.0}, {"0x10", 0.0}, {"", 0.0}};
  for (auto [text, value] : decimals) EXPECT_EQ(ParseLeadingDecimal(text), value) << text;
  EXPECT_EQ(FormatOneDecimal(120.51), "120.5");
  EXPECT_EQ(FormatOneDecimal(60.01), "60.0");
  EXPECT_EQ(FormatOneDecimal(480.01), "480.0");
}

// Writes three sample files into KORVELLA_SEEDS/fuzz_ini, creating the folder if needed: one with
// CRLF endings, one with a BOM, a quoted value and a broken header, and one of junk.
TEST(IniFile, LeavesFuzzSeeds) {
  std::filesystem::path dir = KORVELLA_SEEDS "/fuzz_ini/";
  std::filesystem::create_directories(dir);
  WriteFile((dir / "defaults.ini").string(),
            "[Defaults]\r\nBPM=120.0\r\nMasterVolume=255\r\nShowPrompts=0\r\n[MIDI]\r\nMTC=2\r\n");
  WriteFile(
      (dir / "paths.ini").string(),
      "\xEF\xBB\xBF; recent\n[MRU Files]\nMRU1=\"/songs/a.trk\"\n[Paths]\nRecent1=/s\n[A\n=\n");
  WriteFile((dir / "junk.ini").string(), Junk(300, 3));
}

}  // namespace
}  // namespace kv
