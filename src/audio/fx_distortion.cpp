// Distortion: values multiplied by the drive and divided back by a drive-dependent divisor,
// clipped at ten times the region's positive peak, blended with the dry signal.
#include <algorithm>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/fx_common.h"
#include "audio/render_state.h"

namespace kv {
namespace {

constexpr int kRampFrames = 200;

// Drive 1 gives k = 0 and so divisor 1; otherwise e.g. drive 100 gives 100 / 3 = 33.
int Divisor(int drive) {
  int k;
  if (drive < 32)
    k = drive * 3 / 4;
  else if (drive < 64)
    k = drive * 2 / 3;
  else if (drive < 96)
    k = drive / 2;
  else
    k = drive / 3;
  return k == 0 ? drive : k;
}

// Values whose product with the drive passes the threshold saturate at threshold / divisor, the
// value the linear part reaches there; with a threshold of 0 every value becomes 0.
struct Shaper {
  int64_t drive, threshold, divisor, clip;
  int32_t operator()(int32_t x) const {
    // The int64 drive widens x first, so the product cannot overflow.
    const int64_t y = x * drive;
    if (y > threshold) return static_cast<int32_t>(clip);
    if (y < -threshold) return static_cast<int32_t>(-clip);
    return static_cast<int32_t>(y / divisor);
  }
};

}  // namespace

int ApplyDistortion(Studio& studio, const EffectRegion& region, StepQuery& query) {
  const int channels = region.mono ? 1 : 2;
  int64_t peak = 0;
  // Both channels of every frame count, and only positive values raise the peak.
  for (int i = 0; i < region.count * 2; ++i) peak = std::max<int64_t>(peak, region.frames[i]);
  const int64_t threshold = peak * 10;

  StepSource source(query, effect::kDistortion);
  StepWalk walk(region);
  double previousWet = 0.0;
  while (walk.Next()) {
    // Between steps the render may be stopped, and 0 is returned.
    if (!walk.First() && !ContinueRender(studio, RegionState(studio, region))) return 0;
    const EffectStepValue& v = source.At(walk.bar, walk.step);
    const int drive = (v.level == 0 || v.level == 255) ? 1 : std::min<int>(v.level, 127);
    const int divisor = Divisor(drive);
    const Shaper shape{drive, threshold, divisor, threshold / divisor};
    const int mix = std::clamp<int>(v.parameter, 0, 127);
    // Mix 64 gives wet 0.5039, so the weights below are 129 and 126; they are truncated apart and
    // need not sum to 256.
    const double wet = (mix == 0 || mix == 127) ? 1.0 : mix / 127.0;
    const int64_t wetWeight = fx::Trunc(wet * 256);
    const int64_t dryWeight = fx::Trunc((1.0 - wet) * 256);
    // Only later steps whose wet differs from the step before ramp, over at most 200 frames.
    const int ramp = (!walk.First() && wet != previousWet) ? std::min(kRampFrames, walk.length) : 0;

    int32_t* f = region.frames + 2 * static_cast<size_t>(walk.begin);
    for (int i = 0; i < walk.length; ++i, f += 2) {
      for (int c = 0; c < channels; ++c) {
        const int32_t x = f[c];
        const int32_t d = shape(x);
        if (i < ramp) {
          // The weight starts at the old wet and reaches (ramp - 1) / ramp of the way.
          const double w = fx::Ramp(previousWet, wet, i, ramp);
          f[c] = fx::Trunc((1.0 - w) * x + w * d);
        } else {
          f[c] = fx::Blend256(dryWeight, x, wetWeight, d);
        }
      }
      if (region.mono) f[1] = f[0];
    }
    previousWet = wet;
  }
  return 1;
}

}  // namespace kv
