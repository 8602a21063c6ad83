// The filter and gain stage against its integer arithmetic written out plainly, with steady
// settings: 16-bit material and values that use all 32 bits (whose filtered values and products
// no longer fit the narrow paths) must both come out exactly.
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
constexpr int kHiLevel = 70, kHiMix = 90;
constexpr int kLoLevel = 60, kLoMix = 40;
constexpr int kVolume = 100, kPan = 20;

class SteadyQuery : public StepQuery {
 public:
  EffectStepValue At(int, int, int effect, int) override {
    EffectStepValue v;
    v.more = false;
    switch (effect) {
      case effect::kHiFilter:
        v.level = kHiLevel;
        v.parameter = kHiMix;
        break;
      case effect::kLowFilter:
        v.level = kLoLevel;
        v.parameter = kLoMix << 8;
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
};

int64_t Weight(int mix) {
  return mix == 0 || mix == 127 ? 256 : static_cast<int64_t>(FilterCurve(mix) / 127.0 * 256);
}

// Running means over the last `window` inputs (zeros before the first), blended by the mix
// weights, times each side's gain / 16384, all toward zero.
std::vector<int32_t> Expected(const std::vector<int32_t>& in, bool mono) {
  const int hi = HiFilterWindow(kHiLevel, kRate);
  const int lo = LowFilterWindow(kLoLevel, kRate, hi);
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
      filtered[c] = ((256 - Weight(kHiMix)) * x + Weight(kHiMix) * mean(hi)) / 256;
      filtered[c] -= Weight(kLoMix) * mean(lo) / 256;
    }
    if (mono) filtered[1] = filtered[0];
    for (int c = 0; c < 2; ++c)
      out[2 * n + c] = static_cast<int32_t>(filtered[c] * gains[c] / 16384);
  }
  return out;
}

TEST(FilterArithmetic, NarrowAndWideValuesComeOutExactly) {
  ScriptedUser user;
  Studio studio{user};
  RenderState& state = RenderStateOf(studio);
  state.renderTarget = 0;
  state.playing = true;
  const bool avx2 = state.avx2;
  for (const bool full : {false, true}) {
    for (const bool mono : {false, true}) {
      for (const bool wider : {false, avx2}) {
        state.avx2 = wider;
        // 16-bit noise, or full-scale square waves with noise in the low bits: at each edge the
        // Low Filter's mean has the other sign, so the filtered values pass 32 bits.
        std::vector<int32_t> in(2 * kFrames);
        uint32_t noise = 5;
        for (size_t i = 0; i < in.size(); ++i) {
          noise = noise * 1664525u + 1013904223u;
          const int32_t low = static_cast<int32_t>(noise >> 16) - 32768;
          const bool high = (i / 2 + 150 * (i % 2)) / 300 % 2 == 0;
          in[i] = full ? (high ? INT32_MAX - 65536 : INT32_MIN + 65536) + low : low;
        }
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
          SteadyQuery query;
          ASSERT_EQ(ApplyFilterGainStage(studio, region, query, target), 1);
          EXPECT_EQ(dest, Expected(in, mono))
              << (full ? "32-bit" : "16-bit") << (mono ? " mono" : " stereo") << " run " << run
              << (wider ? " avx2" : "");
        }
      }
    }
  }
}

}  // namespace
}  // namespace kv
