#include "sequences/effect_level_lookup.h"

#include "sequence_fixture.h"

namespace kv {
namespace {

// Tracks: 0 shuffle and 1 volume for the whole song, 2 a section, 3 a flanger for the
// section, 4 the queried audio track with flangers 5 and 6 and a flanger cutoff 7, then
// another audio track 8 with its own flanger 9.
struct LookupTest : SequenceTest {
  void SetUp() override {
    SequenceTest::SetUp();
    MakeEffects(0, 121);
    MakeEffects(1, 7);
    song.track(2).type = kTypeSection;
    MakeEffects(3, 13);
    MakeAudio(4);
    MakeEffects(5, 13);
    MakeEffects(6, 13);
    MakeCutoff(7, 13, 8);
    MakeAudio(8);
    MakeEffects(9, 13);
    const int levels[] = {11, 22, 0, 33, 0, 55, 66, 0, 0, 99};
    for (int t : {0, 1, 3, 5, 6, 9}) Level(t, 0, levels[t]);
    song.track(5).delay = 20;
    song.track(5).volume = 90;
    song.track(5).crossDelay = 1;
    song.cell(0, 7) = 1;
    SetNoteAt(song, 7, 0, 12, 0, true);  // a hit at tick 0
  }
};

TEST_F(LookupTest, InstancesWalkOwnTracksThenTheSection) {
  const int expected[] = {55, 66, 33, 255};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(EffectLevelLookup(studio, 4, 0, 12, 13, i).level, expected[i]) << i;
  EffectStepValue v = EffectLevelLookup(studio, 4, 0, 12, 13, 0);
  EXPECT_EQ(v.parameter, 20 | (90 << 8));
  EXPECT_TRUE(v.crossDelay);
  EXPECT_TRUE(v.more);
  EXPECT_EQ(EffectLevelLookup(studio, 8, 0, 12, 13, 0).level, 99);
  EXPECT_EQ(EffectLevelLookup(studio, 8, 0, 12, 13, 1).level, 33);  // same section
  EXPECT_EQ(EffectLevelLookup(studio, 8, 0, 12, 13, 2).level, 255);
}

TEST_F(LookupTest, CutoffHitZeroesTheLevel) {
  EXPECT_EQ(EffectLevelLookup(studio, 4, 0, 0, 13, 0).level, 0);
  EXPECT_EQ(EffectLevelLookup(studio, 4, 0, 0, 13, 1).level, 0);
  EXPECT_EQ(EffectLevelLookup(studio, 4, 1, 0, 13, 0).level, 55);  // cell 0: no cut-offs
  song.track(7).active = 0;
  EXPECT_EQ(EffectLevelLookup(studio, 4, 0, 0, 13, 0).level, 55);
}

TEST_F(LookupTest, WholeSongRangeSplitsCodesBetweenTracksAndMaster) {
  EXPECT_EQ(EffectLevelLookup(studio, 4, 0, 0, 121).level, 11);
  EXPECT_EQ(EffectLevelLookup(studio, 4, 0, 0, 7).level, 255);
  EXPECT_FALSE(EffectLevelLookup(studio, 4, 0, 0, 7).more);
  EXPECT_EQ(EffectLevelLookup(studio, -1, 0, 0, 7).level, 22);
  EXPECT_EQ(EffectLevelLookup(studio, -1, 0, 0, 121).level, 255);
  EXPECT_EQ(EffectLevelLookup(studio, -1, 0, 0, 13).level, 255);  // section effects: not master
  song.track(1).audioOutput = 2;
  EXPECT_EQ(EffectLevelLookup(studio, -1, 0, 0, 7, 0, 0).level, 255);
  EXPECT_EQ(EffectLevelLookup(studio, -1, 0, 0, 7, 0, 2).level, 22);
}

TEST_F(LookupTest, EnvelopeValuesAnswerPerStep) {
  song.track(5).envelopeScale = 0;
  Level(5, 0, 127);
  Points(5, {{0, 8, 40}});
  EXPECT_EQ(EffectLevelLookup(studio, 4, 0, 23, 13).level, 255);
  EXPECT_EQ(EffectLevelLookup(studio, 4, 0, 24, 13).level, 40);
  EXPECT_EQ(EffectLevelLookup(studio, 4, 0, 96, 13).level, 255);  // outside the bar
}

}  // namespace
}  // namespace kv
