#include "audio/effect_codes.h"
#include "effects/effects_test_support.h"

namespace kv::test {
namespace {

// At rate 1000 a delay in milliseconds is the same number of frames.
constexpr int kMsRate = 1000;

class ReverbTest : public EffectsTest {};

Frames Impulse(int count, int32_t left, int32_t right, int at = 0) {
  return MakeFrames(
      count, [&](int i) { return i == at ? left : 0; }, [&](int i) { return i == at ? right : 0; });
}

TEST_F(ReverbTest, GatedReverbFeedsBackTheOutputDelayFramesBack) {
  // Level 80 / 160: weight 128 / 256.
  query.Set(effect::kGatedReverb, {Level(80, 2)}, 5);
  Frames f = Impulse(8, 1000, -999);
  EffectRegion region = Region(f, kMsRate);
  ASSERT_EQ(ApplyGatedReverb(studio, region, query, 5), 1);
  EXPECT_EQ(f.values, (std::vector<int32_t>{1000, -999, 0, 0, 500, -499, 0, 0, 250, -249, 0, 0, 125,
                                            -124, 0, 0}));
}

TEST_F(ReverbTest, CrossDelayReadsOneValueEarlier) {
  // Left reads the right value of the frame before the delayed one, right the delayed left.
  query.Set(effect::kGatedReverb, {Level(80, 2, true)});
  Frames f = MakeFrames(
      8, [](int i) { return i == 0 ? 1000 : 0; }, [](int i) { return i == 1 ? 300 : 0; });
  EffectRegion region = Region(f, kMsRate);
  ASSERT_EQ(ApplyGatedReverb(studio, region, query, 0), 1);
  EXPECT_EQ(f.values,
            (std::vector<int32_t>{1000, 0, 0, 300, 0, 500, 0, 0, 150, 0, 250, 0, 0, 75, 0, 125}));
}

TEST_F(ReverbTest, OffLeavesTheRegionUnchanged) {
  query.Set(effect::kReverb, {Level(255, 2)});
  Frames f = MakeFrames(
      40, [](int i) { return i * 7 - 100; }, [](int i) { return 50 - i; });
  const Frames original = f;
  EffectRegion region = Region(f, kMsRate);
  ASSERT_EQ(ApplyReverb(studio, region, query, 0), 1);
  EXPECT_EQ(f.values, original.values);
}

TEST_F(ReverbTest, TrackReverbEasesInAndFadesOut) {
  // Level 128 / 256 = 0.5 at delay 10; steps of 200 frames, region of two steps.
  query.Set(effect::kReverb, {Level(127, 10)});
  Frames f = Constant(400, 1000, 1000);
  EffectRegion region = Region(f, kMsRate, 96 * 200);
  ASSERT_EQ(ApplyReverb(studio, region, query, 0), 1);
  EXPECT_EQ(f.L(10), 1000 + static_cast<int>(1000 * (127 / 256.0) * 0.10));  // eased in
  EXPECT_GT(f.L(250), 1900);       // steady: converging on ~1984
  EXPECT_LT(f.L(399), 1000 + 10);  // feedback faded at the end
}

TEST_F(ReverbTest, MasterReverbContinuesThePreviousBarsTail) {
  query.Set(effect::kReverb, {Level(127, 2)});
  const int16_t previousBar[] = {9, 9, 9, 9, 256, -256, 512, -512};
  Frames f = Constant(6, 0, 0);
  EffectRegion region = Region(f, kMsRate);
  region.master = true;
  ASSERT_EQ(ApplyReverb(studio, region, query, 0, PreviousBar{previousBar, 4}), 1);
  EXPECT_EQ(f.values,
            (std::vector<int32_t>{127, -127, 254, -254, 63, -63, 126, -126, 31, -31, 62, -62}));
}

TEST_F(ReverbTest, FeedbackChangeBlendsOverTheBlockStart) {
  // Gated level 80 (0.5) then 0: the first frames of step 2 still feed back, fading.
  query.Set(effect::kGatedReverb, {Level(80, 1), Level(0, 1)});
  Frames f = Constant(12, 1000, 1000);
  EffectRegion region = Region(f, kMsRate);
  ASSERT_EQ(ApplyGatedReverb(studio, region, query, 0), 1);
  EXPECT_EQ(f.L(3), 1875);
  EXPECT_EQ(f.L(4), 1000 + 1875 / 2);  // weight 0.5 at the ramp start
  EXPECT_EQ(f.L(5), 1000 + static_cast<int>(f.L(4) * 0.375));
  EXPECT_EQ(f.L(8), 1000);
}

}  // namespace
}  // namespace kv::test
