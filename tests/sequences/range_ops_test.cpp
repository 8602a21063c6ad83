/*
 * Each test selects steps, rows or bars on track 0 (MIDI notes) or track 1 (an effect envelope and
 * its bar levels), applies one range edit and reads back notes, envelope bytes or song cells. The
 * edits return 1 when they change something and 0 when the selection is empty or the view does not
 * apply, and each change logs one undo step through the fixture's hook.
 */
#include "sequences/range_ops.h"

#include <string>
#include <vector>

#include "sequence_fixture.h"

namespace kv {
namespace {

// SetUp runs the base SetUp first, so the 16-bar song exists before the undo hook is set and
// tracks 0 and 1 are shaped.
struct RangeTest : SequenceTest {
  struct Step {
    int track;
    int kind;
    std::string name;
  };
  std::vector<Step> undo;
  void SetUp() override {
    SequenceTest::SetUp();
    studio.hooks.recordSequenceUndo = [this](int t, int kind, const char* name) {
      undo.push_back({t, kind, name});
    };
    MakeMidi(0);
    song.track(0).patternMode = 0;
    MakeEffects(1, 7);
  }
  StepRange Notes(int first, int last, int r0 = 0, int r1 = 24) {
    return {kViewNotes, first, last, r0, r1};
  }
  StepRange Env(int first, int last) { return {kViewEnvelope, first, last}; }
  StepRange Bars(int first, int last) { return {kViewBarLevels, first, last}; }
  // Envelope steps are global, 32 per row: g = 40 is row 1, step 8.
  int8_t EnvAt(int g) { return song.envelopeRow(1, g / 32)[g % 32]; }
  void SetEnv(int g, int v) { song.envelopeRow(1, g / 32)[g % 32] = static_cast<int8_t>(v); }
};

TEST_F(RangeTest, EachEditRecordsItsUndoStepFirst) {
  SetEnv(0, 5);
  SetNoteAt(song, 0, 0, 12, 0, true);
  auto fill = [](int i, int) { return i; };
  ClearRange(studio, 0, Notes(0, 3));
  CutRange(studio, 1, Env(0, 3));
  TransposeRange(studio, 0, Notes(0, 3), true);
  FlipRange(studio, 1, Bars(0, 3), ValueBand{});
  MirrorRange(studio, 1, Env(0, 3));
  LineRange(studio, 1, Bars(0, 3));
  FillRange(studio, 1, Env(0, 3), fill);
  const std::vector<std::pair<int, std::string>> expected = {
      {109, "Note Clear"},        {116, "Envelope Cut"},    {118, "Note Transpose"},
      {120, "Effect level Flip"}, {121, "Envelope Mirror"}, {126, "Effect level Line"},
      {123, "Envelope Pattern"}};
  ASSERT_EQ(undo.size(), expected.size());
  for (size_t i = 0; i < undo.size(); ++i) {
    EXPECT_EQ(undo[i].kind, expected[i].first) << i;
    EXPECT_EQ(undo[i].name, expected[i].second) << i;
  }
  // Empty selections and views an edit does not apply to do nothing and record nothing.
  undo.clear();
  // Notes(5, 4) has its first step after its last, so it selects nothing.
  EXPECT_EQ(ClearRange(studio, 0, Notes(5, 4)), 0);
  EXPECT_EQ(ClearRange(studio, -1, Notes(0, 4)), 0);
  EXPECT_EQ(TransposeRange(studio, 1, Env(0, 4), true), 0);
  EXPECT_EQ(MirrorRange(studio, 0, Notes(0, 4)), 0);
  EXPECT_EQ(CutRange(studio, 1, Bars(0, 4)), 0);
  EXPECT_TRUE(undo.empty());
}

TEST_F(RangeTest, ClearActsOnSelectedRowsStepsAndBars) {
  for (int r = 3; r <= 5; ++r)
    for (int s = 0; s < 6; ++s) SetNoteAt(song, 0, 0, r, s, true);
  // Rows 4..5, steps 2..4: row 3 and steps 0, 1 and 5 keep their notes.
  ASSERT_EQ(ClearRange(studio, 0, Notes(2, 4, 4, 5)), 1);
  for (int r = 3; r <= 5; ++r)
    for (int s = 0; s < 6; ++s)
      EXPECT_EQ(NoteAt(song, 0, 0, r, s), r == 3 || s < 2 || s > 4) << r << " " << s;

  SetEnv(40, 7);
  SetEnv(41, 8);
  ClearRange(studio, 1, Env(41, 60));
  EXPECT_EQ(EnvAt(40), 7);
  EXPECT_EQ(EnvAt(41), -1);

  Level(1, 14, 3);
  Level(1, 15, 4);
  ClearRange(studio, 1, Bars(15, 40));  // bars beyond the song are left alone
  // Level 3 is stored as 129 + 3 = 132; the song is not grown to reach bar 40.
  EXPECT_EQ(song.cell(14, 1), 132);
  EXPECT_EQ(song.cell(15, 1), 0);
  EXPECT_EQ(song.barCount(), 16);
  EXPECT_TRUE(song.modified);
}

TEST_F(RangeTest, CutClosesTheGapAcrossNoteBars) {
  for (int g : {0, 5, 40, 511}) SetNoteAt(song, 0, g / 32, 7, g % 32, true);
  SetNoteAt(song, 0, 0, 8, 5, true);
  // Later steps of row 7 shift left by 3 across all 16 bars: 5 → 2, 40 → 37, 511 → 508.
  ASSERT_EQ(CutRange(studio, 0, Notes(1, 3, 7, 7)), 1);
  for (int g = 0; g < 512; ++g)
    EXPECT_EQ(NoteAt(song, 0, g / 32, 7, g % 32), g == 0 || g == 2 || g == 37 || g == 508) << g;
  EXPECT_TRUE(NoteAt(song, 0, 0, 8, 5));  // unselected row stays

  for (int g : {0, 5, 40, 511}) SetEnv(g, g % 100);
  song.track(1).sequenceLength = 16;
  ASSERT_EQ(CutRange(studio, 1, Env(1, 3)), 1);
  EXPECT_EQ(EnvAt(2), 5);
  EXPECT_EQ(EnvAt(37), 40);
  EXPECT_EQ(EnvAt(508), 11);
  EXPECT_EQ(EnvAt(511), -1);
  EXPECT_EQ(song.track(1).sequenceLength, 16);
  ClearRange(studio, 1, Env(100, 511));
  // Step 37 in row 1 is now the last filled step, so the length drops to 2.
  EXPECT_EQ(song.track(1).sequenceLength, 2);
}

TEST_F(RangeTest, TransposeRefusesToPushNotesOffTheSelection) {
  SetNoteAt(song, 0, 0, 24, 3, true);
  SetNoteAt(song, 0, 0, 10, 1, true);
  // The row-24 note at step 3 cannot move up, so nothing moves.
  EXPECT_EQ(TransposeRange(studio, 0, Notes(0, 5), true), 0);
  EXPECT_TRUE(NoteAt(song, 0, 0, 10, 1));
  ASSERT_EQ(TransposeRange(studio, 0, Notes(0, 2), true), 1);  // step 3 is not selected
  EXPECT_TRUE(NoteAt(song, 0, 0, 11, 1));
  EXPECT_FALSE(NoteAt(song, 0, 0, 10, 1));
  EXPECT_TRUE(NoteAt(song, 0, 0, 24, 3));
  ASSERT_EQ(TransposeRange(studio, 0, Notes(0, 5, 10, 20), false), 1);
  EXPECT_TRUE(NoteAt(song, 0, 0, 10, 1));
  EXPECT_FALSE(NoteAt(song, 0, 0, 11, 1));
  EXPECT_EQ(TransposeRange(studio, 0, Notes(0, 5, 10, 20), false), 0);
}

TEST_F(RangeTest, FlipReflectsInsideTheBand) {
  SetEnv(0, 10);
  SetEnv(1, -1);
  SetEnv(2, -2);
  SetEnv(3, 100);
  FlipRange(studio, 1, Env(0, 3), ValueBand{});
  // The default band maps v to 127 - v: 10 → 117, 100 → 27; -1 and -2 stay.
  EXPECT_EQ(EnvAt(0), 117);
  EXPECT_EQ(EnvAt(1), -1);
  EXPECT_EQ(EnvAt(2), -2);
  EXPECT_EQ(EnvAt(3), 27);
  // A band of 20..40 on the left rising to 60..80 on the right (steps 0..3 of 4).
  SetEnv(0, 30);
  SetEnv(1, 30);
  SetEnv(2, 30);
  SetEnv(3, 75);
  // Step i spans 20 + 10·i to 40 + 10·i, and a value inside is reflected as low + high - value.
  FlipRange(studio, 1, Env(0, 3), ValueBand{20, 40, 60, 80});
  EXPECT_EQ(EnvAt(0), 30);  // 20 + 40 - 30
  EXPECT_EQ(EnvAt(1), 50);  // band 30..50
  EXPECT_EQ(EnvAt(2), 30);  // band 40..60: outside, unchanged
  EXPECT_EQ(EnvAt(3), 75);  // band 50..70: outside

  Level(1, 0, 10);
  Off(1, 1);
  FlipRange(studio, 1, Bars(0, 2), ValueBand{});
  EXPECT_EQ(song.cell(0, 1), 129 + 117);
  EXPECT_EQ(song.cell(1, 1), 127);
  EXPECT_EQ(song.cell(2, 1), 0);
}

TEST_F(RangeTest, MirrorReversesStepsAndBarCells) {
  SetEnv(30, 1);
  SetEnv(31, 2);
  SetEnv(32, 3);
  // The empty step 33 moves to 30 and the values 1, 2, 3 come back reversed, across the row
  // boundary.
  MirrorRange(studio, 1, Env(30, 33));
  EXPECT_EQ(EnvAt(30), -1);
  EXPECT_EQ(EnvAt(31), 3);
  EXPECT_EQ(EnvAt(32), 2);
  EXPECT_EQ(EnvAt(33), 1);

  Level(1, 0, 5);
  Off(1, 1);
  MirrorRange(studio, 1, Bars(0, 2));
  EXPECT_EQ(song.cell(0, 1), 0);
  EXPECT_EQ(song.cell(1, 1), 127);
  EXPECT_EQ(song.cell(2, 1), 134);
}

TEST_F(RangeTest, LineAndFillWriteThroughTheLevelWriter) {
  SetEnv(0, -2);
  SetEnv(3, 10);
  // The -2 at step 0 counts as 0: steps 1 and 2 get 10·1/3 and 10·2/3, truncated to 3 and 6.
  LineRange(studio, 1, Env(0, 3));
  const int line[] = {0, 3, 6, 10};
  for (int g = 0; g < 4; ++g) EXPECT_EQ(EnvAt(g), line[g]) << g;
  SetEnv(8, 50);
  LineRange(studio, 1, Env(8, 8));
  EXPECT_EQ(EnvAt(8), 50);

  Level(1, 15, 60);  // the song's last bar: its level counts
  LineRange(studio, 1, Bars(15, 21));
  EXPECT_EQ(song.cell(15, 1), 129 + 60);
  // Bars past the song read as level 0, so bar 18 gets 60·(21 - 18)/6 = 30.
  EXPECT_EQ(song.cell(18, 1), 129 + 30);
  EXPECT_EQ(song.cell(21, 1), 129);
  EXPECT_EQ(song.barCount(), 22);

  // With n = 4 the lambda gives -10, 40, 90 and 140, clamped to levels 0..127.
  FillRange(studio, 1, Bars(0, 3), [](int i, int n) { return 200 * i / n - 10; });
  const int cells[] = {129, 129 + 40, 129 + 90, 129 + 127};
  for (int b = 0; b < 4; ++b) EXPECT_EQ(song.cell(b, 1), cells[b]) << b;
  FillRange(studio, 1, Env(64, 65), [](int i, int) { return 7 * i; });
  EXPECT_EQ(EnvAt(64), 0);
  EXPECT_EQ(EnvAt(65), 7);
  EXPECT_EQ(song.track(1).sequenceLength, 3);
}

}  // namespace
}  // namespace kv
