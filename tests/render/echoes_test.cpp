// Echoes of the Delay taps: their times, levels, the order of the taps, Delay Shift and the
// cross switch.
#include "audio/effect_codes.h"
#include "audio/track_hits.h"
#include "render/render_fixture.h"

namespace kv::test {
namespace {

using Peak = std::array<int32_t, 3>;

TEST_F(RenderTest, EchoesRepeatWithFallingLevelsAndCrossSides) {
  // A stereo impulse on the left only, so a side exchange shows.
  Audio(0,
        Sample(
            "left.wav", 3000, 11025, true, [](int i) { return i == 0 ? 10000 : 0; },
            [](int) { return 0; }),
        8);
  Hits(0, {0});
  TrackRecord& tap = Effect(1, effect::kDelay, 100);
  tap.delay = 50;  // ms: 551 frames
  tap.flags169 = 1;
  tap.noteLength = 32 + 3;
  EXPECT_EQ(Peaks(Render(0, 0)), (std::vector<Peak>{{0, 10000, 0},
                                                    {551, 7812, 0},      // level 100
                                                    {1102, 6093, 0},     // 100 x 100 / 128 = 78
                                                    {1653, 4687, 0}}));  // 78 x 100 / 128 = 60
  tap.crossDelay = 1;                                                    // odd echoes change sides
  EXPECT_EQ(Peaks(Render(0, 0)),
            (std::vector<Peak>{{0, 10000, 0}, {551, 0, 7812}, {1102, 6093, 0}, {1653, 0, 4687}}));

  // Delay Shift 32 halves every delay; 0 makes every delay one frame.
  tap.crossDelay = 0;
  Effect(2, effect::kDelayShift, 32);
  EXPECT_EQ(Peaks(Render(0, 0)).at(1), (Peak{275, 7812, 0}));
  Effect(2, effect::kDelayShift, 0);
  EXPECT_EQ(Peaks(Render(0, 0)).at(3), (Peak{3, 4687, 0}));
}

TEST_F(RenderTest, EchoesFillTheFirstTapBeforeTheNextAndReachIntoTheNextBar) {
  Audio(0, Impulse(), 8);
  Hits(0, {28});  // 9646
  TrackRecord& a = Effect(1, effect::kDelay, 64);
  a.delay = 8;  // 1/8 bar: 1378 frames
  a.flags169 = 0;
  a.noteLength = 32 + 2;
  TrackRecord& b = Effect(2, effect::kDelay, 127);
  b.delay = 200;  // ms: 2205 frames
  b.flags169 = 1;
  b.noteLength = 32 + 1;
  // Echoes 1 and 2 are tap a's (1378 and 2756 frames on), echo 3 tap b's (2205): the first
  // still sounds in the hit's bar, the others in the next.
  EXPECT_EQ(Peaks(Render(0, 0)).back(), (Peak{9646 + 1378, 5000, 5000}));
  EXPECT_EQ(Peaks(Render(0, 1)), (std::vector<Peak>{{9646 + 2205 - kSpb, 9921, 9921},
                                                    {9646 + 2756 - kSpb, 2500, 2500}}));
}

TEST(EchoPlan, SixteenEchoesAtMostAndLevelsNeverZero) {
  std::array<DelayTap, kMaxDelayTaps> taps{};
  taps[0] = {1, 100, 10, 0, false};
  taps[1] = {127, 7, 10, 0, true};
  std::array<Echo, kMaxEchoes> echoes{};
  ASSERT_EQ(PlanEchoes(taps, 2, 1.0, echoes), kMaxEchoes);
  EXPECT_EQ(echoes[0].level, 1);
  EXPECT_EQ(echoes[9].level, 1);  // 1 x 1 / 128 = 0 becomes 1
  EXPECT_EQ(echoes[9].offset, 1000);
  EXPECT_EQ(echoes[10].offset, 7);  // tap 2's first repeat is echo 11 (odd: crossed)
  EXPECT_TRUE(echoes[10].swapSides);
  EXPECT_FALSE(echoes[11].swapSides);
  EXPECT_EQ(echoes[15].offset, 6 * 7);

  const std::pair<int, double> shifts[] = {{255, 1.0},      {64, 1.0},  {32, 0.5},
                                           {65, 66.0 / 64}, {127, 2.0}, {0, 0.0}};
  for (auto [level, factor] : shifts) EXPECT_EQ(DelayShiftFactor(level), factor) << level;
}

}  // namespace
}  // namespace kv::test
