/*
 * Checks the sample conversion helpers against frames worked out by hand. ChooseConvertPath picks
 * a path from the wanted source and output frame counts. ConvertSampleFrames reads mono or stereo
 * input and writes stereo 16-bit output, scaling the left and right channels by separate gains,
 * and mono input is copied to both channels. It may read one extra source frame as the end point
 * for in-between values. WidenBytes and the two fade functions work on raw buffers on their own.
 */
#include "audio/sample_convert.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/scripted_user.h"

namespace kv {
namespace {

// Each case gives its source, the frame counts that choose the path, the gains, and the exact
// stereo output expected.
struct ConvertCase {
  const char* name;
  std::vector<int16_t> src;  // interleaved, with the extra frame last when hasExtra
  int channels;
  bool hasExtra;
  // The ratio of source to output frames decides the path. For example, 4 to 8 doubles, 2 to 8
  // quadruples, and 3 to 2 or 2 to 3 interpolates.
  uint64_t srcWanted, outWanted;
  SampleGains gains;
  ConvertPath path;
  std::vector<int16_t> out;  // stereo frames
};

// Every expected frame below is worked out by hand from the conversion rules.
const ConvertCase kConvertCases[] = {
    {"copy_with_integer_gains",
     {100, -101, 7, 8},
     2,
     false,
     2,
     2,
     {0.5f, 1.0f},
     ConvertPath::Copy,
     {50, -101, 3, 8}},  // (-101 * 128) >> 8 would be -51; right is x256
    {"copy_shift_floors", {-101}, 1, false, 1, 1, {0.5f, 0.5f}, ConvertPath::Copy, {-51, -51}},
    {"every_2nd",
     {10, 20, 30, 40},
     1,
     false,
     4,
     2,
     {1, 1},
     ConvertPath::Every2nd,
     {10, 10, 30, 30}},
    {"every_4th",
     {1, 2, 3, 4, 5, 6, 7, 8},
     1,
     false,
     8,
     2,
     {1, 1},
     ConvertPath::Every4th,
     {1, 1, 5, 5}},
    {"double_halves_toward_zero",
     {10, 21, -5, -8},
     1,
     false,
     4,
     8,
     {1, 1},
     ConvertPath::Double,
     {10, 10, 15, 15, 21, 21, 8, 8, -5, -5, -6, -6, -8, -8, -8, -8}},
    {"double_uses_extra_frame",
     {100, 0, 200, 50},
     2,
     true,
     1,
     2,
     {1, 1},
     ConvertPath::Double,
     {100, 0, 150, 25}},
    {"quadruple",
     {0, 100, 200},
     1,
     true,
     2,
     8,
     {1, 1},
     ConvertPath::Quadruple,
     {0, 0, 25, 25, 50, 50, 75, 75, 100, 100, 125, 125, 150, 150, 175, 175}},
    {"quadruple_negative_rounds_toward_zero",
     {-1, -2},
     1,
     false,
     2,
     8,
     {1, 1},
     ConvertPath::Quadruple,
     {-1, -1, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -2, -2, -2, -2}},
    {"interpolate_3_to_2",
     {0, 0, 10, -10, 15, -15},
     2,
     false,
     3,
     2,
     {0.5f, 1.0f},
     ConvertPath::Interpolate,
     {0, 0, 6, -12}},
    {"interpolate_2_to_3_with_extra",
     {0, 30, 90},
     1,
     true,
     2,
     3,
     {1, 1},
     ConvertPath::Interpolate,
     {0, 0, 20, 20, 50, 50}},
    {"interpolate_repeats_last",
     {0, 30},
     1,
     false,
     2,
     3,
     {1, 1},
     ConvertPath::Interpolate,
     {0, 0, 20, 20, 30, 30}},
};

// In the doubling case, 10 and 21 give 15, while 21 and -5 give 8, and -5 and -8 give -6, halving
// toward zero. The last frame, with no extra frame after it, is repeated. In the 2-to-3 case,
// output frame 2 lies a third of the way from 30 to 90, giving 50.
TEST(ConvertSampleFrames, EveryPathGivesTheHandComputedFrames) {
  for (const ConvertCase& c : kConvertCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseConvertPath(c.srcWanted, c.outWanted), c.path);
    // The extra frame is not counted among the source frames; it is only read as the end point
    // after the last one.
    const uint64_t srcFrames = c.src.size() / c.channels - (c.hasExtra ? 1 : 0);
    // Filling the output with 12345 first makes any frame the conversion leaves unwritten fail the
    // comparison.
    std::vector<int16_t> out(c.out.size(), 12345);
    ConvertSampleFrames(c.src.data(), srcFrames, c.channels, c.hasExtra, c.srcWanted, c.outWanted,
                        out.data(), out.size() / 2, c.gains, nullptr);
    EXPECT_EQ(out, c.out);
  }
}

TEST(ConvertSampleFrames, InterpolationPumpsBetweenItsFourPieces) {
  ScriptedUser user;
  std::vector<int16_t> src(300, 1), out(2 * 200);
  // Converting 300 frames to 200 interpolates and pumps messages three times. With equal counts,
  // no pumps happen at all.
  ConvertSampleFrames(src.data(), 300, 1, false, 300, 200, out.data(), 200, {}, &user);
  EXPECT_EQ(user.pumps, 3);
  user.pumps = 0;
  ConvertSampleFrames(src.data(), 300, 1, false, 300, 300, out.data(), 200, {}, &user);
  EXPECT_EQ(user.pumps, 0);
}

TEST(WidenBytes, CentresEightBitSamples) {
  const uint8_t bytes[] = {0, 127, 128, 255};
  int16_t out[4];
  WidenBytes(bytes, out, 4);
  // An unsigned byte is centred on 128 and scaled by 256, so 0 gives -32768, 127 gives -256 and
  // 255 gives 32512.
  EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{-32768, -256, 0, 32512}));
}

// Builds interleaved stereo frames, all holding v.
std::vector<int16_t> Flat(size_t frames, int16_t v) {
  return std::vector<int16_t>(2 * frames, v);
}

TEST(Fades, AttackRampsTheHead) {
  auto f = Flat(10, 1000);
  FadeInHead16(f.data(), 10, 256);  // length 10 * 256 / 512 = 5
  EXPECT_EQ(f, (std::vector<int16_t>{0,    0,    200,  200,  400,  400,  600,  600,  800,  800,
                                     1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}));
  auto g = Flat(4, -1000);
  // 127 * 4 * 4 / 512 gives 3, which is also the cap of frames - 1. The ramp goes 0, -1000/3,
  // -2000/3 and then full.
  FadeInHead16(g.data(), 4, 127 * 4);  // length 3 (at most frames - 1)
  EXPECT_EQ(g, (std::vector<int16_t>{0, 0, -333, -333, -666, -666, -1000, -1000}));
  auto h = Flat(4, 1000);
  // An attack of 0 leaves the buffer unchanged.
  FadeInHead16(h.data(), 4, 0);
  EXPECT_EQ(h, Flat(4, 1000));
}

TEST(Fades, ReleaseRampsTheTailOverAtLeastFiftyFrames) {
  auto f = Flat(100, 1000);
  // A release of 0 still fades the last 50 frames. Frame 98 gets 1000 / 50 = 20, frame 50 gets
  // 980, and frame 49 lies before the ramp.
  FadeOutTail16(f.data(), 100, 0);  // length 50
  EXPECT_EQ(f[2 * 99], 0);
  EXPECT_EQ(f[2 * 98 + 1], 20);
  EXPECT_EQ(f[2 * 50], 980);
  EXPECT_EQ(f[2 * 49], 1000);
  auto g = Flat(200, -1000);
  FadeOutTail16(g.data(), 200, 127);  // length 127 * 200 / 128 = 198
  EXPECT_EQ(g[2 * 1], -1000);
  EXPECT_EQ(g[2 * 2], -1000 * 197 / 198);
  auto h = Flat(10, 1000);
  // The minimum of 50 frames is capped at 9 here, so frame 1 gets 1000 * 8 / 9 = 888.
  FadeOutTail16(h.data(), 10, 0);  // at most frames - 1 = 9
  EXPECT_EQ(h[0], 1000);
  EXPECT_EQ(h[2], 888);
  EXPECT_EQ(h[18], 0);
  auto one = Flat(1, 1000);
  // A single frame leaves no room for a ramp, so it stays as it was.
  FadeOutTail16(one.data(), 1, 64);
  EXPECT_EQ(one, Flat(1, 1000));
}

}  // namespace
}  // namespace kv
