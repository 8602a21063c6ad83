#include "audio/effect_codes.h"
#include "effects/effects_test_support.h"

namespace kv::test {
namespace {

class FilterGainTest : public EffectsTest {
 protected:
  // Runs the stage from `source` into a destination holding `base` on every value.
  std::vector<int32_t> Run(Frames source, FilterGainTarget target = {}, int rate = 44100,
                           int32_t base = 0, int samplesPerBar = 384) {
    std::vector<int32_t> dest(source.values.size(), base);
    target.frames = dest.data();
    EffectRegion region = Region(source, rate, samplesPerBar);
    EXPECT_EQ(ApplyFilterGainStage(studio, region, query, target), 1);
    return dest;
  }
};

TEST_F(FilterGainTest, WithoutEffectsAddsTheInputUnchanged) {
  Frames f = MakeFrames(
      6, [](int i) { return 1000 * i - 3; }, [](int i) { return -7 * i; });
  EXPECT_EQ(Run(f, {}, 44100, 5), [&] {
    std::vector<int32_t> v = f.values;
    for (int32_t& x : v) x += 5;
    return v;
  }());

  FilterGainTarget removal;
  removal.sign = 0;
  std::vector<int32_t> removed = Run(f, removal, 44100, 0);
  for (size_t i = 0; i < removed.size(); ++i) EXPECT_EQ(removed[i], -f.values[i]);

  FilterGainTarget half;
  half.hitLevel = 128;
  EXPECT_EQ(Run(Constant(4, -3, 1001), half)[0], -1);  // toward zero
  EXPECT_EQ(Run(Constant(4, -3, 1001), half)[1], 500);
}

TEST_F(FilterGainTest, VolumeVelocityAndPanFormTheSideGains) {
  struct Case {
    int volume, velocity, pan;
    int32_t left, right;  // for an input of 1000
  };
  const Case cases[] = {
      {127, 255, 255, 1984, 1984},                       // gain 254 x 128 = 32512
      {64, 64, 255, 1000, 1000},                         // both 64: none
      {100, 100, 255, 2437, 2437},                       // v = 156, gain 312 x 128
      {255, 32, 64, 500, 500},                           // velocity alone
      {255, 255, 0, 2000, 0},                            // pan moves both sides
      {255, 255, 127, 15, 1984},   {255, 0, 255, 0, 0},  // velocity 0 (a note cutoff) silences
  };
  for (const Case& c : cases) {
    query.Set(effect::kVolume, {Level(c.volume)});
    query.Set(effect::kNoteVelocity, {Level(c.velocity)});
    query.Set(effect::kPan, {Level(c.pan)});
    const std::vector<int32_t> out = Run(Constant(4, 1000, 1000));
    EXPECT_EQ(out[0], c.left) << c.volume << " " << c.velocity << " " << c.pan;
    EXPECT_EQ(out[1], c.right) << c.volume << " " << c.velocity << " " << c.pan;
  }
}

TEST_F(FilterGainTest, GainChangeRampsOverTheRestOfTheRegion) {
  // Unity, then volume 127: 16384 to 32512 over the 4 remaining frames.
  query.Set(effect::kVolume, {Level(255), Level(127)});
  const std::vector<int32_t> out = Run(Constant(8, 1000, 1000));
  EXPECT_EQ(out[2 * 3], 1000);
  EXPECT_EQ(out[2 * 4], 1000);
  EXPECT_EQ(out[2 * 5], 1246);  // 20416 / 16384
  EXPECT_EQ(out[2 * 6], 1492);
  EXPECT_EQ(out[2 * 7], 1738);
}

TEST_F(FilterGainTest, CurvesAndWindows) {
  EXPECT_EQ(FilterCurve(-5), 0);
  EXPECT_EQ(FilterCurve(0), 0);
  EXPECT_EQ(FilterCurve(64), 94);
  EXPECT_EQ(FilterCurve(127), 127);
  EXPECT_EQ(FilterInverseCurve(0), 0);
  EXPECT_EQ(FilterInverseCurve(127), 127);
  EXPECT_EQ(HiFilterWindow(127, 44100), 1);
  EXPECT_EQ(HiFilterWindow(255, 44100), 1);
  EXPECT_EQ(HiFilterWindow(0, 44100), 99);
  EXPECT_EQ(HiFilterWindow(64, 44100), 27);
  EXPECT_EQ(HiFilterWindow(0, 1000), 3);
  EXPECT_EQ(LowFilterWindow(0, 44100, 1), 128);
  EXPECT_EQ(LowFilterWindow(127, 44100, 1), 2);
  EXPECT_EQ(LowFilterWindow(127, 44100, 27), 28);
}

TEST_F(FilterGainTest, HiFilterAveragesOverItsWindow) {
  // Rate 1000, level 0: window 3. Mix 0 = filtered only; mix 64 = weight 189.
  query.Set(effect::kHiFilter, {Level(0, 0)});
  Frames impulse = MakeFrames(
      6, [](int i) { return i == 0 ? 900 : 0; }, [](int) { return 0; });
  std::vector<int32_t> out = Run(impulse, {}, 1000);
  EXPECT_EQ((std::vector<int32_t>{out[0], out[2], out[4], out[6]}),
            (std::vector<int32_t>{300, 300, 300, 0}));

  query.Set(effect::kHiFilter, {Level(0, 64)});
  out = Run(impulse, {}, 1000);
  EXPECT_EQ(out[0], 457);  // (67 x 900 + 189 x 300) / 256
  EXPECT_EQ(out[2], 221);
}

TEST_F(FilterGainTest, LowFilterSubtractsItsAverage) {
  // Level 127 alone: window 2, the signal minus its two-frame average.
  query.Set(effect::kLowFilter, {Level(127, 0)});
  Frames impulse = MakeFrames(
      4, [](int i) { return i == 0 ? 900 : 0; }, [](int) { return 0; });
  std::vector<int32_t> out = Run(impulse, {}, 44100);
  EXPECT_EQ((std::vector<int32_t>{out[0], out[2], out[4]}), (std::vector<int32_t>{450, -450, 0}));
}

TEST_F(FilterGainTest, WindowTurnedOnLaterUsesTheRingHistory) {
  // The Hi Filter comes on at step 2 over a constant: its sum is rebuilt from the ring.
  query.Set(effect::kHiFilter, {Level(127), Level(0, 0)});
  const std::vector<int32_t> out = Run(Constant(8, 1000, -1000), {}, 1000);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out[2 * i], 1000) << i;
    EXPECT_EQ(out[2 * i + 1], -1000) << i;
  }
}

TEST_F(FilterGainTest, NoteLengthCutsWithAFade) {
  // Note length 384 frames, level 64: cut 192 frames after the note start.
  query.Set(effect::kNoteLength, {Level(64)});
  FilterGainTarget target;
  target.noteFrames = 384;
  std::vector<int32_t> out = Run(Constant(300, 1000, 1000), target);
  EXPECT_EQ(out[2 * 91], 1000);
  EXPECT_EQ(out[2 * 92], 990);
  EXPECT_EQ(out[2 * 191], 0);
  EXPECT_EQ(out[2 * 250], 0);

  target.noteStart = 100;  // a later bar of the same note
  out = Run(Constant(300, 1000, 1000), target);
  EXPECT_EQ(out[2 * 0], 910);
  EXPECT_EQ(out[2 * 91], 0);
}

TEST_F(FilterGainTest, MasterChainOverwrites) {
  query.Set(effect::kNoteVelocity, {Level(255), Level(0)});
  FilterGainTarget master;
  master.overwrite = true;
  const std::vector<int32_t> out = Run(Constant(8, 1000, 1000), master, 44100, 77);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[2 * 7], 250);  // ramping down to zero over the last four frames
}

}  // namespace
}  // namespace kv::test
