// Compressor: a gain that follows level x track gain x 5000 over the running sum of the last
// 256 positive left peaks, re-aimed every 11 frames and approached in 10 increments.
#include <algorithm>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/fx_common.h"
#include "audio/render_state.h"

namespace kv {
namespace {

int32_t Clip(double v) {
  return fx::Trunc(std::clamp(v, -32767.0, 32767.0));
}

}  // namespace

int ApplyCompressor(Studio& studio, const EffectRegion& region, StepQuery& query, double leftGain) {
  std::array<int32_t, 256>& ring = RenderStateOf(studio).peakRing;
  ring.fill(30000);
  int64_t sum = 7680000;
  uint8_t write = 0;
  uint8_t read = 1;
  double gain = 1.0;
  double increment = 0.0;
  int sinceTarget = 0;  // frames since the last target, 0..10

  StepSource source(query, effect::kCompressor);
  StepWalk walk(region);
  while (walk.Next()) {
    if (!walk.First() && !ContinueRender(studio)) return 0;
    const EffectStepValue& v = source.At(walk.bar, walk.step);
    const int level = (v.level == 0 || v.level == 255) ? 1 : v.level;
    const double target = level * leftGain * 5000;
    int32_t* f = region.frames + 2 * static_cast<size_t>(walk.begin);
    for (int i = 0; i < walk.length; ++i, f += 2) {
      if (sinceTarget == 0) {
        double aim = sum > 0 ? target / static_cast<double>(sum) : 1.0;
        if (aim < 1.0) aim = 1.0;
        if (region.mono && aim > 4.0) aim = 4.0;
        increment = (aim - gain) * 0.1;
      } else {
        gain += increment;
      }
      sinceTarget = sinceTarget == 10 ? 0 : sinceTarget + 1;

      const int32_t left = f[0];
      f[0] = Clip(left * gain);
      f[1] = region.mono ? f[0] : Clip(f[1] * gain);
      if (left > 0) {
        sum += left - ring[read];
        ring[write] = left;
        ++write;
        ++read;
      }
    }
  }
  return 1;
}

}  // namespace kv
