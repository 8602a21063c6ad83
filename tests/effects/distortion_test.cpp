#include "audio/effect_codes.h"
#include "effects/effects_test_support.h"

namespace kv::test {
namespace {

class DistortionTest : public EffectsTest {};

struct DriveCase {
  int drive;
  int32_t in;
  int32_t out;
};

TEST_F(DistortionTest, DriveDividesAndClipsAgainstTenTimesThePeak) {
  // Peak 1000: H = 10000. Drive 10: k = 7, nothing clips. Drive 100: k = 33, C = 303.
  const DriveCase cases[] = {
      {10, 1000, 1428},   {10, -1000, -1428}, {10, 500, 714},  {10, -3, -4},
      {100, 1000, 303},   {100, 100, 303},    {100, 101, 303}, {100, 50, 151},
      {100, -1000, -303}, {0, 1000, 1000},    {255, 7, 7},
  };
  for (const DriveCase& c : cases) {
    query.Set(effect::kDistortion, {Level(c.drive, 127)});
    Frames f = Constant(4, 1000, c.in);  // the left channel sets the peak
    EffectRegion region = Region(f);
    ASSERT_EQ(ApplyDistortion(studio, region, query), 1);
    EXPECT_EQ(f.R(0), c.out) << "drive " << c.drive << " in " << c.in;
  }
}

TEST_F(DistortionTest, MixBlendsWithIntegerWeightsAndRampsOnChange) {
  // Step 1 mix 127 (distorted only), steps 2.. mix 64: weights 126 dry / 129 wet.
  query.Set(effect::kDistortion, {Level(10, 127), Level(10, 64)});
  Frames f = Constant(12, 1000, 1000);
  EffectRegion region = Region(f);
  ASSERT_EQ(ApplyDistortion(studio, region, query), 1);
  EXPECT_EQ(f.L(0), 1428);
  EXPECT_EQ(f.L(4), 1428);  // ramp starts at the old weights
  EXPECT_LT(f.L(7), 1428);
  EXPECT_GT(f.L(7), 1211);
  EXPECT_EQ(f.L(8), 1211);  // (126 x 1000 + 129 x 1428) / 256
}

}  // namespace
}  // namespace kv::test
