// The filter and gain stage against its integer arithmetic written out plainly, with steady
// settings: 16-bit material, values at the edge of what 32-bit window sums hold, and values that
// use all 32 bits (whose filtered values and products no longer fit the narrow paths) must all
// come out exactly.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/render_state.h"
#include "platform/scripted_user.h"
#include "song/studio.h"

namespace kv {
namespace {

constexpr int kSamplesPerBar = 9696;  // 101 frames a step: pairs of frames and one more
constexpr int kFrames = 2000;
constexpr int kRate = 44100;
constexpr int kVolume = 100, kPan = 20;

// Filter settings: levels (255 = the filter is off) and mixes.
struct Filters {
  int hiLevel, hiMix, loLevel, loMix;
};

class SteadyQuery : public StepQuery {
 public:
  explicit SteadyQuery(const Filters& f) : f_(f) {}
  EffectStepValue At(int, int, int effect, int) override {
    EffectStepValue v;
    v.more = false;
    switch (effect) {
      case effect::kHiFilter:
        v.level = static_cast<uint8_t>(f_.hiLevel);
        v.parameter = static_cast<int16_t>(f_.hiMix);
        break;
      case effect::kLowFilter:
        v.level = static_cast<uint8_t>(f_.loLevel);
        v.parameter = static_cast<int16_t>(f_.loMix << 8);
        break;
      case effect::kVolume:
        v.level = kVolume;
        break;
      case effect::kPan:
        v.level = kPan;
        break;
      default:
        v.level = 255;
    }
    return v;
  }

 private:
  Filters f_;
};

int64_t Weight(int mix) {
  return mix == 0 || mix == 127 ? 256 : static_cast<int64_t>(FilterCurve(mix) / 127.0 * 256);
}

// Running means over the last `window` inputs (zeros before the first), blended by the mix
// weights, times each side's gain / 16384, all toward zero.
std::vector<int32_t> Expected(const std::vector<int32_t>& in, bool mono, const Filters& f) {
  const int hi = HiFilterWindow(f.hiLevel == 255 ? 127 : f.hiLevel, kRate);
  const bool loOn = f.loLevel != 255;
  const int lo = loOn ? LowFilterWindow(f.loLevel, kRate, hi) : 1;
  const int64_t g = 2 * kVolume;
  const int64_t gains[2] = {(128 - kPan) * g * 2, kPan * g * 2};
  std::vector<int32_t> out(2 * kFrames);
  for (int n = 0; n < kFrames; ++n) {
    int64_t filtered[2];
    for (int c = 0; c < (mono ? 1 : 2); ++c) {
      const auto mean = [&](int window) {
        int64_t sum = 0;
        for (int k = 0; k < window && n - k >= 0; ++k) sum += in[2 * (n - k) + c];
        return sum / window;
      };
      const int64_t x = in[2 * n + c];
      filtered[c] = x;
      if (hi > 1) filtered[c] = ((256 - Weight(f.hiMix)) * x + Weight(f.hiMix) * mean(hi)) / 256;
      if (loOn) filtered[c] -= Weight(f.loMix) * mean(lo) / 256;
    }
    if (mono) filtered[1] = filtered[0];
    for (int c = 0; c < 2; ++c)
      out[2 * n + c] = static_cast<int32_t>(filtered[c] * gains[c] / 16384);
  }
  return out;
}

// Material whose magnitudes reach `top`: 16-bit noise; noise on square waves just below and
// above 2^23 (where 32-bit window sums stop being safe); or full-scale square waves, where at
// each edge the Low Filter's mean has the other sign, so the filtered values pass 32 bits.
std::vector<int32_t> Material(int32_t top) {
  std::vector<int32_t> in(2 * kFrames);
  uint32_t noise = 5;
  for (size_t i = 0; i < in.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    const int32_t low = static_cast<int32_t>(noise >> 16) - 32768;
    const bool high = (i / 2 + 150 * (i % 2)) / 300 % 2 == 0;
    in[i] = top <= 32768 ? low : (high ? top - 32768 : -top + 32768) + low;
  }
  return in;
}

TEST(FilterArithmetic, NarrowAndWideValuesComeOutExactly) {
  ScriptedUser user;
  Studio studio{user};
  RenderState& state = RenderStateOf(studio);
  state.renderTarget = 0;
  state.playing = true;
  const bool avx2 = state.avx2;
  const Filters settings[] = {
      {70, 90, 60, 40},   // both filters, blended
      {5, 0, 255, 0},     // a long Hi Filter window alone
      {255, 0, 100, 127}  // the Low Filter alone
  };
  const int32_t tops[] = {32768, (1 << 23) - 1, (1 << 23) + 32768, INT32_MAX - 32768};
  for (const Filters& f : settings) {
    for (const int32_t top : tops) {
      for (const bool mono : {false, true}) {
        for (const bool wider : {false, avx2}) {
          state.avx2 = wider;
          std::vector<int32_t> in = Material(top);
          EffectRegion region;
          region.frames = in.data();
          region.count = kFrames;
          region.samplesPerBar = kSamplesPerBar;
          region.rate = kRate;
          region.mono = mono;
          std::vector<int32_t> dest(2 * kFrames);
          FilterGainTarget target;
          target.frames = dest.data();
          target.overwrite = true;
          FilterCache cache;  // filled by the first run, read by the second
          target.cache = &cache;
          for (int run = 0; run < 2; ++run) {
            SteadyQuery query(f);
            ASSERT_EQ(ApplyFilterGainStage(studio, region, query, target), 1);
            EXPECT_EQ(dest, Expected(in, mono, f))
                << "levels " << f.hiLevel << "/" << f.loLevel << " top " << top
                << (mono ? " mono" : " stereo") << " run " << run << (wider ? " avx2" : "");
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kv
