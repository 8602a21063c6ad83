// The pattern windows' edits without a window: which step a box switches on each grid, the
// caption's size cycle, and Insert and Cut of whole bars with their undo.
#include "edit/pattern_edits.h"

#include <gtest/gtest.h>

#include "edit/edit_fixture.h"
#include "edit/sequence_clip.h"
#include "sequences/sequence_store.h"

namespace kv::test {
namespace {

// Pattern puts the MIDI track in pattern play mode with n as its note length and the 3/4 flag
// taken from threeFour, so each case below reshapes the same track instead of building a new one.
struct PatternEditTest : EditFixture {
  void Pattern(int n, bool threeFour) {
    TrackRecord& r = song.track(kMidiTrack);
    r.noteLength = static_cast<uint16_t>(n);
    r.patternMode = 1;
    r.threeFourMode = threeFour ? 1 : 0;
  }
};

TEST_F(PatternEditTest, BoxesSwitchTheStepsOfTheTracksGrid) {
  struct Case {
    int n;
    bool threeFour;
    int box;
    int step;
  };
  // Each case is a note length, the 3/4 flag, a box number and the step that box is expected to
  // switch; for example, with length 8 on a 4/4 grid, box 3 switches step 12, and with length 2,
  // box 1 switches step 16.
  const Case cases[] = {{8, false, 3, 12}, {32, false, 1, 1}, {2, false, 1, 16},
                        {24, true, 5, 5},  {3, true, 1, 8},   {12, true, 11, 22}};
  for (const Case& c : cases) {
    Pattern(c.n, c.threeFour);
    // In every case here the box count equals the note length n, on either grid.
    EXPECT_EQ(PatternBoxes(song, kMidiTrack), c.n);
    EXPECT_EQ(PatternBoxStep(song, kMidiTrack, c.box), c.step) << c.n << " box " << c.box;
  }
  // "Notes" play mode has no boxes; a cutoff sequence has its resolution's.
  song.track(kMidiTrack).patternMode = 0;
  EXPECT_EQ(PatternBoxes(song, kMidiTrack), 0);
  song.track(kCutoffTrack).noteLength = 16;
  EXPECT_EQ(PatternBoxes(song, kCutoffTrack), 16);
}

TEST_F(PatternEditTest, CaptionCycleFollowsTheSequenceLength) {
  // With a first argument of 16, second arguments 1 and 4 give 4, 5 and 8 give 8, and 9 gives 16;
  // the last two lines give 8 from (4, 12) and 16 from (8, 1), so the first argument changes the
  // cycle.
  EXPECT_EQ(NextPatternRows(16, 1), 4);
  EXPECT_EQ(NextPatternRows(16, 4), 4);
  EXPECT_EQ(NextPatternRows(16, 5), 8);
  EXPECT_EQ(NextPatternRows(16, 8), 8);
  EXPECT_EQ(NextPatternRows(16, 9), 16);
  EXPECT_EQ(NextPatternRows(4, 12), 8);
  EXPECT_EQ(NextPatternRows(8, 1), 16);
}

TEST_F(PatternEditTest, InsertAndCutMoveWholeBarsAndUndo) {
  Pattern(8, false);
  // Every note bar is emptied, so only the three notes set below exist and each NoteAt check is
  // exact.
  for (int n = 0; n < kNoteBarsPerTrack; ++n) song.noteBar(kMidiTrack, n) = NoteBar{};
  SetNoteAt(song, kMidiTrack, 0, kPatternRow, 0, true);
  SetNoteAt(song, kMidiTrack, 1, kPatternRow, 4, true);
  SetNoteAt(song, kMidiTrack, 15, kPatternRow, 8, true);  // pushed past the end by Insert
  RecomputeSequenceLength(studio, kMidiTrack);
  // Baseline bytes; the two undos at the end must give back exactly these.
  const std::vector<uint8_t> before = SongBytes(song);
  ASSERT_TRUE(CopyPatternBars(studio, kMidiTrack, 0, 0));
  // Inserting at bar 1 shifts bars 1 onward down by one: the note at bar 1 moves to bar 2, and the
  // note at bar 15 falls off the end.
  ASSERT_TRUE(InsertPatternBars(studio, kMidiTrack, 1));
  EXPECT_TRUE(NoteAt(song, kMidiTrack, 0, kPatternRow, 0));
  EXPECT_FALSE(NoteAt(song, kMidiTrack, 1, kPatternRow, 4));
  EXPECT_TRUE(NoteAt(song, kMidiTrack, 2, kPatternRow, 4));
  EXPECT_FALSE(NoteAt(song, kMidiTrack, 15, kPatternRow, 8));
  EXPECT_EQ(UndoName(studio), "Track 1 Pattern Insert");
  // The cut takes bars 0 to 1, so the note moved to bar 2 arrives at bar 0 and one bar of sequence
  // is left.
  ASSERT_TRUE(CutPatternBars(studio, kMidiTrack, 0, 1));
  EXPECT_TRUE(NoteAt(song, kMidiTrack, 0, kPatternRow, 4));
  EXPECT_EQ(song.track(kMidiTrack).sequenceLength, 1);
  EXPECT_EQ(UndoName(studio), "Track 1 Pattern Cut");
  // Undos run newest first, taking back the cut and then the insert.
  Undo(studio);
  Undo(studio);
  EXPECT_EQ(SongBytes(song), before);
}

}  // namespace
}  // namespace kv::test
