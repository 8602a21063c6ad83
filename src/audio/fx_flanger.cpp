// Flanger: a feedback comb on the region itself, its delay set by the delay setting and moved
// by the level, with ramps when it turns on, off or moves.
#include <algorithm>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/fx_common.h"
#include "audio/render_state.h"

namespace kv {
namespace {

constexpr int kRampFrames = 500;
constexpr double kFadePerFrame = 0.002;

int FlangerDelay(int level, int setting, int rate, int stepFrames) {
  if (level == 255) return 0;
  const int64_t base = static_cast<int64_t>(rate) * setting * 20 / 128000;
  const int64_t delay = base + ((64 - level) * base) / 128;
  return static_cast<int>(std::clamp<int64_t>(delay, 0, stepFrames));
}

}  // namespace

int ApplyFlanger(Studio& studio, const EffectRegion& region, StepQuery& query, int instance,
                 bool tailFade) {
  const int channels = region.mono ? 1 : 2;
  int32_t* frames = region.frames;

  StepSource source(query, effect::kFlanger, instance);
  StepWalk walk(region);
  int previousDelay = 0;
  while (walk.Next()) {
    if (!walk.First() && !ContinueRender(studio, RegionState(studio, region))) return 0;
    const EffectStepValue& v = source.At(walk.bar, walk.step);
    const int setting = v.parameter & 0xFF;
    const int64_t feedback = static_cast<int8_t>((v.parameter >> 8) & 0xFF);
    const int delay = FlangerDelay(v.level, setting, region.rate, walk.stepFrames);
    const int ramp =
        (!walk.First() && delay != previousDelay) ? std::min(kRampFrames, walk.length) : 0;
    const int tail =
        (tailFade && delay > 0 && walk.Last()) ? std::min(kRampFrames, walk.length) : 0;
    const int tailStart = walk.length - tail;

    for (int i = 0; i < walk.length; ++i) {
      int d = delay;
      double weight = 1.0;
      if (i < ramp) {
        if (previousDelay == 0) {
          weight = kFadePerFrame * i;
        } else if (delay == 0) {
          d = previousDelay;
          weight = 1.0 - kFadePerFrame * i;
        } else {
          d = previousDelay + (delay - previousDelay) * i / ramp;
        }
      }
      if (i >= tailStart) weight *= 1.0 - static_cast<double>(i - tailStart) / tail;

      const int n = walk.begin + i;
      if (d == 0 || n < d) continue;  // off, or no history yet: unchanged
      int32_t* f = frames + 2 * static_cast<size_t>(n);
      // Same channel d frames back; cross-delayed one value later (left takes the right value,
      // right the left value of the frame after).
      const int32_t* back = frames + 2 * static_cast<size_t>(n - d) + (v.crossDelay ? 1 : 0);
      for (int c = 0; c < channels; ++c) {
        const int64_t delayed = back[c];
        if (weight == 1.0)
          f[c] += static_cast<int32_t>(delayed * feedback / 200);
        else
          f[c] += fx::Trunc(delayed * feedback / 200.0 * weight);
      }
      if (region.mono) f[1] = f[0];
    }
    previousDelay = delay;
  }
  return 1;
}

}  // namespace kv
