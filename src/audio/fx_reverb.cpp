// Reverb and Gated Reverb: a feedback delay on the region itself. A track Reverb eases its
// feedback in at the start of the region and out at its end; a master Reverb continues the
// previous bar's tail.
#include <algorithm>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/fx_common.h"
#include "audio/render_state.h"
#include "audio/vector_units.h"

namespace kv {
namespace {

constexpr int kRampFrames = 100;

// Where delayed reads come from: the region, the frames before it, the previous bar.
struct DelayedReader {
  const int32_t* frames;
  int64_t history;  // values before `frames` that may be read
  PreviousBar previous;

  int32_t operator()(int64_t at) const {  // value index relative to the region
    if (at >= -history) return frames[at];
    if (previous.frames != nullptr) {
      const int64_t p = 2 * static_cast<int64_t>(previous.count) + at + history;
      if (p >= 0) return previous.frames[p];
    }
    return 0;
  }
};

// Frames [begin, end) with the steady feedback weight: each value gains the value `delay` frames
// earlier (one value earlier when crossed) x weight / 256, toward zero. The weight is at most
// 255, so the product is a whole number below 2^39 and value x (weight / 256) is that product
// over 256 exactly in a double, whose truncation fits 32 bits. The loop runs in runs no longer
// than the read distance, so that no run reads what it writes and the compiler may vectorize it.
#if KV_X86_VECTORS
// out[k] += in[k] x scale toward zero, four values at a time where the processor has AVX2;
// gives the values it did.
KV_AVX2_FUNCTION int64_t AddScaledAvx2(int32_t* __restrict out, const int32_t* __restrict in,
                                       int64_t values, double scale) {
  const __m256d factor = _mm256_set1_pd(scale);
  int64_t k = 0;
  for (; k + 4 <= values; k += 4) {
    const __m256d v = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
    auto* o = reinterpret_cast<__m128i*>(out + k);
    _mm_storeu_si128(
        o, _mm_add_epi32(_mm_loadu_si128(o), _mm256_cvttpd_epi32(_mm256_mul_pd(v, factor))));
  }
  return k;
}
#endif

void AddDelayed(int32_t* frames, int64_t begin, int64_t end, int64_t delay, int crossed,
                int64_t weight, bool mono, bool avx2) {
  const int64_t distance = 2 * delay + crossed;  // in values
  const double scale = static_cast<double>(weight) / 256;
  if (mono) {
    for (int64_t n = begin; n < end; ++n) {
      int32_t* f = frames + 2 * n;
      f[0] += fx::Trunc(f[-distance] * scale);
      f[1] = f[0];
    }
    return;
  }
  for (int64_t j = 2 * begin; j < 2 * end;) {
    const int64_t runEnd = std::min(2 * end, j + distance);
    int32_t* __restrict out = frames + j;
    const int32_t* __restrict in = frames + j - distance;
    const int64_t values = runEnd - j;
    int64_t k = 0;
#if KV_X86_VECTORS
    if (avx2) k = AddScaledAvx2(out, in, values, scale);
#else
    (void)avx2;
#endif
    for (; k < values; ++k) out[k] += fx::Trunc(in[k] * scale);
    j = runEnd;
  }
}

int ApplyFeedbackDelay(Studio& studio, const EffectRegion& region, StepQuery& query, int code,
                       int instance, PreviousBar previous) {
  const bool gated = code == effect::kGatedReverb;
  const bool avx2 = RegionState(studio, region).avx2;
  const bool trackReverb = !gated && !region.master;
  const int channels = region.mono ? 1 : 2;
  const DelayedReader read{region.frames, 2 * static_cast<int64_t>(std::max(region.history, 0)),
                           region.master ? previous : PreviousBar{}};

  StepSource source(query, code, instance);
  StepWalk walk(region);
  double previousFeedback = 0.0;
  while (walk.Next()) {
    if (!walk.First() && !ContinueRender(studio, RegionState(studio, region))) return 0;
    const EffectStepValue& v = source.At(walk.bar, walk.step);
    const int64_t delay =
        std::max<int64_t>(0, static_cast<int64_t>(region.rate) * v.parameter / 1000);
    const int level = v.level == 255 ? 0 : std::min<int>(v.level, 127);
    const double feedback = level / (gated ? 160.0 : 256.0);
    const int64_t weight = fx::Trunc(feedback * 256);

    // Feedback ramps: eased in at a track Reverb's start, blended when it changes, eased out
    // over a track Reverb's last block.
    const int easeIn = (trackReverb && walk.First()) ? std::min(kRampFrames, walk.length) : 0;
    const int change =
        (!walk.First() && feedback != previousFeedback) ? std::min(kRampFrames, walk.length) : 0;
    const int fade = (trackReverb && walk.Last()) ? std::min(kRampFrames, walk.length) : 0;
    const int fadeStart = walk.length - fade;

    if (delay > 0) {
      // Frames with the steady feedback whose reads lie in the region or its history take the
      // plain loop below; the others (ramps, reads further back, a Gated Reverb's start) the
      // general one. Both give the same values.
      const int crossed = v.crossDelay ? 1 : 0;
      int64_t firstPlain = delay + (crossed - read.history + 1) / 2;  // reads at >= -history
      if (crossed - read.history < 0) firstPlain = delay - (read.history - crossed) / 2;
      if (gated && !region.master) firstPlain = std::max(firstPlain, delay);
      const int plainBegin = static_cast<int>(std::clamp<int64_t>(
          std::max<int64_t>(std::max(easeIn, change), firstPlain - walk.begin), 0, walk.length));
      const int plainEnd = std::max(plainBegin, fadeStart);
      for (int i = 0; i < walk.length; ++i) {
        if (i == plainBegin && plainBegin < plainEnd) {
          AddDelayed(region.frames, walk.begin + i, walk.begin + plainEnd, delay, crossed, weight,
                     region.mono, avx2);
          i = plainEnd - 1;
          continue;
        }
        const int64_t n = walk.begin + i;
        if (gated && !region.master && n < delay) continue;  // no history: unchanged
        double g = feedback;
        bool ramped = false;
        if (i < easeIn) {
          g *= i / static_cast<double>(kRampFrames);
          ramped = true;
        }
        if (i < change) {
          g = fx::Ramp(previousFeedback, feedback, i, change);
          ramped = true;
        }
        if (i >= fadeStart) {
          g *= 1.0 - static_cast<double>(i - fadeStart) / fade;
          ramped = true;
        }
        int32_t* f = region.frames + 2 * n;
        // Cross-delayed reads are taken one value earlier (from the other channel).
        const int64_t at = 2 * (n - delay) - (v.crossDelay ? 1 : 0);
        for (int c = 0; c < channels; ++c) {
          const int64_t delayed = read(at + c);
          f[c] += ramped ? fx::Trunc(delayed * g) : static_cast<int32_t>(delayed * weight / 256);
        }
        if (region.mono) f[1] = f[0];
      }
    }
    previousFeedback = feedback;
  }
  return 1;
}

}  // namespace

int ApplyReverb(Studio& studio, const EffectRegion& region, StepQuery& query, int instance,
                PreviousBar previous) {
  return ApplyFeedbackDelay(studio, region, query, effect::kReverb, instance, previous);
}

int ApplyGatedReverb(Studio& studio, const EffectRegion& region, StepQuery& query, int instance) {
  return ApplyFeedbackDelay(studio, region, query, effect::kGatedReverb, instance, {});
}

}  // namespace kv
