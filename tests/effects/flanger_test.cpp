/*
 * Checks the flanger processor on impulses and constants: an echo comb whose delay follows the
 * step level around a base set by the parameter's low byte, with feedback from its high byte. It
 * also covers a cross-delay mode that ping-pongs between channels, the cap of one step on the
 * delay, and the feedback fades when the flanger turns on, turns off, or a tail fade is asked for.
 * Each test scripts one or two steps and checks exact output frames.
 */
#include "audio/effect_codes.h"
#include "effects/effects_test_support.h"

namespace kv::test {
namespace {

class FlangerTest : public EffectsTest {};

// Feedback goes in the high byte and the delay setting in the low byte, so Parameter(2, 100) =
// 25600 + 2 = 25602.
int Parameter(int delaySetting, int feedback) {
  return (feedback << 8) | delaySetting;
}

// Only frame 0 is nonzero, so any later nonzero frame can only be an echo.
Frames Impulse(int count, int32_t left, int32_t right) {
  return MakeFrames(
      count, [&](int i) { return i == 0 ? left : 0; }, [&](int i) { return i == 0 ? right : 0; });
}

TEST_F(FlangerTest, FeedbackCombOnTheRegion) {
  // Rate 6400, setting 2: B = 2 frames; level 64 gives D = B. Feedback 100/200.
  query.Set(effect::kFlanger, {Level(64, Parameter(2, 100))});
  Frames f = Impulse(8, 1000, -1000);
  EffectRegion region = Region(f, 6400);
  ASSERT_EQ(ApplyFlanger(studio, region, query, 0, false), 1);
  // With feedback 1/2 and a delay of 2 frames, the impulse halves every two frames: 1000, 500,
  // 250, 125 at frames 0, 2, 4, 6.
  EXPECT_EQ(f.values, (std::vector<int32_t>{1000, -1000, 0, 0, 500, -500, 0, 0, 250, -250, 0, 0,
                                            125, -125, 0, 0}));
}

TEST_F(FlangerTest, CrossDelayPingPongsBetweenChannels) {
  // Left takes the right value D back, right the left value D - 1 back.
  query.Set(effect::kFlanger, {Level(64, Parameter(2, 100), true)});
  Frames f = Impulse(8, 1000, 200);
  EffectRegion region = Region(f, 6400);
  ASSERT_EQ(ApplyFlanger(studio, region, query, 0, false), 1);
  // The chain 200, 100, 50, 25, 12 alternates sides: left frame 2 halves right frame 0, right
  // frame 3 halves left frame 2, and so on, with 25 / 2 rounding down to 12.
  EXPECT_EQ(f.values,
            (std::vector<int32_t>{1000, 200, 0, 0, 100, 0, 0, 50, 0, 0, 25, 0, 0, 12, 0, 0}));
}

TEST_F(FlangerTest, LevelMovesTheDelayAroundTheBase) {
  // Rate 44100, setting 10: B = 68. Steps of 200 frames.
  struct Case {
    int level;
    int delay;  // 0 = no echo
  };
  // Level 64 gives the base delay, 0 lengthens it to 1.5 times the base, 127 shortens it, and 255
  // turns the echo off.
  const Case cases[] = {{64, 68}, {0, 102}, {127, 35}, {255, 0}};
  for (const Case& c : cases) {
    // The script is keyed by instance, so the instance 3 set here must match the 3 passed to
    // ApplyFlanger.
    query.Set(effect::kFlanger, {Level(c.level, Parameter(10, 100))}, 3);
    Frames f = Impulse(200, 1000, 1000);
    // A bar of 96 x 200 samples makes each step 200 frames long, so the region is one step and a
    // delay of 102 fits under the one-step cap.
    EffectRegion region = Region(f, 44100, 96 * 200);
    ASSERT_EQ(ApplyFlanger(studio, region, query, 3, false), 1);
    int echo = 0;
    for (int i = 1; i < f.Count() && echo == 0; ++i)
      if (f.L(i) != 0) echo = i;
    EXPECT_EQ(echo, c.delay) << "level " << c.level;
  }
}

// At the default 384 samples per bar a step is 4 frames, so a long delay setting is held to 4
// frames and the echo of 1000 lands at frame 4 as 500.
TEST_F(FlangerTest, DelayNeverExceedsOneStep) {
  query.Set(effect::kFlanger, {Level(0, Parameter(50, 100))});
  Frames f = Impulse(12, 1000, 1000);
  EffectRegion region = Region(f, 44100);
  ASSERT_EQ(ApplyFlanger(studio, region, query, 0, false), 1);
  EXPECT_EQ(f.L(4), 500);
}

TEST_F(FlangerTest, TurningOffFadesTheFeedbackOverFiveHundredFrames) {
  // Constant 1000 with feedback 1/2 builds up to 2000; then the flanger goes off.
  std::vector<EffectStepValue> steps(1, Level(64, Parameter(2, 100)));
  steps.push_back(Level(255, Parameter(2, 100)));
  query.Set(effect::kFlanger, steps);
  Frames f = Constant(2000, 1000, 1000);
  // With 1000-frame steps, the first step builds up toward 1000 / (1 - 1/2) = 2000, and the
  // switch-off happens exactly at frame 1000.
  EffectRegion region = Region(f, 6400, 96 * 1000);
  ASSERT_EQ(ApplyFlanger(studio, region, query, 0, false), 1);
  EXPECT_GE(f.L(999), 1998);
  EXPECT_GE(f.L(1000), 1998);  // weight 1 at the start of the fade
  EXPECT_GT(f.L(1250), 1200);
  EXPECT_LT(f.L(1250), 1500);
  for (int i = 1001; i < 1500; ++i) EXPECT_LE(f.L(i), f.L(i - 1)) << i;
  // Once the 500-frame fade ends at frame 1500, no feedback is left and the output is the dry
  // 1000.
  for (int i = 1500; i < 2000; ++i) ASSERT_EQ(f.L(i), 1000) << i;
}

TEST_F(FlangerTest, TurningOnRampsTheFeedbackIn) {
  query.Set(effect::kFlanger, {Level(255, Parameter(2, 100)), Level(64, Parameter(2, 100))});
  Frames f = Constant(2000, 1000, 1000);
  EffectRegion region = Region(f, 6400, 96 * 1000);
  ASSERT_EQ(ApplyFlanger(studio, region, query, 0, false), 1);
  EXPECT_EQ(f.L(999), 1000);
  EXPECT_EQ(f.L(1000), 1000);  // weight 0
  EXPECT_LT(f.L(1100), 1200);
  EXPECT_GE(f.L(1999), 1998);
}

// The same region is run with and without the tail fade; they agree mid-region, but only the faded
// run ends near the dry 1000 instead of the built-up 2000.
TEST_F(FlangerTest, TailFadeEndsTheRegionWithoutFeedback) {
  query.Set(effect::kFlanger, {Level(64, Parameter(2, 100))});
  Frames faded = Constant(1000, 1000, 1000);
  Frames plain = faded;
  EffectRegion a = Region(faded, 6400, 96 * 1000);
  EffectRegion b = Region(plain, 6400, 96 * 1000);
  ASSERT_EQ(ApplyFlanger(studio, a, query, 0, true), 1);
  ASSERT_EQ(ApplyFlanger(studio, b, query, 0, false), 1);
  EXPECT_EQ(faded.L(499), plain.L(499));
  EXPECT_GE(plain.L(999), 1998);
  EXPECT_LT(faded.L(999), 1010);
}

}  // namespace
}  // namespace kv::test
