/*
 * Tests the play-mode rows a track offers and ConvertForPlayMode, which rewrites note bars,
 * cut-off hits and old-kind note-length envelopes when a track's grid or mode changes.
 * SetEnvelopeResolution is tested for moving envelope points between coarse steps and 96ths,
 * asking first whenever points would be lost. All tests use the SequenceTest fixture's song and
 * studio; hooks and ScriptedUser answers record the side effects.
 */
#include "sequences/play_mode.h"

#include <string>
#include <vector>

#include "sequence_fixture.h"
#include "sequences/envelope_resolution.h"

namespace kv {
namespace {

using PlayModeTest = SequenceTest;

// A MIDI track lists Single Note, then Pattern rows, then Notes rows that carry a bar multiplier.
// Three-four mode drops two rows from each kind of track, and a set keeps only the Notes rows.
TEST_F(PlayModeTest, ListRowsByTrackKindAndResolution) {
  MakeMidi(0);
  MakeAudio(1);
  auto midi = PlayModeRows(song, 0);
  ASSERT_EQ(midi.size(), 15u);
  EXPECT_EQ(midi[0].text, "Single Note\tBars");
  EXPECT_EQ(midi[0].noteLength, 33);
  EXPECT_EQ(midi[0].patternMode, 1);
  EXPECT_EQ(midi[5].text, "1/32 bar\tPattern");
  EXPECT_EQ(midi[5].noteLength, 32);
  EXPECT_EQ(midi[6].text, "8 bar     \tNotes");
  EXPECT_EQ(midi[6].noteLength, 1);
  EXPECT_EQ(midi[6].patternMode, 0);
  EXPECT_EQ(midi[6].multiplier, 8);
  EXPECT_EQ(midi[10].text, "1/2 bar\tNotes");
  EXPECT_EQ(midi[10].noteLength, 2);
  EXPECT_EQ(midi[10].patternMode, 0);

  auto audio = PlayModeRows(song, 1);
  ASSERT_EQ(audio.size(), 12u);
  EXPECT_EQ(audio[0].text, "Single Play\tBars");
  EXPECT_EQ(audio[6].text, "1 bar     \tNotes");

  song.track(0).threeFourMode = 1;
  song.track(1).threeFourMode = 1;
  EXPECT_EQ(PlayModeRows(song, 0).size(), 13u);
  EXPECT_EQ(PlayModeRows(song, 0)[1].text, "1/3 bar\tPattern");
  EXPECT_EQ(PlayModeRows(song, 1).size(), 10u);

  song.track(1).threeFourMode = 0;
  song.track(1).isSet = 1;  // a percussion set starts at the first note row
  auto set = PlayModeRows(song, 1);
  ASSERT_EQ(set.size(), 6u);
  EXPECT_EQ(set[0].text, "1 bar     \tNotes");
  EXPECT_TRUE(PlayModeRows(song, 5).empty());
}

TEST_F(PlayModeTest, CoarserPatternDropsOffGridHits) {
  MakeAudio(0);
  SetNoteAt(song, 0, 2, 12, 1, true);
  SetNoteAt(song, 0, 2, 12, 4, true);
  SetNoteAt(song, 0, 2, 3, 4, true);
  // The arguments are the old length and mode, then the new ones, with 1 meaning Pattern. On the
  // 1/8 grid only every fourth 1/32 step survives, so step 4 stays and step 1 goes.
  ConvertForPlayMode(studio, 0, 32, 1, 8, 1);
  EXPECT_FALSE(NoteAt(song, 0, 2, 12, 1));
  EXPECT_TRUE(NoteAt(song, 0, 2, 12, 4));
  EXPECT_TRUE(NoteAt(song, 0, 2, 3, 4));  // rows other than 12 are not touched here
  // From "Notes" to "Pattern": only row 12 on the new grid survives.
  ConvertForPlayMode(studio, 0, 8, 0, 8, 1);
  EXPECT_FALSE(NoteAt(song, 0, 2, 3, 4));
  EXPECT_TRUE(NoteAt(song, 0, 2, 12, 4));
}

TEST_F(PlayModeTest, SingleNoteClearsNoteBarsAndClosesThePatternWindow) {
  MakeMidi(0);
  std::vector<int> closed, spans;
  studio.hooks.closePatternWindow = [&](int t) { closed.push_back(t); };
  studio.hooks.setSingleNoteSpan = [&](int, int bars) { spans.push_back(bars); };
  SetNoteAt(song, 0, 9, 0, 0, true);
  // Switching to code 33 empties the note bar and closes the track's pattern window once.
  ConvertForPlayMode(studio, 0, 16, 1, 33, 1);
  EXPECT_FALSE(NoteAt(song, 0, 9, 0, 0));
  EXPECT_EQ(closed, std::vector<int>{0});
  EXPECT_TRUE(spans.empty());
  ConvertForPlayMode(studio, 0, 33, 1, 36, 1);
  EXPECT_EQ(spans, std::vector<int>{4});
  ConvertForPlayMode(studio, 0, 16, 1, 16, 0);  // leaving "Pattern"
  EXPECT_EQ(closed.size(), 3u);
}

TEST_F(PlayModeTest, CutoffHitsSpreadOntoTheFinerGrid) {
  MakeAudio(0);
  MakeCutoff(1, 2, 8);
  SetNoteAt(song, 1, 0, 12, 4, true);
  ConvertForPlayMode(studio, 1, 8, 1, 16, 1);
  // Bit 31 - p marks 32nd position p. The 1/8 hit at position 4 covers positions 4 and 6 on the
  // 1/16 grid and positions 4 to 7 on the 1/32 grid. Going back to 1/8 keeps only position 4.
  EXPECT_EQ(song.noteBar(1, 0).rows[12], (1u << 27) | (1u << 25));  // steps 4 and 6
  ConvertForPlayMode(studio, 1, 16, 1, 32, 1);
  EXPECT_EQ(song.noteBar(1, 0).rows[12], (1u << 27) | (1u << 26) | (1u << 25) | (1u << 24));
  ConvertForPlayMode(studio, 1, 32, 1, 8, 1);
  EXPECT_EQ(song.noteBar(1, 0).rows[12], 1u << 27);
}

TEST_F(PlayModeTest, NoteLengthEnvelopesOfTheOldKindFollowTheLength) {
  MakeMidi(0);
  song.track(1).type = kTypeObsoleteEffects;
  song.track(1).effect = 124;
  song.envelopeRow(1, 0)[0] = 64;
  song.envelopeRow(1, 0)[1] = 100;
  song.envelopeRow(1, 0)[2] = -2;
  ConvertForPlayMode(studio, 0, 16, 0, 32, 0);
  // Lengthening pushes both values to 127, and the negative value is untouched. Then going from 32
  // to 8 turns 127 into 31.
  EXPECT_EQ(song.envelopeRow(1, 0)[0], 127);
  EXPECT_EQ(song.envelopeRow(1, 0)[2], -2);
  ConvertForPlayMode(studio, 0, 32, 0, 8, 0);
  EXPECT_EQ(song.envelopeRow(1, 0)[0], 31);
  EXPECT_EQ(song.envelopeRow(1, 0)[1], 31);
}

constexpr const char* kLoseText =
    "This will lose some existing envelope information. Do you want to continue ?";

TEST_F(PlayModeTest, ResolutionToNinetySixthsSpreadsTheSteps) {
  MakeAudio(0);
  MakeEffects(1, 7);
  Points(1, {{0, 0, 10}, {0, 1, 11}, {1, 31, 20}});
  ASSERT_EQ(SetEnvelopeResolution(studio, 1, true), 1);
  EXPECT_TRUE(user.messages.empty());
  EXPECT_EQ(song.track(1).use96ths, 1);
  EXPECT_EQ(EnvelopeAt(song, 1, 0, 0), 10);
  EXPECT_EQ(EnvelopeAt(song, 1, 0, 1), -1);
  // Each coarse step becomes three 96ths and a 96ths bar holds 24, so step 1 is 96th 3. The
  // untouched 96ths between points read -1, and the sequence length grows fourfold, from 2 to 8.
  EXPECT_EQ(EnvelopeAt(song, 1, 0, 3), 11);
  EXPECT_EQ(EnvelopeAt(song, 1, 7, 21), 20);  // coarse step 63 is 96th 189
  EXPECT_EQ(song.track(1).sequenceLength, 8);

  // Back again: every point sits on a coarse step, so nothing is asked.
  ASSERT_EQ(SetEnvelopeResolution(studio, 1, false), 1);
  EXPECT_TRUE(user.messages.empty());
  EXPECT_EQ(EnvelopeAt(song, 1, 0, 1), 11);
  EXPECT_EQ(EnvelopeAt(song, 1, 1, 31), 20);
  EXPECT_EQ(song.track(1).sequenceLength, 2);
}

TEST_F(PlayModeTest, ResolutionAsksBeforeLosingPoints) {
  MakeAudio(0);
  MakeEffects(1, 7);
  Points(1, {{5, 0, 10}});
  user.Answer(kAnswerCancel);
  EXPECT_EQ(SetEnvelopeResolution(studio, 1, true), 0);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, kLoseText);
  EXPECT_EQ(user.Last().title, "Korvella");
  EXPECT_EQ(user.Last().buttons, Buttons::OkCancel);
  EXPECT_EQ(song.track(1).use96ths, 0);
  EXPECT_EQ(EnvelopeAt(song, 1, 5, 0), 10);

  user.Answer(kAnswerOk);
  ASSERT_EQ(SetEnvelopeResolution(studio, 1, true), 1);
  EXPECT_EQ(song.track(1).use96ths, 1);
  // This message count reaches three because the OK answer at the second call also followed a
  // prompt.
  EXPECT_EQ(song.track(1).sequenceLength, 1);  // bar 6 lies beyond the four 96ths bars

  // A point between coarse steps would be lost on the way back.
  song.envelopeRow(1, 0)[1] = 33;
  user.Answer(kAnswerCancel);
  EXPECT_EQ(SetEnvelopeResolution(studio, 1, false), 0);
  EXPECT_EQ(song.track(1).use96ths, 1);
  EXPECT_EQ(user.messages.size(), 3u);
}

TEST_F(PlayModeTest, ThreeFourEnvelopesUseFourTicksPerStep) {
  MakeAudio(0);
  MakeEffects(1, 7);
  song.track(1).threeFourMode = 1;
  Points(1, {{0, 23, 40}, {1, 0, 50}});
  ASSERT_EQ(SetEnvelopeResolution(studio, 1, true), 1);
  // In three-four each step is four 96ths, so step 23 is 96th 92 (bar 3, step 20). A 24-step bar
  // makes bar 1, step 0 land on 96th 96.
  EXPECT_EQ(EnvelopeAt(song, 1, 3, 20), 40);  // 96th 92
  EXPECT_EQ(EnvelopeAt(song, 1, 4, 0), 50);   // 96th 96
  ASSERT_EQ(SetEnvelopeResolution(studio, 1, false), 1);
  EXPECT_EQ(EnvelopeAt(song, 1, 0, 23), 40);
  EXPECT_EQ(EnvelopeAt(song, 1, 1, 0), 50);
  // Step 24 does not exist in a three-four bar, so it reads -1.
  EXPECT_EQ(EnvelopeAt(song, 1, 0, 24), -1);
}

}  // namespace
}  // namespace kv
