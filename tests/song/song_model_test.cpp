/*
 * Checks the song that NewSong produces and how SetBarCount resizes the bar grid. Each test starts
 * from a studio reset to a new song of two empty bars.
 */
#include "song/song_model.h"

#include <gtest/gtest.h>

#include "platform/scripted_user.h"

namespace kv {
namespace {

struct SongModelTest : ::testing::Test {
  ScriptedUser user;
  Studio studio{user};
  Song& song = studio.song;
  void SetUp() override { NewSong(studio, 1); }
};

TEST_F(SongModelTest, NewSongHasTwoEmptyBarsAndDefaults) {
  EXPECT_EQ(song.barCount(), 2);
  EXPECT_EQ(song.header.version, 210);
  EXPECT_EQ(song.header.trackCount, 128);
  EXPECT_EQ(song.settings.tempo, 1200);
  EXPECT_EQ(song.path, "Untitled Song");
  for (int t = 0; t < kMaxTracks; ++t) EXPECT_FALSE(IsTrackUsed(song, t));
  // The unary plus promotes the value to int, so a failure prints a number.
  EXPECT_EQ(+song.track(5).noteLength, 33);
  EXPECT_EQ(song.track(5).effect, 255);
  EXPECT_EQ(song.envelopeRow(5, 3)[7], -1);
}

TEST_F(SongModelTest, ShrinkingZeroFillsSoGrowingShowsEmptyBars) {
  ASSERT_EQ(SetBarCount(studio, 500, 0), 1);
  for (int b = 0; b < 500; ++b) song.cell(b, 3) = 1;
  ASSERT_EQ(SetBarCount(studio, 1, 0), 1);
  ASSERT_EQ(SetBarCount(studio, 500, 0), 1);
  EXPECT_EQ(song.cell(0, 3), 1);
  for (int b = 1; b < 500; ++b) ASSERT_EQ(song.cell(b, 3), 0) << b;
  // 10000 bars is the most accepted; 10001 is refused and the count stays unchanged.
  EXPECT_EQ(SetBarCount(studio, 10001, 0), 0);
  EXPECT_EQ(song.barCount(), 500);
  EXPECT_EQ(SetBarCount(studio, 10000, 0), 1);
}

}  // namespace
}  // namespace kv
