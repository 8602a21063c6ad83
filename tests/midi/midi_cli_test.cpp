// korvella-cli play --midi-log as the user runs it: one line per message, "MS BYTES", the time
// since song position 0 of the playback in ms with three decimals and the bytes in hex.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "midi/midi_fixture.h"
#include "song/song_file.h"

namespace kv::test {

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

  const std::regex format(R"(-?\d+\.\d{3}( [0-9a-f]{2})+)");
  for (const std::string& l : lines) EXPECT_TRUE(std::regex_match(l, format)) << l;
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
