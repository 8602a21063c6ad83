// Sample preview on the capture output, and the level-detect and play commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "fake_track_render.h"
#include "mixer_fixture.h"
#include "song/song_file.h"

namespace kv::test {
namespace {

using PreviewTest = MixerTest;

TEST_F(PreviewTest, PlaysTheFileOnceAtHalfLevelInItsOwnFormat) {
  ChooseOutputDevice(studio, mm::kWaveOutCapture);
  WriteWav(Path("p.wav"), 2, 8000, 20000, -1001);  // longer than two pieces of a bar
  ASSERT_EQ(StartSamplePreview(studio, Path("p.wav")), 1);
  EXPECT_TRUE(RenderStateOf(studio).previewing);
  for (int i = 0; i < 200 && IsPreviewing(studio); ++i) {
    clock.AdvanceMillis(50);
    SamplePreviewTick(studio);
  }
  ASSERT_FALSE(IsPreviewing(studio));
  EXPECT_FALSE(RenderStateOf(studio).previewing);
  EXPECT_EQ(studio.blocks.allocated, studio.blocks.released);
  const std::string wav = ReadAll(Path("capture.wav"));
  ASSERT_EQ(wav.size(), 44u + 20000 * 4);
  int16_t first, last;
  std::memcpy(&first, wav.data() + 44, 2);
  std::memcpy(&last, wav.data() + wav.size() - 2, 2);
  EXPECT_EQ(first, -500);  // halved toward zero
  EXPECT_EQ(last, -500);
}

TEST_F(PreviewTest, LevelDetectAndPlayCommands) {
  AddTrack(0, {1, 1}, 127);
  AddTrack(1, {1, 0}, 127);
  ASSERT_TRUE(WriteSong(studio, 0));
  int status = 0;
  const std::string config = Path("none.ini");
  const std::string song = "'" + Path("song.trk") + "'";
  EXPECT_EQ(RunCli(config, "level-detect " + song + " --bars 2-2", &status), "Master level: 255\n");
  EXPECT_EQ(status, 0);
  // One bar of half a second on the null output, played to its end.
  const std::string played = RunCli(config, "play " + song + " --device 0 --bars 2-2", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(played.find("Finished"), std::string::npos) << played;
  RunCli(config, "play " + song + " --bars 3-4", &status);
  EXPECT_NE(status, 0);
  RunCli(config, "export " + song, &status);
  EXPECT_NE(status, 0);
}

TEST_F(PreviewTest, EveryFailingCommandSaysWhy) {
  std::ofstream(Path("empty.trk"));  // an empty file: the studio opens it as a new song
  NewSong(studio, 1);
  studio.song.path = Path("silent.trk");
  ASSERT_TRUE(WriteSong(studio, 0));  // a song in which every bar is empty
  const std::string config = Path("none.ini");
  for (const std::string& song : {Path("empty.trk"), Path("silent.trk")}) {
    for (const std::string& command :
         {"render-bar " + song + " 1 " + Path("bar.wav"), "export " + song + " " + Path("x.wav"),
          "level-detect " + song, "play " + song + " --device 0", "info " + song,
          "eval " + song + " 1 1", "convert " + song + " " + Path("c.trk")}) {
      int status = 0;
      const std::string out = RunCli(config, command, &status);
      if (status == 0) continue;  // an empty song is a valid song for this command
      SCOPED_TRACE(command);
      // "TITLE: TEXT" on a line of its own.
      const size_t colon = out.find(": ");
      ASSERT_NE(colon, std::string::npos) << out;
      EXPECT_GT(colon, 0u);
      EXPECT_GT(out.find('\n', colon), colon + 2) << out;
    }
  }
  int status = 0;
  EXPECT_NE(RunCli(config, "render-bar " + Path("empty.trk") + " 1 " + Path("bar.wav"), &status)
                .find("is empty"),
            std::string::npos);
  EXPECT_NE(status, 0);
}

}  // namespace
}  // namespace kv::test
