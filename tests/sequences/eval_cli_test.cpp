// korvella-cli eval on a saved song: what playback asks of a track in a bar.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sequence_fixture.h"
#include "song/song_file.h"

namespace kv {
namespace {

// SetUp saves a song to a pid-named .trk file in the temp folder, which TearDown removes. Eval
// passes the track and bar numbers counting from one. A cell value v names note bar v - 1, so
// cell(2, 0) = 2 shows as noteBar 1 at bar 3.
struct EvalCliTest : SequenceTest {
  std::string path;
  void SetUp() override {
    SequenceTest::SetUp();
    path =
        (std::filesystem::temp_directory_path() / ("kv_eval_" + std::to_string(getpid()) + ".trk"))
            .string();
    MakeMidi(0);
    song.track(0).patternMode = 0;
    song.track(0).noteLength = 16;
    SetNoteAt(song, 0, 1, 14, 2, true);
    SetNoteAt(song, 0, 1, 3, 0, true);
    song.cell(2, 0) = 2;
    MakeEffects(1, 74);
    Level(1, 1, 127);
    Points(1, {{0, 2, 60}});
    MakeCutoff(2, 7, 8);
    SetNoteAt(song, 2, 0, 12, 4, true);
    song.cell(0, 2) = 1;
    RecomputeSequenceLength(studio, 0);
    song.path = path;
    ASSERT_TRUE(WriteSong(studio, 0));
  }
  void TearDown() override { std::filesystem::remove(path); }

  std::string Eval(const std::string& args, int* exitCode = nullptr) {
    std::string command = std::string(KORVELLA_CLI) + " eval " + args + " 2>&1";
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
    int status = pclose(pipe);
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }
};

TEST_F(EvalCliTest, PrintsNotesLevelsEnvelopeValuesAndHits) {
  EXPECT_EQ(Eval(path + " 1 3"),
            "{\"track\":1,\"bar\":3,\"kind\":\"source\",\"noteBar\":1,\"notes\":["
            "{\"row\":3,\"step\":0},{\"row\":14,\"step\":2}]}\n");
  EXPECT_EQ(Eval(path + " 1 1"),
            "{\"track\":1,\"bar\":1,\"kind\":\"source\",\"noteBar\":null,\"notes\":[]}\n");
  EXPECT_EQ(
      Eval(path + " 2 1"),
      "{\"track\":2,\"bar\":1,\"kind\":\"effects\",\"level\":null,\"values\":[" +
          [] {
            std::string v = "null";
            for (int i = 1; i < 96; ++i) v += ",null";
            return v;
          }() +
          "]}\n");
  // Envelope step 2 on the coarse grid is 96th 6, so the first six values are null and 60 holds
  // from there to the bar's end.
  std::string values = "null,null,null,null,null,null";
  for (int i = 6; i < 96; ++i) values += ",60";
  EXPECT_EQ(
      Eval(path + " 2 2"),
      "{\"track\":2,\"bar\":2,\"kind\":\"effects\",\"level\":127,\"values\":[" + values + "]}\n");
  EXPECT_EQ(Eval(path + " 3 1"), "{\"track\":3,\"bar\":1,\"kind\":\"cutoff\",\"hits\":[12]}\n");
  EXPECT_EQ(Eval(path + " 4 1"), "{\"track\":4,\"bar\":1,\"kind\":\"none\"}\n");
}

TEST_F(EvalCliTest, RefusesBadArguments) {
  int code = 0;
  // Rejected in turn: track 0, bar 99, track 129, a non-numeric track, a missing file, and no
  // track or bar at all.
  for (const std::string& args : {path + " 0 1", path + " 1 99", path + " 129 1", path + " x 1",
                                  std::string("/nonexistent.trk 1 1"), path}) {
    Eval(args, &code);
    EXPECT_EQ(code, 1) << args;
  }
}

}  // namespace
}  // namespace kv
