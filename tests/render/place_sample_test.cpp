// Placing and removing spanning samples in the bar grid.
#include "audio/place_sample.h"

#include "render/render_fixture.h"

namespace kv::test {
namespace {

std::vector<uint16_t> Column(const Song& song, int track) {
  std::vector<uint16_t> cells;
  for (int b = 0; b < song.barCount(); ++b) cells.push_back(song.cell(b, track));
  return cells;
}

TEST_F(RenderTest, PlacingWritesContinuationsUntilTheLengthOrTheNextStart) {
  studio.song.track(2).noteLength = 32 + 3;  // a three-bar sample
  studio.song.modified = false;
  ASSERT_EQ(PlaceSample(studio, 1, 2), 1);
  EXPECT_EQ(Column(studio.song, 2), (std::vector<uint16_t>{0, 1, 2, 3, 0, 0, 0, 0}));
  EXPECT_TRUE(studio.song.modified);
  ASSERT_EQ(PlaceSample(studio, 5, 2), 1);
  ASSERT_EQ(PlaceSample(studio, 3, 2), 1);  // stops before the start at bar 5
  EXPECT_EQ(Column(studio.song, 2), (std::vector<uint16_t>{0, 1, 2, 1, 2, 1, 2, 3}));

  // Removing a start renumbers what follows from the cell before it.
  ASSERT_EQ(RemoveSample(studio, 3, 2), 1);
  EXPECT_EQ(Column(studio.song, 2), (std::vector<uint16_t>{0, 1, 2, 3, 0, 1, 2, 3}));
  ASSERT_EQ(RemoveSample(studio, 1, 2), 1);
  EXPECT_EQ(Column(studio.song, 2), (std::vector<uint16_t>{0, 0, 0, 0, 0, 1, 2, 3}));
  EXPECT_EQ(RemoveSample(studio, 6, 2), 0);  // not a start
}

TEST_F(RenderTest, PlacingPastTheEndGrowsTheSongOrReportsNoMemory) {
  studio.song.track(2).noteLength = 32 + 4;
  ASSERT_EQ(PlaceSample(studio, 6, 2), 1);
  EXPECT_EQ(studio.song.barCount(), 10);
  EXPECT_EQ(studio.song.cell(9, 2), 4);

  // The grid cannot grow beyond its 10000 bars: nothing changes.
  ASSERT_EQ(SetBarCount(studio, kMaxBars, 0), 1);
  studio.song.track(3).noteLength = 32 + 4;
  studio.song.modified = false;
  EXPECT_EQ(PlaceSample(studio, kMaxBars - 2, 3), 0);
  EXPECT_EQ(user.Last().text, "Cannot place sample here\nnot enough memory!");
  EXPECT_EQ(user.Last().title, "Out of Memory");
  EXPECT_EQ(studio.song.cell(kMaxBars - 2, 3), 0);
  EXPECT_FALSE(studio.song.modified);
}

}  // namespace
}  // namespace kv::test
