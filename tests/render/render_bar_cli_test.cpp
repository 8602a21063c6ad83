// korvella-cli render-bar: a saved song's bar written to a WAV file, the same frames an
// in-process render gives.
#include <cstdlib>

#include "audio/effect_codes.h"
#include "render/render_fixture.h"
#include "song/song_file.h"

namespace kv::test {
namespace {

// Builds a shell line that runs the CLI's render-bar with the given arguments. The config variable
// points at a path that does not exist, and the binary path is single-quoted. All output is
// discarded, so only the exit status reaches std::system.
std::string RenderBarCommand(const std::string& args) {
  return "KORVELLA_CONFIG=/nonexistent/korvella.ini '" + std::string(KORVELLA_CLI) +
         "' render-bar " + args + " > /dev/null 2>&1";
}

TEST_F(RenderTest, RenderBarCommandWritesTheMixedBar) {
  TrackRecord& r =
      Audio(0,
            Sample(
                "tone.wav", 4000, 22050, true, [](int i) { return (i * 37) % 9000 - 4500; },
                [](int i) { return (i * 11) % 7000 - 3500; }),
            8);
  r.pan = 20;
  Hits(0, {0, 12, 28}, 1);
  Effect(1, effect::kCompressor, 80);
  Audio(4, Impulse(), 16);
  Hits(4, {2, 6}, 1);
  ASSERT_TRUE(WriteSong(studio, 0));

  Mix mix;
  // The reference is tracks 0 and 4 rendered offline into one buffer for bar index 1, which the
  // command below asks for as bar 2.
  for (int t : {0, 4}) ASSERT_EQ(RenderInto(mix, t, 1), 1);
  const std::string out = dir / "bar.wav";
  ASSERT_EQ(std::system(RenderBarCommand("'" + studio.song.path + "' 2 '" + out + "'").c_str()), 0);
  const std::string wav = ReadBytes(out);
  // The file is a 44-byte header followed by kSpb stereo frames of two 16-bit values, so 4 bytes a
  // frame.
  ASSERT_EQ(wav.size(), 44u + 4u * kSpb);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(22, 2), Le16(2));      // stereo
  EXPECT_EQ(wav.substr(24, 4), Le32(11025));  // at the song's frequency
  std::string expected;
  // Each mixed int32 value keeps only its low 16 bits, written little-endian, so the expected data
  // is the mix as 16-bit PCM.
  for (int32_t v : mix) expected += Le16(static_cast<uint16_t>(v));
  EXPECT_TRUE(wav.substr(44) == expected);

  // One track only; a bar beyond the song fails.
  Mix one;
  // "--track 5" must give what track index 4 renders alone in-process.
  ASSERT_EQ(RenderInto(one, 4, 1), 1);
  ASSERT_EQ(
      std::system(RenderBarCommand("'" + studio.song.path + "' 2 '" + out + "' --track 5").c_str()),
      0);
  std::string single;
  for (int32_t v : one) single += Le16(static_cast<uint16_t>(v));
  EXPECT_TRUE(ReadBytes(out).substr(44) == single);
  // The song has 8 bars, so bar 99 must make the command exit non-zero.
  EXPECT_NE(std::system(RenderBarCommand("'" + studio.song.path + "' 99 '" + out + "'").c_str()),
            0);
}

}  // namespace
}  // namespace kv::test
