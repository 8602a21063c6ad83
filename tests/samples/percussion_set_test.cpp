/*
 * Checks the percussion set text format, where each line names the sample for one row.
 * ParsePercussionSet keeps at most 25 rows and cuts each line at its first control character, so
 * CR, tab and NUL all end a name. It also keeps at most 127 bytes of a line, while leaving UTF-8
 * bytes intact. The file writer puts one line per row and its output parses back to the same rows.
 */
#include "audio/percussion_set.h"

#include <gtest/gtest.h>

#include "samples/wav_writer.h"

namespace kv {
namespace {

using namespace kv::test;

// Builds the expected rows from (row, text) pairs; any row not named keeps its default value.
PercussionSetRows Rows(std::initializer_list<std::pair<int, std::string>> filled) {
  PercussionSetRows rows;
  for (auto& [row, text] : filled) rows[row] = text;
  return rows;
}

TEST(PercussionSet, ReadsTwentyFiveLinesCutAtControlCharacters) {
  const std::string longName = "/x/" + std::string(200, 'a') + ".wav";
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "r" + std::to_string(i) + "\n";
  // The NUL case needs the explicit length 16 so the string keeps its embedded NUL. The long line
  // of 208 characters must come back as its first 127.
  struct {
    const char* name;
    std::string text;
    PercussionSetRows rows;
  } cases[] = {
      {"first_only", "/k/kick.wav\n", Rows({{0, "/k/kick.wav"}})},
      {"gaps_and_crlf", "a.wav\r\n\r\nc.wav\r\n", Rows({{0, "a.wav"}, {2, "c.wav"}})},
      {"no_final_newline", "a.wav\nb.wav", Rows({{0, "a.wav"}, {1, "b.wav"}})},
      {"tab_and_nul_cut", std::string("a\tb.wav\nc\0d.wav\n", 16), Rows({{0, "a"}, {1, "c"}})},
      {"long_line_kept_short", longName + "\nnext.wav\n",
       Rows({{0, longName.substr(0, 127)}, {1, "next.wav"}})},
      {"utf8_kept", "/m\xC3\xBCsik/k.wav\n", Rows({{0, "/m\xC3\xBCsik/k.wav"}})},
      {"empty", "", Rows({})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParsePercussionSet(c.text), c.rows);
    // Each case's text is also saved as a seed under "fuzz_set".
    WriteSeed("fuzz_set", c.name, c.text);
  }
  // Of 30 lines, rows 0 to 24 take the first 25, and the rest are dropped.
  PercussionSetRows rows = ParsePercussionSet(thirty);
  EXPECT_EQ(rows[0], "r0");
  EXPECT_EQ(rows[24], "r24");
}

TEST(PercussionSet, WritesLinesThatReadBack) {
  TempFolder dir;
  PercussionSetRows rows = Rows({{0, "/s/kick.wav"}, {24, "hat.wav"}});
  ASSERT_TRUE(WritePercussionSetFile(dir / "a.set", rows));
  std::string text = ReadBytes(dir / "a.set");
  // Every row, empty or not, becomes a line ending in '\n', so 23 empty lines lie between rows 0
  // and 24.
  EXPECT_EQ(text, "/s/kick.wav\n" + std::string(23, '\n') + "hat.wav\n");
  PercussionSetRows back;
  ASSERT_TRUE(ReadPercussionSetFile(dir / "a.set", back));
  EXPECT_EQ(back, rows);
  // A missing file makes the read return false.
  EXPECT_FALSE(ReadPercussionSetFile(dir / "none.set", back));
}

}  // namespace
}  // namespace kv
