// Modulator: ring modulation by a sine oscillator read from the studio's sine table, tuned by
// the note in the parameter and the fine tuning in the level.
#include <algorithm>
#include <cmath>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/fx_common.h"
#include "audio/render_state.h"

namespace kv {
namespace {

constexpr int kRampFrames = 200;
constexpr double kPhaseWrap = 6280.0;

double FineTuning(int level) {
  if (level == 64 || level == 255) return 0.0;
  return level > 64 ? (level - 63) * 0.375 : (level - 64) * 0.375;
}

// Dry fraction of a mix level: 127 is the modulated signal only.
double DryFraction(int mix) {
  return mix == 127 ? 0.0 : (128 - mix) / 128.0;
}

}  // namespace

int ApplyModulator(Studio& studio, const EffectRegion& region, StepQuery& query, double* phaseOut) {
  const int channels = region.mono ? 1 : 2;
  const auto& table = studio.sineTable;

  StepSource source(query, effect::kModulator);
  StepWalk walk(region);
  double phase = 0.0;
  double previousStep = 0.0;
  double previousDry = 1.0;
  while (walk.Next()) {
    if (!walk.First() && !ContinueRender(studio, RegionState(studio, region))) return 0;
    const EffectStepValue& v = source.At(walk.bar, walk.step);
    const int mix = std::min(v.parameter & 0xFF, 127);
    const int note = static_cast<int8_t>((v.parameter >> 8) & 0xFF);
    const double step = std::pow(2.0, (note - 12 + FineTuning(v.level)) / 12.0) * 400000.0 /
                        std::max(region.rate, 1);
    const double dry = DryFraction(mix);
    const int64_t dryWeight = fx::Trunc(dry * 256);
    const int64_t wetWeight = fx::Trunc((1.0 - dry) * 256);
    const int ramp =
        (!walk.First() && step != previousStep) ? std::min(kRampFrames, walk.length) : 0;

    int32_t* f = region.frames + 2 * static_cast<size_t>(walk.begin);
    for (int i = 0; i < walk.length; ++i, f += 2) {
      const int64_t s = table[static_cast<size_t>(phase)];
      double advance = step;
      if (i < ramp) {
        // Oscillator and mix move together from the previous setting to this one.
        advance = fx::Ramp(previousStep, step, i, ramp);
        const double d = fx::Ramp(previousDry, dry, i, ramp);
        for (int c = 0; c < channels; ++c) {
          const int32_t x = f[c];
          f[c] = fx::Trunc(d * x + (1.0 - d) * static_cast<int32_t>(x * s / 4096));
        }
      } else {
        for (int c = 0; c < channels; ++c) {
          const int32_t x = f[c];
          f[c] = fx::Blend256(dryWeight, x, wetWeight, static_cast<int32_t>(x * s / 4096));
        }
      }
      if (region.mono) f[1] = f[0];
      phase += advance;
      // The same as subtracting 6280 for any step below it; also safe for larger ones.
      if (phase >= kPhaseWrap) phase = std::fmod(phase, kPhaseWrap);
    }
    previousStep = step;
    previousDry = dry;
  }
  if (phaseOut) *phaseOut = phase;
  return 1;
}

}  // namespace kv
