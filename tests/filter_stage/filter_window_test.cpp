// The filter and gain stage's output window and its cache of filtered values: a run limited to
// frames [first, limit), and a run taking filtered values from a cache another run filled, give
// exactly the frames of a plain run over the whole region.
#include <gtest/gtest.h>

#include <vector>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/render_state.h"
#include "platform/scripted_user.h"
#include "song/studio.h"

namespace kv {
namespace {

constexpr int kSamplesPerBar = 3840;  // 40 frames a step
constexpr int kFrames = 3000;

EffectStepValue Value(int level, int parameter = 0) {
  EffectStepValue v;
  v.level = static_cast<uint8_t>(level);
  v.parameter = static_cast<int16_t>(parameter);
  v.more = true;
  return v;
}

// Filter levels and gains that change every few steps (so windows change and gains ramp);
// `shift` moves the pattern by steps, as another placement of the same frames would.
class PatternQuery : public StepQuery {
 public:
  explicit PatternQuery(int shift, bool noteLength) : shift_(shift), noteLength_(noteLength) {}
  EffectStepValue At(int bar, int step, int effect, int) override {
    const int s = bar * 96 + step + shift_;
    switch (effect) {
      case effect::kHiFilter:
        return s % 24 < 12 ? Value(70, 90) : Value(30, 127);
      case effect::kLowFilter:
        return s % 40 < 30 ? Value(60, 40 << 8) : Value(255);
      case effect::kVolume:
        return Value(s / 7 % 2 ? 100 : 64);
      case effect::kPan:
        return Value(s % 50 < 25 ? 64 : 20);
      case effect::kNoteLength:
        return noteLength_ ? Value(100) : EffectStepValue{};
      default:
        return EffectStepValue{};
    }
  }

 private:
  int shift_;
  bool noteLength_;
};

class FilterWindowTest : public ::testing::Test {
 protected:
  FilterWindowTest() {
    RenderState& state = RenderStateOf(studio);
    state.renderTarget = 0;
    state.playing = true;
    uint32_t noise = 99;
    input.resize(2 * kFrames);
    for (int32_t& v : input) {
      noise = noise * 1664525u + 1013904223u;
      v = static_cast<int32_t>(noise >> 16) - 32768;
    }
  }

  EffectRegion Region(bool mono, int step) {
    EffectRegion r;
    r.frames = input.data();
    r.count = kFrames;
    r.step = step;
    r.samplesPerBar = kSamplesPerBar;
    r.mono = mono;
    return r;
  }

  // Frames [first, limit) of a run added onto `base`.
  std::vector<int32_t> Run(const EffectRegion& region, PatternQuery query, FilterGainTarget target,
                           int first, int limit) {
    std::vector<int32_t> dest(2 * static_cast<size_t>(limit - first), 7);
    target.frames = dest.data();
    target.first = first;
    target.limit = limit;
    EXPECT_EQ(ApplyFilterGainStage(studio, region, query, target), 1);
    return dest;
  }

  ScriptedUser user;
  Studio studio{user};
  std::vector<int32_t> input;
};

TEST_F(FilterWindowTest, WindowAndCacheGiveThePlainFrames) {
  struct Case {
    bool mono;
    int first, limit;
    int sign, level;
    bool noteLength;
  };
  const Case cases[] = {
      {false, 0, kFrames, 1, 256, false},   {false, 1000, 2500, 1, 140, false},
      {true, 257, kFrames, 0, 256, true},   {false, 1999, 2000, 0, 76, true},
      {true, 2900, kFrames, 1, 256, false}, {false, 100, 300, 1, 256, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "first " << k.first << " limit " << k.limit);
    FilterGainTarget target;
    target.sign = k.sign;
    target.hitLevel = k.level;
    target.noteFrames = k.noteLength ? 500 : 0;
    target.noteStart = 30;
    for (int shift : {0, 5}) {
      const EffectRegion region = Region(k.mono, shift);
      const std::vector<int32_t> whole =
          Run(region, PatternQuery(shift, k.noteLength), target, 0, kFrames);
      const std::vector<int32_t> expected(whole.begin() + 2 * k.first, whole.begin() + 2 * k.limit);
      EXPECT_EQ(Run(region, PatternQuery(shift, k.noteLength), target, k.first, k.limit), expected);

      // A cache filled by a run of another placement and window, then used.
      FilterCache cache;
      FilterGainTarget filler = target;
      filler.cache = &cache;
      filler.hitLevel = 256;
      Run(Region(k.mono, 0), PatternQuery(0, false), filler, 600, kFrames);
      EXPECT_FALSE(cache.ranges.empty());
      FilterGainTarget cached = target;
      cached.cache = &cache;
      EXPECT_EQ(Run(region, PatternQuery(shift, k.noteLength), cached, k.first, k.limit), expected);
    }
  }
}

}  // namespace
}  // namespace kv
