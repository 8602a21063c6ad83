#include <algorithm>
#include <vector>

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

// The gain's approach and the running sum written out plainly, as a ring of peaks and one
// increment after another.
std::vector<int32_t> PlainCompressor(std::vector<int32_t> f, const std::vector<int>& levels,
                                     int stepFrames, double leftGain, bool mono) {
  std::vector<int32_t> ring(256, 30000);
  int64_t sum = 256 * 30000;
  uint8_t write = 0, read = 1;
  double gain = 1.0, increment = 0.0;
  int since = 0;
  for (size_t i = 0; i < f.size() / 2; ++i) {
    const size_t step = std::min(i / stepFrames, levels.size() - 1);
    if (since == 0) {
      double aim = sum > 0 ? levels[step] * leftGain * 5000 / static_cast<double>(sum) : 1.0;
      if (aim < 1.0) aim = 1.0;
      if (mono && aim > 4.0) aim = 4.0;
      increment = (aim - gain) * 0.1;
    } else {
      gain += increment;
    }
    since = since == 10 ? 0 : since + 1;
    const int32_t left = f[2 * i];
    const auto clip = [](double v) {
      return static_cast<int32_t>(v < -32767.0 ? -32767.0 : v > 32767.0 ? 32767.0 : v);
    };
    f[2 * i] = clip(left * gain);
    f[2 * i + 1] = mono ? f[2 * i] : clip(f[2 * i + 1] * gain);
    if (left > 0) {
      sum += left - ring[read++];
      ring[write++] = left;
    }
  }
  return f;
}

// Long material whose loudness jumps (so the gain climbs and falls across powers of two), with
// levels that change from step to step, in mono and stereo, with and without AVX2.
TEST_F(CompressorTest, MatchesThePlainRingAndIncrementsOverLongMaterial) {
  const bool avx2 = RenderStateOf(studio).avx2;
  uint32_t noise = 11;
  const auto next = [&] { return noise = noise * 1664525u + 1013904223u; };
  for (const double leftGain : {0.3, 1.0, 7.5}) {
    for (const bool mono : {false, true}) {
      for (const bool wider : {false, avx2}) {
        RenderStateOf(studio).avx2 = wider;
        std::vector<EffectStepValue> steps;
        std::vector<int> levels;
        for (int k = 0; k < 300; ++k) {
          levels.push_back(static_cast<int>(next() >> 25) + 1);
          steps.push_back(Level(levels.back()));
        }
        query.Set(effect::kCompressor, steps);
        Frames f = MakeFrames(
            6000, [&](int i) { return (static_cast<int32_t>(next()) >> (i / 700 % 2 ? 24 : 17)); },
            [&](int) { return static_cast<int32_t>(next()) >> 18; });
        if (mono)
          for (int i = 0; i < f.Count(); ++i) f.values[2 * i + 1] = f.values[2 * i];
        const std::vector<int32_t> expected = PlainCompressor(f.values, levels, 4, leftGain, mono);
        EffectRegion region = Region(f);
        region.mono = mono;
        ASSERT_EQ(ApplyCompressor(studio, region, query, leftGain), 1);
        EXPECT_EQ(f.values, expected)
            << leftGain << (mono ? " mono" : " stereo") << (wider ? " avx2" : "");
      }
    }
  }
}

}  // namespace
}  // namespace kv::test
