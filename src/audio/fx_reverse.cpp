// Reverse: the whole region read backwards from a scratch copy, blended with the dry signal by
// the level as mix.
#include <algorithm>
#include <cstring>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/fx_common.h"
#include "audio/render_state.h"

namespace kv {
namespace {

constexpr int kRampFrames = 50;

}  // namespace

int ApplyReverse(Studio& studio, const EffectRegion& region, StepQuery& query) {
  if (region.count <= 0) return 1;
  int32_t* copy = RenderScratch(RegionState(studio, region), region.count);
  if (copy == nullptr) return 0;
  std::memcpy(copy, region.frames, sizeof(int32_t) * 2 * static_cast<size_t>(region.count));
  const int channels = region.mono ? 1 : 2;

  StepSource source(query, effect::kReverse);
  StepWalk walk(region);
  double previousWet = 0.0;
  while (walk.Next()) {
    if (!walk.First() && !ContinueRender(studio, RegionState(studio, region))) return 0;
    const EffectStepValue& v = source.At(walk.bar, walk.step);
    const int mix = v.level == 255 ? 0 : std::min<int>(v.level, 127);
    const double wet = mix / 127.0;
    const int64_t wetWeight = fx::Trunc(wet * 256);
    const int64_t dryWeight = fx::Trunc((1.0 - wet) * 256);
    const int ramp = (!walk.First() && wet != previousWet) ? std::min(kRampFrames, walk.length) : 0;

    for (int i = 0; i < walk.length; ++i) {
      const int n = walk.begin + i;
      const int64_t back = region.count - 1 - n;  // the reversed frame
      // Value index of the reversed frame's left value; with the cross-delay switch one value
      // further on, so left takes the frame's right value and right the next frame's left.
      const int64_t at = 2 * back + (v.crossDelay ? 1 : 0);
      int32_t* f = region.frames + 2 * static_cast<size_t>(n);
      for (int c = 0; c < channels; ++c) {
        const int64_t k = at + c;
        const int32_t r = k < 2 * static_cast<int64_t>(region.count) ? copy[k] : 0;
        const int32_t x = f[c];
        if (i < ramp) {
          const double w = fx::Ramp(previousWet, wet, i, ramp);
          f[c] = fx::Trunc((1.0 - w) * x + w * r);
        } else {
          f[c] = fx::Blend256(dryWeight, x, wetWeight, r);
        }
      }
      if (region.mono) f[1] = f[0];
    }
    previousWet = wet;
  }
  return 1;
}

}  // namespace kv
