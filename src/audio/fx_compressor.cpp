// Compressor: a gain that follows level x track gain x 5000 over the running sum of the last
// 256 positive left peaks, re-aimed every 11 frames and approached in 10 increments.
//
// The gain of a frame depends on the unscaled left values before it only, so each chunk of a
// step is done in two passes: a serial one that walks the peaks and the gain's approach, then
// one that scales and clips the chunk's frames, two values at a time where SSE2 is there.
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/fx_common.h"
#include "audio/render_state.h"

namespace kv {
namespace {

constexpr int kChunk = 256;

int32_t Clip(double v) {
  return fx::Trunc(std::min(std::max(v, -32767.0), 32767.0));
}

struct CompressorWalk {
  std::array<int32_t, 256>& ring;
  int64_t sum = 7680000;
  unsigned write = 0;
  unsigned read = 1;
  double gain = 1.0;
  double increment = 0.0;
  int sinceTarget = 0;  // frames since the last target, 0..10

  // The gains of `count` frames, moving the peak ring on over their left values.
  void Gains(const int32_t* f, int count, double target, bool mono, double* gains) {
    for (int i = 0; i < count; ++i) {
      if (sinceTarget == 0) {
        double aim = sum > 0 ? target / static_cast<double>(sum) : 1.0;
        if (aim < 1.0) aim = 1.0;
        if (mono && aim > 4.0) aim = 4.0;
        increment = (aim - gain) * 0.1;
      } else {
        gain += increment;
      }
      sinceTarget = sinceTarget == 10 ? 0 : sinceTarget + 1;
      gains[i] = gain;

      // Only positive peaks enter the ring. Audio changes sign unpredictably, so the ring moves
      // without a branch: every value is stored at the write position, which advances past a
      // peak only, so a value that is not a peak is overwritten by the next one (the entry at
      // the write position is never read before the ring has gone round).
      const int32_t left = f[2 * i];
      const unsigned peak = left > 0 ? 1 : 0;
      sum += (int64_t{left} - ring[read]) & -int64_t{peak};
      ring[write] = left;
      write = (write + peak) & 0xFF;
      read = (read + peak) & 0xFF;
    }
  }
};

// Frames times their gains, clipped to 16 bits; a mono region's right value is its left.
void Scale(int32_t* f, const double* gains, int count, bool mono) {
  int i = 0;
#if defined(__SSE2__)
  const __m128d lo = _mm_set1_pd(-32767.0);
  const __m128d hi = _mm_set1_pd(32767.0);
  const auto clip = [&](__m128d v) { return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, lo), hi)); };
  for (; i + 2 <= count; i += 2) {
    int32_t* p = f + 2 * i;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i out;
    if (mono) {
      const __m128d lefts = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i c = clip(_mm_mul_pd(lefts, _mm_loadu_pd(gains + i)));
      out = _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 1, 0, 0));
    } else {
      const __m128d first = _mm_cvtepi32_pd(v);
      const __m128d second = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)));
      const __m128i a = clip(_mm_mul_pd(first, _mm_set1_pd(gains[i])));
      const __m128i b = clip(_mm_mul_pd(second, _mm_set1_pd(gains[i + 1])));
      out = _mm_unpacklo_epi64(a, b);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
  }
#endif
  for (; i < count; ++i) {
    int32_t* p = f + 2 * i;
    p[0] = Clip(p[0] * gains[i]);
    p[1] = mono ? p[0] : Clip(p[1] * gains[i]);
  }
}

}  // namespace

int ApplyCompressor(Studio& studio, const EffectRegion& region, StepQuery& query, double leftGain) {
  std::array<int32_t, 256>& ring = RenderStateOf(studio).peakRing;
  ring.fill(30000);
  CompressorWalk state{ring};
  double gains[kChunk];

  StepSource source(query, effect::kCompressor);
  StepWalk walk(region);
  while (walk.Next()) {
    if (!walk.First() && !ContinueRender(studio)) return 0;
    const EffectStepValue& v = source.At(walk.bar, walk.step);
    const int level = (v.level == 0 || v.level == 255) ? 1 : v.level;
    const double target = level * leftGain * 5000;
    int32_t* f = region.frames + 2 * static_cast<size_t>(walk.begin);
    for (int done = 0; done < walk.length; done += kChunk) {
      const int count = std::min(kChunk, walk.length - done);
      state.Gains(f + 2 * done, count, target, region.mono, gains);
      Scale(f + 2 * done, gains, count, region.mono);
    }
  }
  return 1;
}

}  // namespace kv
