// The toolbox's periods and shapes against values worked out by hand.
#include "sequences/waveform.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Each call gets a fresh WaveRandom and, by default, a value-initialised band.
std::vector<int> Wave(int shape, int period, int n, ValueBand band = {}) {
  WaveRandom random;
  return WaveformValues(shape, period, n, band, random);
}

TEST(WavePeriod, FollowsTheCycleLists) {
  struct Case {
    CycleList list;
    int index, n, period;
  } cases[] = {
      {kCycles32, 0, 10, 10}, {kCycles32, 1, 10, 20}, {kCycles32, 2, 10, 512},
      {kCycles32, 6, 10, 32}, {kCycles32, 10, 1, 2},  {kCyclesBars, 2, 5, 32},
      {kCyclesBars, 6, 5, 2}, {kCycles24, 2, 1, 384}, {kCycles24, 6, 1, 24},
      {kCycles24, 7, 1, 8},   {kCycles24, 9, 1, 2},   {kCycles96, 4, 1, 96},
  };
  // In these cases index 0 gives n itself and index 1 gives 2n, while the other indices give
  // periods that do not follow n.
  for (const Case& c : cases)
    EXPECT_EQ(WavePeriod(c.list, c.index, c.n), c.period) << c.list << " index " << c.index;
  EXPECT_EQ(CycleNames(kCycles32)[6], "1 bar");
  EXPECT_EQ(CycleNames(kCyclesBars)[2], "32 bars");
  EXPECT_EQ(CycleNames(kCycles96)[9], "1/48 bar");
}

TEST(WaveformValues, SineOfOneBarStartsMidwayAndPeaksAtAQuarter) {
  auto v = Wave(kWaveSine, 32, 32);
  // Values are 127·(0.5 + 0.5·sin(2πi/period)) truncated, so a sine starts halfway and falls to 0
  // at three quarters.
  EXPECT_EQ(v[0], 63);  // 127 × 0.5
  EXPECT_EQ(v[8], 127);
  EXPECT_EQ(v[16], 63);
  EXPECT_EQ(v[24], 0);
  // sin(2π·4/32) = 0.7071: 127 × 0.85355 = 108.4
  EXPECT_EQ(v[4], 108);
  auto c = Wave(kWaveCosine, 32, 32);
  EXPECT_EQ(c[0], 127);
  EXPECT_EQ(c[16], 0);
}

TEST(WaveformValues, SquareHoldsEachHalfPeriod) {
  auto v = Wave(kWaveSquare, 16, 32);
  // Period 16: steps 0..7 hold 127, 8..15 hold 0, and the pattern repeats.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(v[i], (i / 8) % 2 == 0 ? 127 : 0) << i;
}

TEST(WaveformValues, TriangleAndSawtoothRampAcrossThePeriod) {
  auto t = Wave(kWaveTriangle, 8, 8);
  // Counter 0, 2, 4, 6, 8, 10, 12, 14 of period 8: up to the top, then down.
  EXPECT_EQ(t, (std::vector<int>{0, 31, 63, 95, 127, 95, 63, 31}));
  auto s = Wave(kWaveSawtooth, 4, 8);
  // Period 4 ramps by 127/4 per step, truncated, and restarts at 0 on step 4.
  EXPECT_EQ(s, (std::vector<int>{0, 31, 63, 95, 0, 31, 63, 95}));
}

TEST(WaveformValues, BandLimitsAndSlopes) {
  // Square inside 20..60.
  auto v = Wave(kWaveSquare, 4, 4, {20, 60, 20, 60});
  // The square starts at the band's top, so steps 0 and 1 hold 60 and steps 2 and 3 hold 20.
  EXPECT_EQ(v, (std::vector<int>{60, 60, 20, 20}));
  // Left 0..127, right 0..0: the top falls toward the right edge.
  auto sq = Wave(kWaveSquare, 2, 4, {0, 127, 0, 0});
  // hi at i = 0 (127), lo at 1, hi at 2 (127 − 63.5 = 63.5), lo at 3.
  EXPECT_EQ(sq, (std::vector<int>{127, 0, 63, 0}));
}

TEST(WaveformValues, RandomStaysInsideTheBand) {
  // Each of the 200 values must fall in 30..40.
  auto v = Wave(kWaveRandom, 1, 200, {30, 40, 30, 40});
  for (int x : v) {
    EXPECT_GE(x, 30);
    EXPECT_LE(x, 40);
  }
}

}  // namespace
}  // namespace kv
