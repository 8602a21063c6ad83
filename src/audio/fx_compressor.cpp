// Compressor: a gain that follows level x track gain x 5000 over the running sum of the last
// 256 positive left peaks, re-aimed every 11 frames and approached in 10 increments.
//
// The gain of a frame depends on the unscaled left values before it only, so each chunk of a
// step is done in two passes: a serial one that follows the peaks and the gain's approach, then
// one that scales and clips the chunk's frames, several values at a time.
#include <algorithm>
#include <bit>
#include <cmath>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/fx_common.h"
#include "audio/render_state.h"
#include "audio/vector_units.h"

namespace kv {
namespace {

constexpr int kChunk = 256;
constexpr int kApproach = 10;  // increments after each target
constexpr int64_t kInitialPeak = 30000;

int32_t Clip(double v) {
  return fx::Trunc(std::min(std::max(v, -32767.0), 32767.0));
}

// `count` increments of `step` (= difference x 0.1) added one after another to `gain`, each sum
// rounded, into out[0..count), `gain` left at the last. While every sum stays inside the binade of
// `gain` (where doubles are whole multiples u of its last place) and step / u is not halfway
// between two whole numbers, each rounded sum is the one before plus step rounded to a multiple of
// u, so the sums are gain + j x that multiple, exactly, without waiting on each other. False when
// that does not hold; nothing is written then.
bool Approach(double& gain, double difference, double step, int count, double* out) {
  const uint64_t bits = std::bit_cast<uint64_t>(gain);
  const uint64_t exponent = bits >> 52;  // the sign bit is 0 for a positive gain
  if (!(gain > 0) || exponent <= 52 || exponent >= 0x7FF) return false;
  const double low = std::bit_cast<double>(exponent << 52);
  const double high = 2 * low;
  const double unit = std::bit_cast<double>((exponent - 52) << 52);
  // step / u, exactly: step is difference x 0.1 rounded, and rounding commutes with scaling by
  // a power of two, so one product gives it without waiting for step.
  const double units =
      difference * (0.1 * std::bit_cast<double>((0x3FF + 0x3FF + 52 - exponent) << 52));
  if (!(std::abs(units) < 0x1p50)) return false;
  const double whole = (units + 0x1.8p52) - 0x1.8p52;  // to the nearest whole number
  if (std::abs(units - whole) == 0.5) return false;
  const double move = whole * unit;
  const double last = gain + whole * (count * unit);
  // Every exact sum lies between gain and last + step: last + step must stay inside. Rounding
  // is monotonic, so a rounded last + step inside means the exact one is too.
  if (step >= 0 ? !(last + step < high) : !(last + step > low)) return false;
  for (int j = 1; j <= count; ++j) out[j - 1] = gain + j * move;
  gain = last;
  return true;
}

struct CompressorWalk {
  // The sum of the last 256 peaks, as the ring of peaks keeps it: the ring is written at w and
  // gives up the entry at w + 1, so one of the 256 initial 30000s is never taken out and after
  // k peaks the sum is 256 x 30000 - min(k, 255) x 30000 + the last min(k, 255) peaks. The
  // running total of the peaks after each of the last 256 peaks gives that.
  std::array<int64_t, 256>& totals;
  int64_t total = 0;  // of every peak so far
  uint64_t peaks = 0;
  double gain = 1.0;
  double difference = 0.0;  // aim - gain at the last target
  double increment = 0.0;
  int sinceTarget = 0;  // frames since the last target, 0..10

  int64_t Sum() const {
    if (peaks < 255) return 256 * kInitialPeak - static_cast<int64_t>(peaks) * kInitialPeak + total;
    return kInitialPeak + total - totals[(peaks - 255) & 0xFF];
  }

  // The gains of `count` frames, taking their left values into the peaks.
  void Gains(const int32_t* f, int count, double target, bool mono, double* gains) {
    for (int i = 0; i < count;) {
      if (sinceTarget == 0) {
        const int64_t sum = Sum();
        double aim = sum > 0 ? target / static_cast<double>(sum) : 1.0;
        if (aim < 1.0) aim = 1.0;
        if (mono && aim > 4.0) aim = 4.0;
        difference = aim - gain;
        increment = difference * 0.1;
        gains[i] = gain;
        Take(f[2 * i]);
        ++i;
        sinceTarget = 1;
        continue;
      }
      // The frames up to the next target move the gain on by one increment each.
      // The peaks go first: the next target's sum is then ready while the gains are worked out.
      const int run = std::min(kApproach + 1 - sinceTarget, count - i);
      for (int j = 0; j < run; ++j) Take(f[2 * (i + j)]);
      if (!Approach(gain, difference, increment, run, gains + i))
        for (int j = 0; j < run; ++j) gains[i + j] = gain += increment;
      i += run;
      sinceTarget = (sinceTarget + run) % (kApproach + 1);
    }
  }

  // A positive left value is a peak. Audio changes sign unpredictably, so this has no branch:
  // the total after the peaks so far is stored at every frame, in the entry of the next peak
  // when this one is not.
  void Take(int32_t left) {
    const int64_t peak = left > 0 ? left : 0;
    total += peak;
    peaks += peak != 0;
    totals[peaks & 0xFF] = total;
  }
};

#if KV_X86_VECTORS
// Two frames in one 256-bit register where the processor has AVX2; gives the frames it did.
KV_AVX2_FUNCTION int ScaleAvx2(int32_t* f, const double* gains, int count, bool mono) {
  const __m256d lo = _mm256_set1_pd(-32767.0);
  const __m256d hi = _mm256_set1_pd(32767.0);
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    int32_t* p = f + 2 * i;
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (mono) v = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 0, 0));
    const __m256d g = _mm256_permute4x64_pd(_mm256_castpd128_pd256(_mm_loadu_pd(gains + i)),
                                            _MM_SHUFFLE(1, 1, 0, 0));
    const __m256d scaled = _mm256_mul_pd(_mm256_cvtepi32_pd(v), g);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(scaled, lo), hi)));
  }
  return i;
}
#endif

// Frames times their gains, clipped to 16 bits; a mono region's right value is its left.
void Scale(int32_t* f, const double* gains, int count, bool mono, bool avx2) {
  int i = 0;
#if KV_X86_VECTORS
  if (avx2) i = ScaleAvx2(f, gains, count, mono);
#else
  (void)avx2;
#endif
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
  RenderState& rs = RegionState(studio, region);
  rs.peakTotals[0] = 0;
  CompressorWalk state{rs.peakTotals};
  double gains[kChunk];

  StepSource source(query, effect::kCompressor);
  StepWalk walk(region);
  while (walk.Next()) {
    if (!walk.First() && !ContinueRender(studio, rs)) return 0;
    const EffectStepValue& v = source.At(walk.bar, walk.step);
    const int level = (v.level == 0 || v.level == 255) ? 1 : v.level;
    const double target = level * leftGain * 5000;
    int32_t* f = region.frames + 2 * static_cast<size_t>(walk.begin);
    for (int done = 0; done < walk.length; done += kChunk) {
      const int count = std::min(kChunk, walk.length - done);
      state.Gains(f + 2 * done, count, target, region.mono, gains);
      const int skip = std::clamp(region.firstRead - (walk.begin + done), 0, count);
      Scale(f + 2 * (done + skip), gains + skip, count - skip, region.mono, rs.avx2);
    }
  }
  return 1;
}

}  // namespace kv
