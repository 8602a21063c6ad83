// korvella-cli play --midi-log as the user runs it: one line per message, "MS BYTES", the time
// since song position 0 of the playback in ms with three decimals and the bytes in hex.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "midi/midi_fixture.h"
#include "song/song_file.h"

namespace kv::test {
namespace {

// "MS BYTES": an optional minus, digits, a point and three digits, then " hh" pairs in lower-case
// hex.
bool IsLogLine(const std::string& l) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto hex = [&](char c) { return digit(c) || (c >= 'a' && c <= 'f'); };
  size_t i = l.starts_with('-') ? 1 : 0;
  const size_t first = i;
  while (i < l.size() && digit(l[i])) ++i;
  if (i == first || i + 4 > l.size() || l[i] != '.') return false;
  for (size_t k = 1; k <= 3; ++k)
    if (!digit(l[i + k])) return false;
  i += 4;
  if (i == l.size()) return false;
  for (; i < l.size(); i += 3)
    if (i + 3 > l.size() || l[i] != ' ' || !hex(l[i + 1]) || !hex(l[i + 2])) return false;
  return true;
}

}  // namespace

TEST_F(MidiTest, PlayWritesTheMidiLog) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv_midi_cli_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  MidiTrack(0, 0, 33);
  Note(0, 0, 12, 8);
  studio.song.cell(0, 0) = 1;
  studio.song.path = (dir / "song.trk").string();
  ASSERT_TRUE(WriteSong(studio, 0));

  const std::string log = (dir / "midi.log").string();
  const std::string command = "KORVELLA_CONFIG=" + (dir / "k.ini").string() + " " + KORVELLA_CLI +
                              " play " + studio.song.path + " --device 0 --bars 1-1 --midi-log " +
                              log + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(log);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  std::filesystem::remove_all(dir);

  for (const std::string& l : lines) EXPECT_TRUE(IsLogLine(l)) << l;
  ASSERT_GE(lines.size(), 5u);
  EXPECT_TRUE(lines[0].ends_with(" c0 21")) << lines[0];  // Finger Bass when the output opens
  EXPECT_TRUE(lines[1].ends_with(" b0 07 64")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with(" b0 0a 40")) << lines[2];
  // Step 8 of 32 is a quarter of a 1000 ms bar in; its note-off 42 ms later.
  auto find = [&](const std::string& bytes) {
    for (const std::string& l : lines)
      if (l.ends_with(bytes)) return std::stod(l.substr(0, l.find(' ')));
    return -1.0;
  };
  EXPECT_GE(find(" 90 3c 40"), 250.0);
  EXPECT_GE(find(" 80 3c 40"), 292.0);
}

}  // namespace kv::test
