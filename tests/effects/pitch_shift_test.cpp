#include "audio/effect_codes.h"
#include "effects/effects_test_support.h"

namespace kv::test {
namespace {

class PitchShiftTest : public EffectsTest {};

TEST_F(PitchShiftTest, BlocksOfOneFrameLessThanAStepThenDeclick) {
  // No shift: blocks of 3 frames; the source runs out 2 frames before the end, at frame 10.
  query.Set(effect::kPitchShift, {Level(64)});
  Frames f = Constant(12, 900, -900);
  EffectRegion region = Region(f);
  int written = -1;
  ASSERT_EQ(ApplyPitchShift(studio, region, query, &written), 1);
  EXPECT_EQ(written, 10);
  // Fade over the last 9 written frames: frame 9 gets 0/9, frame 1 gets 8/9.
  const std::vector<int32_t> left = {900, 800, 700, 600, 500, 400, 300, 200, 100, 0, 0, 0};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(f.L(i), left[i]) << i;
    EXPECT_EQ(f.R(i), -left[i]) << i;
  }
}

TEST_F(PitchShiftTest, OctaveDownInterpolatesAndRestartsAfterTheLastFrameRead) {
  query.Set(effect::kPitchShift, {Level(0)});  // -12 semitones: half speed
  Frames f = MakeFrames(
      200, [](int i) { return 100 * i; }, [](int) { return 0; });
  EffectRegion region = Region(f);
  int written = -1;
  ASSERT_EQ(ApplyPitchShift(studio, region, query, &written), 1);
  EXPECT_EQ(written, 200);
  // Block 1 reads 0, 0.5, 1 and block 2 starts at frame 2.
  const std::vector<int32_t> left = {0, 50, 100, 200, 250, 300, 400};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(f.L(i), left[i]) << i;
  EXPECT_EQ(f.L(199), 0);
}

TEST_F(PitchShiftTest, OctaveUpFillsHalfTheRegionAndSilencesTheRest) {
  query.Set(effect::kPitchShift, {Level(127)});
  Frames f = Constant(1000, 1000, 1000);
  EffectRegion region = Region(f, 44100, 96 * 100);
  int written = -1;
  ASSERT_EQ(ApplyPitchShift(studio, region, query, &written), 1);
  EXPECT_GT(written, 490);
  EXPECT_LT(written, 510);
  EXPECT_EQ(f.L(written - 100), 1000);  // before the 99-frame fade
  EXPECT_EQ(f.L(written - 99), 989);
  EXPECT_EQ(f.L(written - 1), 0);
  for (int i = written; i < 1000; ++i) ASSERT_EQ(f.L(i), 0) << i;
}

TEST_F(PitchShiftTest, MasterEffectsAlsoFadeIn) {
  query.Set(effect::kPitchShift, {Level(64)});
  Frames f = Constant(300, 990, 990);
  EffectRegion region = Region(f);
  region.master = true;
  ASSERT_EQ(ApplyPitchShift(studio, region, query), 1);
  EXPECT_EQ(f.L(0), 0);
  EXPECT_EQ(f.L(1), 10);
  EXPECT_EQ(f.L(150), 990);
}

}  // namespace
}  // namespace kv::test
