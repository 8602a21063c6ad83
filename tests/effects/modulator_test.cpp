#include "audio/effect_codes.h"
#include "effects/effects_test_support.h"

namespace kv::test {
namespace {

class ModulatorTest : public EffectsTest {};

int Parameter(int note, int mix) {
  return (note << 8) | mix;
}

// At rate 400000, note 12 and no fine tuning the oscillator moves one table entry per frame.
constexpr int kOneEntryRate = 400000;

TEST_F(ModulatorTest, FullMixMultipliesBySineTableEntries) {
  query.Set(effect::kModulator, {Level(64, Parameter(12, 127))});
  Frames f = Constant(8, 4096, -4096);
  EffectRegion region = Region(f, kOneEntryRate);
  double phase = -1;
  ASSERT_EQ(ApplyModulator(studio, region, query, &phase), 1);
  EXPECT_EQ(f.L(0), 0);
  EXPECT_EQ(f.L(1), 8);  // trunc(sin(0.002) x 4096)
  EXPECT_EQ(f.L(2), 16);
  EXPECT_EQ(f.R(1), -8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f.L(i), studio.sineTable[i]);
  EXPECT_DOUBLE_EQ(phase, 8.0);
}

TEST_F(ModulatorTest, PartialMixUsesDryWeightOfTheRemainder) {
  // Mix 64: dry and wet weights 128 / 128.
  query.Set(effect::kModulator, {Level(64, Parameter(12, 64))});
  Frames f = Constant(4, 4096, 4096);
  EffectRegion region = Region(f, kOneEntryRate);
  ASSERT_EQ(ApplyModulator(studio, region, query), 1);
  EXPECT_EQ(f.L(0), 2048);
  EXPECT_EQ(f.L(1), 2052);
}

TEST_F(ModulatorTest, NoteAndFineTuningSetTheOscillatorStep) {
  struct Case {
    int level, note, frames;
    double phase;
  };
  const Case cases[] = {
      {0, 12, 8, 2.0},          // fine tuning -24 semitones: a quarter entry per frame
      {255, 24, 4000, 1720.0},  // an octave up: 2 entries per frame, wrapped at 6280
      {64, 0, 8, 4.0},          // an octave down
  };
  for (const Case& c : cases) {
    query.Set(effect::kModulator, {Level(c.level, Parameter(c.note, 127))});
    Frames f = Constant(c.frames, 100, 100);
    EffectRegion region = Region(f, kOneEntryRate);
    double phase = -1;
    ASSERT_EQ(ApplyModulator(studio, region, query, &phase), 1);
    EXPECT_NEAR(phase, c.phase, 1e-6) << "level " << c.level << " note " << c.note;
  }
}

TEST_F(ModulatorTest, StepChangeRampsTheOscillator) {
  // One entry per frame, then two: the first 4 frames of step 2 move 1, 1.25, 1.5, 1.75.
  query.Set(effect::kModulator, {Level(64, Parameter(12, 127)), Level(64, Parameter(24, 127))});
  Frames f = Constant(12, 4096, 4096);
  EffectRegion region = Region(f, kOneEntryRate);
  double phase = 0;
  ASSERT_EQ(ApplyModulator(studio, region, query, &phase), 1);
  EXPECT_DOUBLE_EQ(phase, 4.0 + 5.5 + 8.0);
  EXPECT_EQ(f.L(5), studio.sineTable[5]);  // phase 5 at the second ramp frame
  EXPECT_EQ(f.L(8), studio.sineTable[9]);  // phase 9.5
}

}  // namespace
}  // namespace kv::test
