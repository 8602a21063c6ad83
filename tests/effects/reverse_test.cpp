/*
 * Tests of ApplyReverse on short regions of stereo frames. Each test sets the step levels on the
 * fixture's query, wraps the frames in a region, checks the return value and then the interleaved
 * left and right values. The cases are: full mix, cross delay, an off level, a mix change between
 * steps, and too little scratch memory, which returns 0 and changes nothing.
 */
#include "audio/effect_codes.h"
#include "effects/effects_test_support.h"

namespace kv::test {
namespace {

class ReverseTest : public EffectsTest {};

// Left values are 1 to count and right values are ten times as much, so each output value shows
// which frame and which channel it came from.
Frames Ascending(int count) {
  return MakeFrames(
      count, [](int i) { return i + 1; }, [](int i) { return 10 * (i + 1); });
}

TEST_F(ReverseTest, FullMixPlaysTheRegionBackwards) {
  query.Set(effect::kReverse, {Level(127)});
  Frames f = Ascending(4);
  EffectRegion region = Region(f);
  ASSERT_EQ(ApplyReverse(studio, region, query), 1);
  EXPECT_EQ(f.values, (std::vector<int32_t>{4, 40, 3, 30, 2, 20, 1, 10}));
}

// Left takes the right value of the reversed frame. Right takes the left value of the frame
// written just before it, so the first right value has no source and is 0.
TEST_F(ReverseTest, CrossDelayReadsOneValueFurther) {
  query.Set(effect::kReverse, {Level(127, 0, true)});
  Frames f = Ascending(4);
  EffectRegion region = Region(f);
  ASSERT_EQ(ApplyReverse(studio, region, query), 1);
  EXPECT_EQ(f.values, (std::vector<int32_t>{40, 0, 30, 4, 20, 3, 10, 2}));
}

TEST_F(ReverseTest, OffLeavesTheRegionAndMixChangesRamp) {
  // Level 255 is the off level: the values must match the untouched copy exactly.
  query.Set(effect::kReverse, {Level(255)});
  Frames f = Ascending(8);
  const Frames original = f;
  EffectRegion region = Region(f);
  ASSERT_EQ(ApplyReverse(studio, region, query), 1);
  EXPECT_EQ(f.values, original.values);

  // Step 1 dry, step 2 fully reversed, reached over a 4-frame ramp.
  query.Set(effect::kReverse, {Level(0), Level(127)});
  f = MakeFrames(
      8, [](int i) { return 100 * (i + 1); }, [](int i) { return -100 * (i + 1); });
  region = Region(f);
  ASSERT_EQ(ApplyReverse(studio, region, query), 1);
  EXPECT_EQ(f.L(3), 400);
  EXPECT_EQ(f.L(4), 500);
  // The ramp weights run 0, 0.25, 0.5, 0.75 over frames 4 to 7. Frame 5 mirrors frame 2 (value
  // 300), so 0.75 x 600 + 0.25 x 300 = 525. In the same way frame 6 gives 0.5 x 700 + 0.5 x 200 =
  // 450.
  EXPECT_EQ(f.L(5), 525);  // 0.75 x 600 + 0.25 x 300
  EXPECT_EQ(f.L(6), 450);
  EXPECT_EQ(f.L(7), 275);
  EXPECT_EQ(f.R(5), -525);
}

TEST_F(ReverseTest, NoScratchMemoryFailsAndLeavesTheRegionUntouched) {
  // A scratch limit of 2 frames is below the region's 4 frames, so the reverse cannot start.
  RenderStateOf(studio).scratchFrameLimit = 2;
  query.Set(effect::kReverse, {Level(127)});
  Frames f = Ascending(4);
  const Frames original = f;
  EffectRegion region = Region(f);
  EXPECT_EQ(ApplyReverse(studio, region, query), 0);
  EXPECT_EQ(f.values, original.values);
}

}  // namespace
}  // namespace kv::test
