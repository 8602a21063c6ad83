#include "audio/effect_codes.h"
#include "effects/effects_test_support.h"

namespace kv::test {
namespace {

class CompressorTest : public EffectsTest {};

TEST_F(CompressorTest, UnityTargetBelowInitialSumLeavesGainAtOneAndClips) {
  // 127 x 1.0 x 5000 = 635000 against 7680000: the target stays 1.
  query.Set(effect::kCompressor, {Level(127)});
  Frames f = MakeFrames(
      40, [](int i) { return i % 2 ? 40000 : 1000 + i; },
      [](int i) { return i % 2 ? -40000 : -3 * i; });
  EffectRegion region = Region(f);
  ASSERT_EQ(ApplyCompressor(studio, region, query, 1.0), 1);
  for (int i = 0; i < f.Count(); ++i) {
    EXPECT_EQ(f.L(i), i % 2 ? 32767 : 1000 + i) << i;
    EXPECT_EQ(f.R(i), i % 2 ? -32767 : -3 * i) << i;
  }
}

TEST_F(CompressorTest, GainApproachesEachTargetInTenIncrements) {
  // T = 127 x 100 x 5000 = 63500000; first target 63500000 / 7680000 = 8.268...
  query.Set(effect::kCompressor, {Level(127)});
  Frames f = Constant(16, 1000, 500);
  EffectRegion region = Region(f);
  ASSERT_EQ(ApplyCompressor(studio, region, query, 100.0), 1);
  EXPECT_EQ(f.L(0), 1000);  // the first frame still has gain 1
  EXPECT_EQ(f.L(1), 1726);  // 1 + (8.268 - 1) / 10
  EXPECT_EQ(f.R(1), 863);
  EXPECT_EQ(f.L(10), 8268);  // target reached after ten increments
  EXPECT_EQ(f.L(11), 8268);  // new target formed, gain not yet moved
  // Eleven peaks of 1000 replaced 30000s: sum 7361000, target 8.6265...
  EXPECT_EQ(f.L(12), 8304);
}

TEST_F(CompressorTest, QuietMaterialIsRaisedUpToFourInMonoAndUncappedInStereo) {
  query.Set(effect::kCompressor, {Level(127)});
  Frames mono = Constant(3000, 100, 100);
  Frames stereo = mono;
  EffectRegion m = Region(mono);
  m.mono = true;
  EffectRegion s = Region(stereo);
  ASSERT_EQ(ApplyCompressor(studio, m, query, 1.0), 1);
  ASSERT_EQ(ApplyCompressor(studio, s, query, 1.0), 1);
  EXPECT_EQ(mono.L(0), 100);
  EXPECT_GE(mono.L(2999), 399);
  EXPECT_LE(mono.L(2999), 400);
  EXPECT_EQ(mono.R(2999), mono.L(2999));
  // The running sum keeps one stale initial peak (the ring writes at w and takes out w + 1):
  // so it settles at 256 x 100 + 29900 = 55500: a gain of 635000 / 55500 = 11.44, uncapped.
  EXPECT_EQ(stereo.L(2999), 1144);
}

}  // namespace
}  // namespace kv::test
