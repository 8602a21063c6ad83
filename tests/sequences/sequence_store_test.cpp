/*
 * Checks the store's per-track queries: step grid size and ticks per step, whether a track holds
 * any sequence data, how the sequence length is recomputed, and how bar levels are written.
 */
#include "sequence_fixture.h"

namespace kv {
namespace {

using StoreTest = SequenceTest;

TEST_F(StoreTest, StepsPerBarFollowsThreeFourAndNinetySixths) {
  MakeMidi(0);
  EXPECT_EQ(StepsPerBar(song, 0), 32);
  song.track(0).threeFourMode = 1;
  EXPECT_EQ(StepsPerBar(song, 0), 24);
  MakeEffects(1, 7);
  song.track(1).use96ths = 1;
  EXPECT_EQ(StepsPerBar(song, 1), 24);
  EXPECT_EQ(TicksPerStep(song, 1), 1);
  // Track 0 is in 3/4 by now: 24 steps of 4 ticks make a 96-tick bar.
  EXPECT_EQ(TicksPerStep(song, 0), 4);
}

TEST_F(StoreTest, HasSequenceIgnoresADefaultPointAloneAndBytesPastTheBar) {
  MakeEffects(1, 7);
  EXPECT_FALSE(HasSequence(song, 1));
  // A lone -2 does not count as data, but the 0 written at step 23 below does.
  Points(1, {{0, 3, -2}});
  EXPECT_FALSE(HasSequence(song, 1));
  song.track(1).threeFourMode = 1;
  song.envelopeRow(1, 0)[30] = 50;  // beyond the 24 steps of a 3/4 bar: no data
  EXPECT_FALSE(HasSequence(song, 1));
  song.envelopeRow(1, 0)[23] = 0;
  EXPECT_TRUE(HasSequence(song, 1));

  MakeMidi(2);
  EXPECT_FALSE(HasSequence(song, 2));
  SetNoteAt(song, 2, 0, 24, 31, true);
  EXPECT_TRUE(HasSequence(song, 2));
  EXPECT_TRUE(NoteAt(song, 2, 0, 24, 31));
  EXPECT_FALSE(NoteAt(song, 2, 0, 25, 31));  // out of range reads as empty
}

TEST_F(StoreTest, RecomputeSequenceLength) {
  int repaints = 0;
  studio.hooks.repaintTrack = [&](int) { ++repaints; };
  MakeMidi(0);
  song.track(0).noteLength = 1;
  song.track(0).multiplier = 4;
  SetNoteAt(song, 0, 3, 12, 0, true);
  RecomputeSequenceLength(studio, 0);
  EXPECT_EQ(song.track(0).sequenceLength, 7);
  EXPECT_EQ(repaints, 1);
  RecomputeSequenceLength(studio, 0);
  EXPECT_EQ(repaints, 1);  // unchanged: no redraw

  song.track(0).multiplier = 8;
  SetNoteAt(song, 0, 15, 0, 0, true);
  RecomputeSequenceLength(studio, 0);
  EXPECT_EQ(song.track(0).sequenceLength, 16);

  MakeEffects(1, 7);
  Points(1, {{5, 0, -2}});
  // The -2 counts toward the length though not toward HasSequence; once row 5 is -1 the length
  // falls back to 1.
  EXPECT_EQ(song.track(1).sequenceLength, 6);
  song.envelopeRow(1, 5)[0] = -1;
  RecomputeSequenceLength(studio, 1);
  EXPECT_EQ(song.track(1).sequenceLength, 1);

  song.track(2).type = kTypeSection;
  song.track(2).sequenceLength = 9;
  // A section track's length is not recomputed.
  RecomputeSequenceLength(studio, 2);
  EXPECT_EQ(song.track(2).sequenceLength, 9);
}

TEST_F(StoreTest, LevelWriterGrowsTheSongAndMapsSpecialLevels) {
  MakeEffects(1, 7);
  ASSERT_EQ(WriteEffectLevel(studio, 1, 20, 50), 1);
  EXPECT_EQ(song.barCount(), 22);
  // 129 + 50 = 179; -1 below is stored as off (127) and -5 as an empty cell (0).
  EXPECT_EQ(song.cell(20, 1), 179);
  EXPECT_EQ(WriteEffectLevel(studio, 1, 3, -1), 1);
  EXPECT_EQ(song.cell(3, 1), 127);
  EXPECT_EQ(WriteEffectLevel(studio, 1, 3, -5), 1);
  EXPECT_EQ(song.cell(3, 1), 0);
  // Growing past the grid's 10000 bars fails: the level is not written.
  EXPECT_EQ(WriteEffectLevel(studio, 1, 9999, 10), 0);
  EXPECT_EQ(song.barCount(), 22);
}

}  // namespace
}  // namespace kv
