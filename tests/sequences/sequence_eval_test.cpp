#include "sequences/sequence_eval.h"

#include "sequence_fixture.h"
#include "sequences/channel_controllers.h"

namespace kv {
namespace {

using EvalTest = SequenceTest;

TEST_F(EvalTest, LevelCarriesOverAndOffSilences) {
  MakeAudio(0);
  MakeEffects(1, 7);
  EXPECT_EQ(EffectLevelAt(song, 1, 5), kNone);
  Level(1, 0, 100);
  Off(1, 3);
  Level(1, 5, 20);
  Points(1, {{0, 0, 90}});
  const int expected[] = {100, 100, 100, kNone, kNone, 20, 20};
  for (int b = 0; b < 7; ++b) {
    EXPECT_EQ(EffectLevelAt(song, 1, b), expected[b]) << b;
    // Off silences the effect even where the envelope holds points.
    if (expected[b] == kNone) {
      EXPECT_EQ(EnvelopeValueAt(studio, 1, b, 0), kNone) << b;
    }
  }
  EXPECT_EQ(EffectLevelAt(song, 1, 40), 20);  // past the song's end the last level holds
  int levelBar = 0;
  EffectLevelAt(song, 1, 4, &levelBar);
  EXPECT_EQ(levelBar, 3);
}

TEST_F(EvalTest, NotesForBarReadsRunCells) {
  MakeMidi(0);
  song.cell(0, 0) = 1;
  song.cell(1, 0) = 16;
  song.cell(2, 0) = kEndOfRun;
  song.cell(3, 0) = 17;
  const int expected[] = {0, 15, kNone, kNone, kNone};
  for (int b = 0; b < 5; ++b) EXPECT_EQ(NotesForBar(song, 0, b), expected[b]) << b;
  EXPECT_EQ(NotesForBar(song, 0, 500), kNone);
}

struct ScaleCase {
  int scale;
  int value;
  int level;
  int expected;
};

TEST_F(EvalTest, ValueScalings) {
  MakeAudio(0);
  MakeEffects(1, 7);
  const ScaleCase cases[] = {
      {0, 100, 127, 100}, {0, 100, 64, 50}, {0, 100, 0, 0},   {1, 100, 64, 114},
      {1, 100, 0, 127},   {1, 0, 127, 0},   {2, 100, 64, 82}, {2, 10, 64, 37},
      {2, 100, 0, 64},    {2, 10, 0, 64},   {2, 64, 127, 64},
  };
  for (const ScaleCase& c : cases) {
    song.track(1).envelopeScale = static_cast<uint8_t>(c.scale);
    Points(1, {{0, 0, c.value}});
    Level(1, 0, c.level);
    EXPECT_EQ(EnvelopeValueAt(studio, 1, 0, 0), c.expected)
        << "scale " << c.scale << " value " << c.value << " level " << c.level;
  }
  // Without an envelope the value is the level itself.
  Points(1, {{0, 0, -1}});
  Level(1, 0, 33);
  EXPECT_EQ(EnvelopeValueAt(studio, 1, 0, 50), 33);
}

struct PositionCase {
  int mode;
  int bar;
  int tick;
  int expected;
};

// Envelope of three rows: 10 at row 1, 20 at row 2, 30 and (from step 16) 35 at row 3.
TEST_F(EvalTest, EnvelopeModesPickTheEnvelopeBar) {
  MakeMidi(0);
  MakeEffects(1, 7);
  Points(1, {{0, 0, 10}, {1, 0, 20}, {2, 0, 30}, {2, 16, 35}});
  ASSERT_EQ(song.track(1).sequenceLength, 3);
  Level(1, 0, 127);
  Level(1, 4, 127);
  song.cell(2, 0) = 1;  // the owner's run starts at bar 2
  song.cell(3, 0) = 2;
  const PositionCase cases[] = {
      {0, 7, 0, 20},  // 7 mod 3 = 1: envelope bar 2
      {0, 2, 48, 35}, {0, 5, 47, 30},
      {0, 0, 0, 10},  {1, 5, 0, 20},  // levels at bars 0 and 4: bar 5 reads envelope bar 2
      {1, 3, 0, 35},                  // beyond the envelope the last point holds
      {2, 2, 0, 10},  {2, 3, 0, 20},
  };
  for (const PositionCase& c : cases) {
    song.track(1).envelopeMode = static_cast<uint8_t>(c.mode);
    EXPECT_EQ(EnvelopeValueAt(studio, 1, c.bar, c.tick), c.expected)
        << "mode " << c.mode << " bar " << c.bar << " tick " << c.tick;
  }
  // "Restart with Sequence" without an owner loops like "Continuous Loop".
  song.track(0).type = kTypeEffects;
  song.track(1).envelopeMode = 2;
  EXPECT_EQ(EnvelopeValueAt(studio, 1, 7, 0), 20);
}

// A 16-row envelope restarted at bar 0 only: every bar from the 16th on plays row 16 again from
// its first step instead of holding its last point.
TEST_F(EvalTest, RowsAboveSixteenReplayRowSixteen) {
  MakeAudio(0);
  MakeEffects(1, 7);
  song.track(1).envelopeMode = 1;
  Points(1, {{0, 0, 5}, {15, 0, 10}, {15, 20, 90}});
  ASSERT_EQ(song.track(1).sequenceLength, 16);
  Level(1, 0, 127);
  for (int bar : {15, 16, 40}) {
    EXPECT_EQ(EnvelopeValueAt(studio, 1, bar, 0), 10) << bar;
    EXPECT_EQ(EnvelopeValueAt(studio, 1, bar, 57), 10) << bar;
    EXPECT_EQ(EnvelopeValueAt(studio, 1, bar, 60), 90) << bar;
  }
}

// Owner notes: note bar 0 has one note at step 8; cells 1, 2, 0, 0 in bars 4..7.
TEST_F(EvalTest, RestartForEachNoteCountsTicksSinceTheOwnersNote) {
  MakeMidi(0);
  SetNoteAt(song, 0, 0, 5, 8, true);
  song.cell(4, 0) = 1;
  song.cell(5, 0) = 2;
  MakeEffects(1, 7);
  song.track(1).envelopeMode = 3;
  Points(1, {{0, 0, 10}, {0, 4, 40}, {1, 0, 20}});
  Level(1, 0, 127);
  const PositionCase cases[] = {
      {3, 4, 24, 10},     // at the note
      {3, 4, 36, 40},     // 12 ticks later: step 4
      {3, 4, 21, kNone},  // before the first note
      {3, 5, 0, 40},      // 72 ticks since the note
      {3, 6, 0, 20},      // empty cell: counted from the end of bar 5, 166 ticks: bar 2
      {3, 7, 0, kNone},   // two empty cells: no note
      {3, 3, 0, kNone},
  };
  for (const PositionCase& c : cases)
    EXPECT_EQ(EnvelopeValueAt(studio, 1, c.bar, c.tick), c.expected)
        << "bar " << c.bar << " tick " << c.tick;
}

TEST_F(EvalTest, StepResolutions) {
  MakeAudio(0);
  MakeEffects(1, 7);
  Level(1, 0, 127);
  // 96ths: four rows of 24 steps per bar; 5 rows make an envelope of 2 bars.
  song.track(1).use96ths = 1;
  Points(1, {{0, 5, 50}, {1, 0, 60}, {4, 0, 70}});
  const PositionCase fine[] = {
      {0, 0, 4, kNone}, {0, 0, 5, 50}, {0, 0, 30, 60}, {0, 1, 0, 70}, {0, 2, 0, kNone}};
  for (const PositionCase& c : fine)
    EXPECT_EQ(EnvelopeValueAt(studio, 1, c.bar, c.tick), c.expected)
        << "bar " << c.bar << " tick " << c.tick;

  // 24 steps (3/4): a step every 4 ticks.
  MakeEffects(2, 8);
  song.track(2).threeFourMode = 1;
  Level(2, 0, 127);
  Points(2, {{0, 6, 90}});
  EXPECT_EQ(EnvelopeValueAt(studio, 2, 0, 23), kNone);
  EXPECT_EQ(EnvelopeValueAt(studio, 2, 0, 24), 90);
  // 32 steps: a step every 3 ticks.
  MakeEffects(3, 8);
  Level(3, 0, 127);
  Points(3, {{0, 8, 80}});
  EXPECT_EQ(EnvelopeValueAt(studio, 3, 0, 23), kNone);
  EXPECT_EQ(EnvelopeValueAt(studio, 3, 0, 24), 80);
}

TEST_F(EvalTest, DefaultPointsAreNotScaled) {
  MakeAudio(0);
  const struct {
    int effect;
    int expected;
  } cases[] = {{2, 127}, {11, 0}, {16, 0}, {18, 0}, {7, kNone}};
  for (const auto& c : cases) {
    MakeEffects(1, c.effect);
    Level(1, 0, 10);
    Points(1, {{0, 0, 100}, {0, 4, -2}});
    EXPECT_EQ(EnvelopeValueAt(studio, 1, 0, 12), c.expected) << c.effect;
    EXPECT_EQ(EnvelopeValueAt(studio, 1, 0, 0), 7) << c.effect;  // 100 × 10 / 127
  }
  // A MIDI owner's default point takes the channel's controller default.
  MakeMidi(4, 9);
  MakeEffects(5, 74);
  Level(5, 0, 10);
  Points(5, {{0, 0, -2}, {0, 1, 5}});
  EXPECT_EQ(EnvelopeValueAt(studio, 5, 0, 0), kNone);
  studio.hooks.controllerDefault = [](int channel, int controller) {
    return channel == 9 && controller == 74 ? 99 : -1;
  };
  EXPECT_EQ(EnvelopeValueAt(studio, 5, 0, 0), 99);
}

TEST_F(EvalTest, CutoffHitsFollowTheResolution) {
  MakeAudio(0);
  MakeCutoff(1, 13, 16);
  song.cell(0, 1) = 1;
  SetNoteAt(song, 1, 0, 12, 0, true);
  SetNoteAt(song, 1, 0, 12, 6, true);
  const struct {
    int noteLength;
    int tick;
    bool hit;
  } cases[] = {{16, 0, true},  {16, 18, true}, {16, 6, false},  {16, 3, false}, {8, 0, true},
               {8, 18, false}, {32, 18, true}, {32, 19, false}, {32, 3, false}, {24, 0, false}};
  for (const auto& c : cases) {
    song.track(1).noteLength = static_cast<uint16_t>(c.noteLength);
    EXPECT_EQ(CutoffHitAt(song, 1, 0, c.tick), c.hit) << c.noteLength << " " << c.tick;
  }
  EXPECT_FALSE(CutoffHitAt(song, 1, 1, 0));  // empty cell
}

TEST_F(EvalTest, ChannelControllersAverageAndFallBack) {
  MakeMidi(0, 2);
  song.track(0).volume = 90;
  song.track(0).pan = -41;
  for (int t = 1; t <= 3; ++t) MakeEffects(t, 7);
  Level(1, 0, 10);
  Level(2, 0, 20);
  Level(3, 0, 40);
  MakeEffects(4, 121);  // shuffle: a note effect, never a controller
  Level(4, 0, 50);
  MakeEffects(5, 127);  // pitch bend with an envelope: 32 steps
  Level(5, 0, 127);
  Points(5, {{0, 0, 64}, {0, 1, 70}});
  MakeMidi(6, 3);  // another channel
  MakeEffects(7, 1);
  Level(7, 0, 5);
  studio.hooks.controllerDefault = [](int, int controller) {
    return controller == 91 || controller == 121 ? 40 : -1;
  };

  int16_t v[kControllerCount];
  ChannelControllersAt(studio, 2, 0, 0, 0, v);
  EXPECT_EQ(v[7], 23);   // (10 + 20 + 40) / 3
  EXPECT_EQ(v[10], 44);  // -41 / 2 + 64
  EXPECT_EQ(v[127], 64);
  EXPECT_EQ(v[91], 40);
  EXPECT_EQ(v[121], -1);
  EXPECT_EQ(v[1], -1);
  // Without an owning track there is no fallback.
  EXPECT_EQ(ChannelControllersAt(studio, 2, 0, 0, -1, v), 2);
  EXPECT_EQ(v[10], -1);
  // Later ticks: only envelope tracks, at their steps.
  EXPECT_EQ(ChannelControllersAt(studio, 2, 0, 3, 0, v), 1);
  EXPECT_EQ(v[127], 70);
  EXPECT_EQ(ChannelControllersAt(studio, 2, 0, 4, 0, v), 0);
}

TEST_F(EvalTest, ChannelPassHoldsTheLastPointPastTheEnvelope) {
  MakeMidi(0);
  MakeEffects(1, 74);
  song.track(1).envelopeMode = 1;  // restart on level change
  Level(1, 0, 127);
  Points(1, {{0, 0, 10}, {0, 30, 60}});
  int16_t v[kControllerCount];
  ChannelControllersAt(studio, 0, 0, 0, 0, v);
  EXPECT_EQ(v[74], 10);
  ChannelControllersAt(studio, 0, 3, 0, 0, v);  // envelope bar 4 of a 1-bar envelope
  EXPECT_EQ(v[74], 60);
}

}  // namespace
}  // namespace kv
