// The filter and gain stage: moving-average Hi and Low Filters over the last (up to 256)
// input frames, then per-side gains from Volume, Note Velocity, Pan and the hit level, and the
// Note Length cut. Gains ramp when a step changes them.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/fx_common.h"
#include "audio/render_state.h"
#include "audio/vector_units.h"

namespace kv {
namespace {

constexpr int kRampFrames = 200;
constexpr int kNoteFadeFrames = 100;
constexpr int kRingSize = 256;
constexpr int64_t kUnity = 16384;

bool IsNone(int level) {
  return level == 255;
}

// Mix setting to an integer weight x 256; 0 and 127 mean the filtered signal only.
int64_t MixWeight(int mix) {
  mix = std::min(mix, 127);
  if (mix == 0 || mix == 127) return 256;
  return fx::Trunc(FilterCurve(mix) / 127.0 * 256);
}

struct SideGains {
  int64_t left, right;
  bool operator==(const SideGains&) const = default;
};

SideGains StepGains(int volume, int velocity, int pan, const FilterGainTarget& target) {
  if (volume == 64 || volume > 127) volume = -1;  // none
  if (velocity == 64 || velocity > 127) velocity = -1;
  int64_t v = -1;
  if (volume >= 0 && velocity >= 0)
    v = int64_t{velocity} * volume * 2 / 128;
  else if (volume >= 0)
    v = volume;
  else if (velocity >= 0)
    v = velocity;
  const int64_t g = v < 0 ? 128 : v * 2;
  SideGains gains{g * 128, g * 128};
  if (!IsNone(pan) && pan != 64) {
    pan = std::min(pan, 127);
    gains = {(128 - pan) * g * 2, pan * g * 2};
  }
  gains.left = gains.left * target.hitLevel / 256;
  gains.right = gains.right * target.hitLevel / 256;
  if (target.sign == 0) gains = {-gains.left, -gains.right};
  return gains;
}

// Sum of the `window` values of channel `c` before frame `at` (zeros before the region).
int64_t WindowSum(const int32_t* frames, int at, int window, int c) {
  int64_t sum = 0;
  for (int n = std::max(at - window, 0); n < at; ++n) sum += frames[2 * static_cast<size_t>(n) + c];
  return sum;
}

// sum / window toward zero for a sum of `window` values of 32 bits (window 1..256), with
// `inverse` = 1.0 / window, and without a division. The quotient q is at most 2^31 in
// magnitude, so sum x inverse lies within 2^-21 of it; a q that is not whole lies at least
// 1/256 from the whole numbers around it. Nudging the product 2^-10 away from zero therefore
// keeps it between the same whole numbers as q, and lifts a whole q that came out a hair low
// back above it, so truncating gives the integer quotient in every case.
inline int64_t Quotient(int64_t sum, double inverse) {
  const double r = static_cast<double>(sum) * inverse;
  return static_cast<int64_t>(r + std::copysign(0x1p-10, r));
}

// One block's filter settings and the running sums of both channels, which a block moves on.
struct FilterRun {
  int windowHi = 1;
  int windowLo = 1;
  int64_t weightHi = 0;
  int64_t weightLo = 0;
  int64_t sumHi[2] = {0, 0};
  int64_t sumLo[2] = {0, 0};
  bool avx2 = false;  // two stereo frames at a time in 256-bit registers
};

// Filters frames [begin, begin + count) of the region into `y` (two values a frame; the left
// only when mono) with the filter switches fixed so the loop has no branches, and gives the
// largest magnitude among the values. The values leaving the windows are read back from the
// region. They are whole numbers far below 2^53, so a double holds each exactly; an i32 holds
// them when that magnitude is below 2^31.
template <int kChannels, bool kHi, bool kLo, class Value>
int64_t FilterScalar(const int32_t* frames, int begin, int count, Value* y, FilterRun& run) {
  const double inverseHi = 1.0 / run.windowHi;
  const double inverseLo = 1.0 / run.windowLo;
  int64_t peak = 0;
  for (int n = begin; n < begin + count; ++n, y += 2) {
    for (int c = 0; c < kChannels; ++c) {
      const int32_t x = frames[2 * static_cast<size_t>(n) + c];
      const auto before = [&](int window) -> int64_t {
        return n >= window ? frames[2 * static_cast<size_t>(n - window) + c] : 0;
      };
      run.sumHi[c] += x - before(run.windowHi);
      if (kLo) run.sumLo[c] += x - before(run.windowLo);
      int64_t v = x;
      if (kHi)
        v = ((256 - run.weightHi) * x + run.weightHi * Quotient(run.sumHi[c], inverseHi)) / 256;
      if (kLo) v -= run.weightLo * Quotient(run.sumLo[c], inverseLo) / 256;
      y[c] = static_cast<Value>(v);
      peak = std::max(peak, v < 0 ? -v : v);
    }
  }
  return peak;
}

#if defined(__SSE2__)
// A stereo block two channels at a time, once every window lies inside the region: the same
// integers in i64 lanes and exact doubles. An i64 sum below 2^51 becomes a double by adding it
// to the bits of 1.5 x 2^52; each product below is exact (a whole number of at most 40 bits
// over 256), and every truncation meets a value of at most 2^31 in magnitude.
template <bool kHi, bool kLo, class Value>
int64_t FilterStereo(const int32_t* frames, int begin, int count, Value* y, FilterRun& run) {
  const __m128i magicBits = _mm_set1_epi64x(0x4338000000000000ll);
  const __m128d magic = _mm_set1_pd(0x1.8p52);
  const __m128d signBit = _mm_set1_pd(-0.0);
  const __m128d nudge = _mm_set1_pd(0x1p-10);
  const __m128d inverseHi = _mm_set1_pd(1.0 / run.windowHi);
  const __m128d inverseLo = _mm_set1_pd(1.0 / run.windowLo);
  const __m128d dryHi = _mm_set1_pd(static_cast<double>(256 - run.weightHi) / 256);
  const __m128d wetHi = _mm_set1_pd(static_cast<double>(run.weightHi) / 256);
  const __m128d wetLo = _mm_set1_pd(static_cast<double>(run.weightLo) / 256);
  const auto load = [&](int n) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames + 2 * static_cast<size_t>(n)));
  };
  const auto widen = [](__m128i v) { return _mm_unpacklo_epi32(v, _mm_srai_epi32(v, 31)); };
  const auto quotient = [&](__m128i sum, __m128d inverse) {
    const __m128d d = _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(sum, magicBits)), magic);
    const __m128d r = _mm_mul_pd(d, inverse);
    return _mm_cvtepi32_pd(
        _mm_cvttpd_epi32(_mm_add_pd(r, _mm_or_pd(_mm_and_pd(r, signBit), nudge))));
  };
  __m128i sumHi = _mm_set_epi64x(run.sumHi[1], run.sumHi[0]);
  __m128i sumLo = _mm_set_epi64x(run.sumLo[1], run.sumLo[0]);
  __m128d peak = _mm_setzero_pd();
  for (int n = begin; n < begin + count; ++n, y += 2) {
    const __m128i x32 = load(n);
    const __m128i x = widen(x32);
    sumHi = _mm_add_epi64(sumHi, _mm_sub_epi64(x, widen(load(n - run.windowHi))));
    if (kLo) sumLo = _mm_add_epi64(sumLo, _mm_sub_epi64(x, widen(load(n - run.windowLo))));
    __m128d v = _mm_cvtepi32_pd(x32);
    if (kHi) {
      const __m128d blend =
          _mm_add_pd(_mm_mul_pd(v, dryHi), _mm_mul_pd(quotient(sumHi, inverseHi), wetHi));
      v = _mm_cvtepi32_pd(_mm_cvttpd_epi32(blend));
    }
    if (kLo)
      v = _mm_sub_pd(
          v, _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_mul_pd(quotient(sumLo, inverseLo), wetLo))));
    peak = _mm_max_pd(peak, _mm_andnot_pd(signBit, v));
    if constexpr (sizeof(Value) == sizeof(double))
      _mm_storeu_pd(reinterpret_cast<double*>(y), v);
    else
      _mm_storel_epi64(reinterpret_cast<__m128i*>(y), _mm_cvttpd_epi32(v));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(run.sumHi), sumHi);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(run.sumLo), sumLo);
  double peaks[2];
  _mm_storeu_pd(peaks, peak);
  return static_cast<int64_t>(std::max(peaks[0], peaks[1]));
}
#endif

#if KV_X86_VECTORS

// Running sums of two stereo frames from the values' differences, the second frame's including
// the first's; `sum` moves on to the second frame's.
KV_AVX2_INLINE __m256i AdvanceAvx2(__m256i& sum, __m256i difference) {
  difference =
      _mm256_add_epi64(difference, _mm256_permute2x128_si256(difference, difference, 0x08));
  const __m256i sums = _mm256_add_epi64(sum, difference);
  sum = _mm256_permute4x64_epi64(sums, _MM_SHUFFLE(3, 2, 3, 2));
  return sums;
}

// Whole doubles toward zero, without leaving the floating-point unit.
KV_AVX2_INLINE __m256d TruncAvx2(__m256d v) {
  return _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Quotient() of four i64 sums below 2^51 (made doubles by adding them to the bits of
// 1.5 x 2^52), as doubles.
KV_AVX2_INLINE __m256d QuotientAvx2(__m256i sum, __m256d inverse) {
  const __m256d d = _mm256_sub_pd(
      _mm256_castsi256_pd(_mm256_add_epi64(sum, _mm256_set1_epi64x(0x4338000000000000ll))),
      _mm256_set1_pd(0x1.8p52));
  const __m256d r = _mm256_mul_pd(d, inverse);
  const __m256d nudge =
      _mm256_or_pd(_mm256_and_pd(r, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0x1p-10));
  return TruncAvx2(_mm256_add_pd(r, nudge));
}

KV_AVX2_INLINE __m128i LoadAvx2(const int32_t* frames, int n) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * static_cast<size_t>(n)));
}

// The stereo block two frames at a time where the processor has AVX2, with the same integers
// as FilterStereo. Does pairs of frames only; gives the frames it did and their largest
// magnitude.
template <bool kHi, bool kLo, class Value>
KV_AVX2_FUNCTION int FilterStereoAvx2(const int32_t* frames, int begin, int count, Value* y,
                                      FilterRun& run, int64_t& peakOut) {
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d inverseHi = _mm256_set1_pd(1.0 / run.windowHi);
  const __m256d inverseLo = _mm256_set1_pd(1.0 / run.windowLo);
  const __m256d dryHi = _mm256_set1_pd(static_cast<double>(256 - run.weightHi) / 256);
  const __m256d wetHi = _mm256_set1_pd(static_cast<double>(run.weightHi) / 256);
  const __m256d wetLo = _mm256_set1_pd(static_cast<double>(run.weightLo) / 256);
  __m256i sumHi = _mm256_set_epi64x(run.sumHi[1], run.sumHi[0], run.sumHi[1], run.sumHi[0]);
  __m256i sumLo = _mm256_set_epi64x(run.sumLo[1], run.sumLo[0], run.sumLo[1], run.sumLo[0]);
  __m256d peak = _mm256_setzero_pd();
  int i = 0;
  for (; i + 2 <= count; i += 2, y += 4) {
    const int n = begin + i;
    const __m128i x32 = LoadAvx2(frames, n);
    const __m256i x = _mm256_cvtepi32_epi64(x32);
    const __m256i sumsHi = AdvanceAvx2(
        sumHi, _mm256_sub_epi64(x, _mm256_cvtepi32_epi64(LoadAvx2(frames, n - run.windowHi))));
    __m256i sumsLo = sumLo;
    if (kLo)
      sumsLo = AdvanceAvx2(
          sumLo, _mm256_sub_epi64(x, _mm256_cvtepi32_epi64(LoadAvx2(frames, n - run.windowLo))));
    __m256d v = _mm256_cvtepi32_pd(x32);
    if (kHi) {
      const __m256d blend = _mm256_add_pd(_mm256_mul_pd(v, dryHi),
                                          _mm256_mul_pd(QuotientAvx2(sumsHi, inverseHi), wetHi));
      v = TruncAvx2(blend);
    }
    if (kLo) v = _mm256_sub_pd(v, TruncAvx2(_mm256_mul_pd(QuotientAvx2(sumsLo, inverseLo), wetLo)));
    peak = _mm256_max_pd(peak, _mm256_andnot_pd(signBit, v));
    if constexpr (sizeof(Value) == sizeof(double))
      _mm256_storeu_pd(reinterpret_cast<double*>(y), v);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(y), _mm256_cvttpd_epi32(v));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(run.sumHi), _mm256_castsi256_si128(sumHi));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(run.sumLo), _mm256_castsi256_si128(sumLo));
  double peaks[4];
  _mm256_storeu_pd(peaks, peak);
  peakOut =
      static_cast<int64_t>(std::max(std::max(peaks[0], peaks[1]), std::max(peaks[2], peaks[3])));
  return i;
}
#endif

// Integer division by a window w of 2..256 for sums below 2^31 in magnitude, by a multiply and
// a shift: with l = ceil(log2 w) and m = ceil(2^(31 + l) / w), m x w exceeds 2^(31 + l) by less
// than 2^l, so (n x m) >> (31 + l) is n / w for every 0 <= n < 2^31.
struct WindowDivisor {
  explicit WindowDivisor(int window) {
    while ((1 << shift) < window) ++shift;
    multiplier = static_cast<uint32_t>(((uint64_t{1} << (31 + shift)) + window - 1) / window);
  }
  int shift = 0;
  uint32_t multiplier = 0;
};

// The quotients of eight sums by a window, toward zero.
KV_AVX2_INLINE __m256i WindowQuotientAvx2(__m256i sum, const WindowDivisor& d) {
  const __m256i multiplier = _mm256_set1_epi64x(d.multiplier);
  const __m256i magnitude = _mm256_abs_epi32(sum);
  const __m256i even = _mm256_mul_epu32(magnitude, multiplier);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(magnitude, 32), multiplier);
  // Even lanes: the product shifted down by 31 + l; odd lanes: by l - 1, whose upper half is
  // the quotient.
  const __m256i q = _mm256_blend_epi32(_mm256_srl_epi64(even, _mm_cvtsi32_si128(31 + d.shift)),
                                       _mm256_srl_epi64(odd, _mm_cvtsi32_si128(d.shift - 1)), 0xAA);
  return _mm256_sign_epi32(q, sum);
}

// t / 256 toward zero.
KV_AVX2_INLINE __m256i Over256Avx2(__m256i t) {
  return _mm256_srai_epi32(
      _mm256_add_epi32(t, _mm256_and_si256(_mm256_srai_epi32(t, 31), _mm256_set1_epi32(255))), 8);
}

// Running sums of four stereo frames from the differences of the values entering and leaving
// the window; `sum` moves on to the last frame's.
KV_AVX2_INLINE __m256i Advance4Avx2(__m256i& sum, __m256i difference) {
  difference = _mm256_add_epi32(difference, _mm256_slli_si256(difference, 8));
  difference = _mm256_add_epi32(
      difference, _mm256_blend_epi32(_mm256_permute4x64_epi64(difference, _MM_SHUFFLE(1, 1, 1, 1)),
                                     _mm256_setzero_si256(), 0x0F));
  const __m256i sums = _mm256_add_epi32(sum, difference);
  sum = _mm256_permute4x64_epi64(sums, _MM_SHUFFLE(3, 3, 3, 3));
  return sums;
}

KV_AVX2_INLINE __m256i Load4Avx2(const int32_t* frames, int n) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames + 2 * static_cast<size_t>(n)));
}

// The running sums of a block's start in every frame's lanes: left and right, or the mono one.
template <int kChannels>
KV_AVX2_INLINE __m256i SumsAvx2(const int64_t* sums) {
  const auto left = static_cast<int32_t>(sums[0]);
  const auto right = static_cast<int32_t>(kChannels == 2 ? sums[1] : sums[0]);
  return _mm256_set_epi32(right, left, right, left, right, left, right, left);
}

// The left values of eight frames.
KV_AVX2_INLINE __m256i LoadLefts8Avx2(const int32_t* frames, int n) {
  const __m256i lefts = _mm256_set_epi32(6, 4, 2, 0, 6, 4, 2, 0);
  const __m256i a = _mm256_permutevar8x32_epi32(Load4Avx2(frames, n), lefts);
  const __m256i b = _mm256_permutevar8x32_epi32(Load4Avx2(frames, n + 4), lefts);
  return _mm256_permute2x128_si256(a, b, 0x20);
}

// Running sums of eight mono frames from the differences of the values entering and leaving the
// window; `sum` moves on to the last frame's.
KV_AVX2_INLINE __m256i Advance8Avx2(__m256i& sum, __m256i difference) {
  difference = _mm256_add_epi32(difference, _mm256_slli_si256(difference, 4));
  difference = _mm256_add_epi32(difference, _mm256_slli_si256(difference, 8));
  difference = _mm256_add_epi32(
      difference, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(difference, _mm256_set1_epi32(3)),
                                     _mm256_setzero_si256(), 0x0F));
  const __m256i sums = _mm256_add_epi32(sum, difference);
  sum = _mm256_permutevar8x32_epi32(sums, _mm256_set1_epi32(7));
  return sums;
}

// A register of frames: four stereo ones, or the left values of eight mono ones.
template <int kChannels>
KV_AVX2_INLINE __m256i LoadFramesAvx2(const int32_t* frames, int n) {
  if constexpr (kChannels == 2)
    return Load4Avx2(frames, n);
  else
    return LoadLefts8Avx2(frames, n);
}
template <int kChannels>
KV_AVX2_INLINE __m256i AdvanceFramesAvx2(__m256i& sum, __m256i difference) {
  if constexpr (kChannels == 2)
    return Advance4Avx2(sum, difference);
  else
    return Advance8Avx2(sum, difference);
}

// True when every value of frames [begin - reach, begin + count) is below 2^23 in magnitude.
KV_AVX2_FUNCTION bool NarrowInputsAvx2(const int32_t* frames, int begin, int count, int reach) {
  const int32_t* from = frames + 2 * static_cast<size_t>(begin - reach);
  const int values = 2 * (count + reach);
  __m256i largest = _mm256_setzero_si256();
  int k = 0;
  for (; k + 8 <= values; k += 8)
    largest = _mm256_max_epu32(
        largest, _mm256_abs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k))));
  uint32_t top[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(top), largest);
  uint32_t bound = 0;
  for (uint32_t v : top) bound = std::max(bound, v);
  for (; k < values; ++k)
    bound = std::max(bound, static_cast<uint32_t>(std::abs(int64_t{from[k]})));
  return bound < (1u << 23);
}

// A block in 32-bit lanes, where the processor has AVX2 and every input the block reads is below
// 2^23 in magnitude: window sums of at most 256 such values, the blends (weights of at most 256)
// and the filtered values then all fit 32 bits, and the same integer operations give the same
// values with no conversion to doubles. Stereo goes four frames to a register, mono eight (each
// filtered value is then written to both values of its frame; the right one is not read). Gives
// the frames it did.
template <int kChannels, bool kHi, bool kLo>
KV_AVX2_FUNCTION int FilterAvx2Narrow(const int32_t* frames, int begin, int count, int32_t* y,
                                      FilterRun& run, int64_t& peakOut) {
  constexpr int kStep = kChannels == 2 ? 4 : 8;  // frames a register holds
  if (count < kStep || (kHi && run.windowHi < 2) || (kLo && run.windowLo < 2)) return 0;
  // Every value read: the block and the windows before it.
  const int reach = std::max(kHi ? run.windowHi : 0, kLo ? run.windowLo : 0);
  if (!NarrowInputsAvx2(frames, begin, count, reach)) return 0;

  const WindowDivisor hiDivisor(run.windowHi);
  const WindowDivisor loDivisor(run.windowLo);
  const __m256i dryHi = _mm256_set1_epi32(static_cast<int32_t>(256 - run.weightHi));
  const __m256i wetHi = _mm256_set1_epi32(static_cast<int32_t>(run.weightHi));
  const __m256i wetLo = _mm256_set1_epi32(static_cast<int32_t>(run.weightLo));
  __m256i sumHi = SumsAvx2<kChannels>(run.sumHi);
  __m256i sumLo = SumsAvx2<kChannels>(run.sumLo);
  __m256i peak = _mm256_setzero_si256();
  int i = 0;
  for (; i + kStep <= count; i += kStep) {
    const int n = begin + i;
    const __m256i x = LoadFramesAvx2<kChannels>(frames, n);
    __m256i v = x;
    if (kHi) {
      const __m256i sums = AdvanceFramesAvx2<kChannels>(
          sumHi, _mm256_sub_epi32(x, LoadFramesAvx2<kChannels>(frames, n - run.windowHi)));
      v = Over256Avx2(
          _mm256_add_epi32(_mm256_mullo_epi32(dryHi, x),
                           _mm256_mullo_epi32(wetHi, WindowQuotientAvx2(sums, hiDivisor))));
    }
    if (kLo) {
      const __m256i sums = AdvanceFramesAvx2<kChannels>(
          sumLo, _mm256_sub_epi32(x, LoadFramesAvx2<kChannels>(frames, n - run.windowLo)));
      v = _mm256_sub_epi32(
          v, Over256Avx2(_mm256_mullo_epi32(wetLo, WindowQuotientAvx2(sums, loDivisor))));
    }
    peak = _mm256_max_epi32(peak, _mm256_abs_epi32(v));
    if constexpr (kChannels == 2) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + 2 * i), v);
    } else {
      const __m256i low = _mm256_unpacklo_epi32(v, v);
      const __m256i high = _mm256_unpackhi_epi32(v, v);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + 2 * i),
                          _mm256_permute2x128_si256(low, high, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + 2 * i + 8),
                          _mm256_permute2x128_si256(low, high, 0x31));
    }
  }
  // The sums have the last frame's in every frame's lanes.
  int32_t sums[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums), sumHi);
  run.sumHi[0] = sums[0];
  run.sumHi[1] = sums[1];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums), sumLo);
  run.sumLo[0] = sums[0];
  run.sumLo[1] = sums[1];
  int32_t peaks[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(peaks), peak);
  for (int32_t p : peaks) peakOut = std::max<int64_t>(peakOut, p);
  return i;
}

template <int kChannels, bool kHi, bool kLo, class Value>
int64_t FilterFrames(const int32_t* frames, int begin, int count, Value* y, FilterRun& run) {
#if defined(__SSE2__)
  if (kChannels == 2 && (kHi || kLo)) {
    // Frames whose windows reach before the region go the scalar way.
    int done = std::clamp(std::max(run.windowHi, run.windowLo) - begin, 0, count);
    int64_t peak = FilterScalar<2, kHi, kLo>(frames, begin, done, y, run);
#if KV_X86_VECTORS
    if constexpr (sizeof(Value) == sizeof(int32_t)) {
      if (run.avx2)
        done += FilterAvx2Narrow<2, kHi, kLo>(frames, begin + done, count - done, y + 2 * done, run,
                                              peak);
    }
    if (run.avx2) {
      int64_t pairs = 0;
      done +=
          FilterStereoAvx2<kHi, kLo>(frames, begin + done, count - done, y + 2 * done, run, pairs);
      peak = std::max(peak, pairs);
    }
#endif
    return std::max(peak,
                    FilterStereo<kHi, kLo>(frames, begin + done, count - done, y + 2 * done, run));
  }
#endif
#if KV_X86_VECTORS
  if constexpr (kChannels == 1 && (kHi || kLo) && sizeof(Value) == sizeof(int32_t)) {
    if (run.avx2) {
      int done = std::clamp(std::max(run.windowHi, run.windowLo) - begin, 0, count);
      int64_t peak = FilterScalar<1, kHi, kLo>(frames, begin, done, y, run);
      done += FilterAvx2Narrow<1, kHi, kLo>(frames, begin + done, count - done, y + 2 * done, run,
                                            peak);
      return std::max(
          peak, FilterScalar<1, kHi, kLo>(frames, begin + done, count - done, y + 2 * done, run));
    }
  }
#endif
  return FilterScalar<kChannels, kHi, kLo>(frames, begin, count, y, run);
}

template <class Value>
int64_t FilterFrames(bool mono, bool hiOn, bool loOn, const int32_t* frames, int begin, int count,
                     Value* y, FilterRun& run) {
  const auto pick = [&]<int kChannels>() {
    if (hiOn && loOn) return FilterFrames<kChannels, true, true>(frames, begin, count, y, run);
    if (hiOn) return FilterFrames<kChannels, true, false>(frames, begin, count, y, run);
    if (loOn) return FilterFrames<kChannels, false, true>(frames, begin, count, y, run);
    return FilterFrames<kChannels, false, false>(frames, begin, count, y, run);
  };
  return mono ? pick.template operator()<1>() : pick.template operator()<2>();
}

#if defined(__SSE2__)
// One frame's filtered values as [left, right] (a mono value on both sides).
template <int kChannels>
__m128d LoadFrame(const int32_t* y) {
  return _mm_cvtepi32_pd(kChannels == 2 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y))
                                        : _mm_set1_epi32(y[0]));
}
template <int kChannels>
__m128d LoadFrame(const double* y) {
  return kChannels == 2 ? _mm_loadu_pd(y) : _mm_load1_pd(y);
}
#endif

#if KV_X86_VECTORS
// The same products as below, two frames in one 256-bit register where the processor has AVX2
// (no FMA, so nothing is fused). Gives the frames it did.
template <int kChannels, bool kOverwrite>
KV_AVX2_FUNCTION int GainFramesAvx2(const int32_t* y, int32_t* dest, int count, double left,
                                    double right) {
  const __m256d scale = _mm256_set_pd(right, left, right, left);
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * i));
    if (kChannels == 1) v = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 0, 0));
    __m128i out = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(v), scale));
    auto* d = reinterpret_cast<__m128i*>(dest + 2 * i);
    if (!kOverwrite) out = _mm_add_epi32(out, _mm_loadu_si128(d));
    _mm_storeu_si128(d, out);
  }
  return i;
}
#endif

// Filtered values to the destination with steady gains and no Note Length cut: each value
// times its side's gain / 16384, toward zero. While every product stays below 2^45 (values of
// at most `peak` in magnitude), the quotient fits 32 bits and the double product y x (g / 2^14)
// is exact, so truncating it gives the integer quotient; the values are then done two frames at
// a time where SSE2 is there. Larger products take the integer path.
template <int kChannels, bool kOverwrite, class Value>
void GainFrames(const Value* __restrict y, int32_t* __restrict dest, int count,
                const SideGains& gains, double peak, bool avx2) {
  const int64_t gainLeft = gains.left;
  const int64_t gainRight = gains.right;
  int i = 0;
#if defined(__SSE2__)
  const double largest = static_cast<double>(std::max(std::abs(gainLeft), std::abs(gainRight)));
  if (peak * largest < 0x1p45) {
    const double left = static_cast<double>(gainLeft) / kUnity;
    const double right = static_cast<double>(gainRight) / kUnity;
#if KV_X86_VECTORS
    if constexpr (sizeof(Value) == sizeof(int32_t))
      if (avx2) i = GainFramesAvx2<kChannels, kOverwrite>(y, dest, count, left, right);
#endif
    const __m128d scale = _mm_set_pd(right, left);
    const auto frame = [&](int k) {
      return _mm_cvttpd_epi32(_mm_mul_pd(LoadFrame<kChannels>(y + 2 * k), scale));
    };
    for (; i + 2 <= count; i += 2) {
      __m128i out = _mm_unpacklo_epi64(frame(i), frame(i + 1));
      auto* d = reinterpret_cast<__m128i*>(dest + 2 * i);
      if (!kOverwrite) out = _mm_add_epi32(out, _mm_loadu_si128(d));
      _mm_storeu_si128(d, out);
    }
  }
#else
  (void)peak;
#endif
  (void)avx2;
  for (; i < count; ++i) {
    const auto left = static_cast<int32_t>(static_cast<int64_t>(y[2 * i]) * gainLeft / kUnity);
    const auto right =
        static_cast<int32_t>(static_cast<int64_t>(y[2 * i + kChannels - 1]) * gainRight / kUnity);
    if (kOverwrite) {
      dest[2 * i] = left;
      dest[2 * i + 1] = right;
    } else {
      dest[2 * i] += left;
      dest[2 * i + 1] += right;
    }
  }
}

template <class Value>
void GainFrames(bool mono, bool overwrite, const Value* y, int32_t* dest, int count,
                const SideGains& gains, double peak, bool avx2) {
  if (mono) {
    if (overwrite)
      GainFrames<1, true>(y, dest, count, gains, peak, avx2);
    else
      GainFrames<1, false>(y, dest, count, gains, peak, avx2);
  } else {
    if (overwrite)
      GainFrames<2, true>(y, dest, count, gains, peak, avx2);
    else
      GainFrames<2, false>(y, dest, count, gains, peak, avx2);
  }
}

}  // namespace

int FilterCurve(int x) {
  if (x <= 0) return 0;
  return fx::Trunc(std::log10(1.0 + 9.0 * x / 127.0) * 127.0);
}

int FilterInverseCurve(int x) {
  return fx::Trunc((std::pow(10.0, x / 127.0) - 1.0) * 127.0 / 9.0);
}

int HiFilterWindow(int level, int rate) {
  if (level >= 127 || level < 0) return 1;  // off (127 or none)
  const int64_t inner =
      std::max<int64_t>(1, int64_t{rate} * (128 - FilterCurve(level)) / 176400 + 1);
  return static_cast<int>(std::min<int64_t>(3 * inner, kRingSize));
}

int LowFilterWindow(int level, int rate, int hiWindow) {
  level = std::clamp(level, 0, 127);
  int64_t n = std::max<int64_t>(1, int64_t{rate} * (128 - FilterInverseCurve(level)) / 44100);
  if (n <= hiWindow) n = hiWindow + 1;
  return static_cast<int>(std::min<int64_t>(n, kRingSize));
}

int FilterGainStageLookBack(int samplesPerBar) {
  EffectRegion region;
  region.samplesPerBar = samplesPerBar;
  return 2 * kRingSize + StepLength(region);
}

int ApplyFilterGainStage(Studio& studio, const EffectRegion& region, StepQuery& query,
                         const FilterGainTarget& target) {
  const int channels = region.mono ? 1 : 2;
  const int first = std::max(target.first, 0);
  const int limit = target.limit < 0 ? region.count : std::min(target.limit, region.count);
  RenderState& rs = RegionState(studio, region);
  // The filters' state at any frame is the last 256 inputs, which the region holds: the running
  // sums are taken from it whenever a window changes or the filtering resumes after blocks it
  // skipped (those wholly a ring's length before `first`, whose output is not wanted) or took
  // from the cache. The sums are exact, so nothing differs.
  // The filters read the inputs back; a stage run in place (the master chain) reads a copy.
  const int32_t* input = region.frames;
  const size_t inputValues = 2 * static_cast<size_t>(std::max(limit, 0));
  if (target.frames != nullptr && target.frames < region.frames + inputValues &&
      region.frames < target.frames + inputValues) {
    if (GrowBuffer(rs.filterInput, limit) == nullptr) return 0;
    std::copy(region.frames, region.frames + inputValues, rs.filterInput.begin());
    input = rs.filterInput.data();
  }
  FilterRun run;
  int sumsAt = 0;  // the frame the running sums lead up to
  int sumsHi = 1;  // the windows they are for (0: the Low Filter's are not kept)
  int sumsLo = 0;

  // The cache gives the blocks it holds for their settings and keeps every block filtered here.
  FilterCache* cache = target.cache;
  if (cache != nullptr && GrowBuffer(cache->values, region.count) == nullptr) return 0;

  StepSource hiSource(query, effect::kHiFilter);
  StepSource loSource(query, effect::kLowFilter);
  StepSource volumeSource(query, effect::kVolume);
  StepSource panSource(query, effect::kPan);
  StepSource velocitySource(query, effect::kNoteVelocity);
  StepSource lengthSource(query, effect::kNoteLength);

  SideGains gains{};
  double current[2] = {0, 0};
  double increment[2] = {0, 0};
  int rampLeft = 0;
  int previousHi = 0;
  int previousLo = 0;

  struct FilterInputs {
    int hiLevel, loLevel, hiMix, loMix;
    bool operator==(const FilterInputs&) const = default;
  } filterInputs{};
  struct {
    int windowHi, windowLo;
    int64_t weightHi, weightLo;
  } derived{};

  bool planned = false;
  if (target.plan != nullptr) target.plan->steady = false;

  StepWalk walk(region);
  while (walk.Next() && walk.begin < limit) {
    if (!walk.First() && !ContinueRender(studio, rs)) return 0;
    const EffectStepValue hi = hiSource.At(walk.bar, walk.step);
    const EffectStepValue lo = loSource.At(walk.bar, walk.step);
    const SideGains stepGains = StepGains(volumeSource.At(walk.bar, walk.step).level,
                                          velocitySource.At(walk.bar, walk.step).level,
                                          panSource.At(walk.bar, walk.step).level, target);
    const int lengthLevel = lengthSource.At(walk.bar, walk.step).level;

    // Filter windows (0: the Low Filter is off) and weights, worked out again (logarithms)
    // only when the step's values differ from the step before.
    const FilterInputs inputs{hi.level, lo.level, hi.parameter & 0xFF, (lo.parameter >> 8) & 0xFF};
    if (walk.First() || !(inputs == filterInputs)) {
      filterInputs = inputs;
      derived.windowHi = HiFilterWindow(hi.level, region.rate);
      derived.windowLo =
          IsNone(lo.level) ? 0 : LowFilterWindow(lo.level, region.rate, derived.windowHi);
      derived.weightHi = MixWeight(inputs.hiMix);
      derived.weightLo = MixWeight(inputs.loMix);
    }
    const int windowHi = derived.windowHi;
    const bool hiOn = windowHi > 1;
    const bool loOn = !IsNone(lo.level);
    const int windowLo = derived.windowLo;
    const int64_t weightHi = derived.weightHi;
    const int64_t weightLo = derived.weightLo;

    // Gains move over a ramp when they or a filter level change.
    if (walk.First()) {
      current[0] = static_cast<double>(stepGains.left);
      current[1] = static_cast<double>(stepGains.right);
    } else if (!(stepGains == gains) || hi.level != previousHi || lo.level != previousLo) {
      rampLeft = std::min(kRampFrames, region.count - walk.begin);
      increment[0] = (static_cast<double>(stepGains.left) - current[0]) / rampLeft;
      increment[1] = (static_cast<double>(stepGains.right) - current[1]) / rampLeft;
    }
    gains = stepGains;
    previousHi = hi.level;
    previousLo = lo.level;

    const int length = std::min(walk.length, limit - walk.begin);
    if (walk.begin + length + kRingSize <= first) {
      // Only the ramp moves on, frame by frame as below.
      for (int i = 0; i < length && rampLeft > 0; ++i) {
        current[0] += increment[0];
        current[1] += increment[1];
        if (--rampLeft == 0) {
          current[0] = static_cast<double>(gains.left);
          current[1] = static_cast<double>(gains.right);
        }
      }
      continue;
    }

    // The block's filtered values: from the cache when it holds them for these settings, else
    // filtered here (into the cache). They are kept as i32; a block with a value beyond 32 bits
    // is filtered again into doubles and left out of the cache.
    const FilterCache::Settings settings{windowHi, windowLo, weightHi, weightLo, hiOn, loOn};
    const int32_t* y = nullptr;
    const double* wide = nullptr;
    double peak = 0;  // the largest magnitude among the block's filtered values, or above it
    if (cache != nullptr && cache->Holds(walk.begin, walk.begin + length, settings)) {
      y = cache->values.data() + 2 * static_cast<size_t>(walk.begin);
      peak = cache->peak;
    }
    if (y == nullptr) {
      // A plan leaves the values other voices may still read as they are.
      if (target.plan != nullptr &&
          (cache == nullptr || cache->Overlaps(walk.begin, walk.begin + length)))
        return 1;
      // The running sums as they stand before the block.
      const auto resume = [&] {
        run.windowHi = windowHi;
        run.windowLo = std::max(windowLo, 1);
        run.weightHi = weightHi;
        run.weightLo = weightLo;
        run.avx2 = rs.avx2;
        const bool moved = sumsAt != walk.begin;
        for (int c = 0; c < channels; ++c) {
          if (moved || sumsHi != windowHi) run.sumHi[c] = WindowSum(input, walk.begin, windowHi, c);
          if (loOn && (moved || sumsLo != windowLo))
            run.sumLo[c] = WindowSum(input, walk.begin, windowLo, c);
        }
        sumsAt = walk.begin + length;
        sumsHi = windowHi;
        sumsLo = windowLo;
      };
      const auto filter = [&](auto* out) {
        resume();
        return static_cast<double>(
            FilterFrames(region.mono, hiOn, loOn, input, walk.begin, length, out, run));
      };
      int32_t* out = nullptr;
      if (cache != nullptr) {
        out = cache->values.data() + 2 * static_cast<size_t>(walk.begin);
      } else {
        out = GrowBuffer(rs.filteredBlock, length);
        if (out == nullptr) return 0;
      }
      peak = filter(out);
      if (peak <= INT32_MAX) {
        y = out;
        if (cache != nullptr) {
          cache->peak = std::max(cache->peak, peak);
          cache->Store(walk.begin, walk.begin + length, settings);
        }
      } else {
        if (cache != nullptr) cache->Forget(walk.begin, walk.begin + length);
        double* values = GrowBuffer(rs.wideBlock, length);
        if (values == nullptr) return 0;
        sumsAt = -1;  // back to the block's start
        peak = filter(values);
        wide = values;
      }
    }

    // Note Length: the hit ends `cut` frames after the note's start, fading out before it.
    const bool limited = target.noteFrames > 0 && lengthLevel < 127;
    const int64_t cut = limited ? int64_t{lengthLevel} * target.noteFrames / 128 : 0;
    const int64_t fade = std::min<int64_t>(kNoteFadeFrames, cut);

    if (target.plan != nullptr) {
      // Planning: every block that reaches the destination must take the same steady gains
      // from cached values (a change of gains starts a ramp, and the ramp ends the plan).
      if (rampLeft != 0 || limited || wide != nullptr || cache == nullptr) return 1;
      if (!planned) {
        planned = true;
        target.plan->left = gains.left;
        target.plan->right = gains.right;
      } else if (gains.left != target.plan->left || gains.right != target.plan->right) {
        return 1;
      }
      continue;
    }

    if (rampLeft == 0 && !limited && walk.begin >= first) {
      int32_t* dest = target.frames + 2 * static_cast<size_t>(walk.begin - first);
      if (wide != nullptr)
        GainFrames(region.mono, target.overwrite, wide, dest, length, gains, peak, rs.avx2);
      else
        GainFrames(region.mono, target.overwrite, y, dest, length, gains, peak, rs.avx2);
      continue;
    }

    for (int i = 0; i < length; ++i) {
      const int n = walk.begin + i;
      const int64_t filtered[2] = {
          wide ? static_cast<int64_t>(wide[2 * i]) : y[2 * i],
          wide ? static_cast<int64_t>(wide[2 * i + channels - 1]) : y[2 * i + channels - 1]};
      const int64_t side[2] = {gains.left, gains.right};
      int64_t out[2];
      for (int c = 0; c < 2; ++c)
        out[c] = rampLeft > 0 ? fx::Trunc(static_cast<double>(filtered[c]) * current[c] / kUnity)
                              : filtered[c] * side[c] / kUnity;
      if (rampLeft > 0) {
        current[0] += increment[0];
        current[1] += increment[1];
        if (--rampLeft == 0) {
          current[0] = static_cast<double>(gains.left);
          current[1] = static_cast<double>(gains.right);
        }
      }
      if (n < first) continue;
      if (limited) {
        const int64_t q = int64_t{target.noteStart} + n;  // frames since the note started
        if (q >= cut) {
          out[0] = out[1] = 0;
        } else if (q >= cut - fade) {
          out[0] = out[0] * (cut - 1 - q) / fade;
          out[1] = out[1] * (cut - 1 - q) / fade;
        }
      }
      int32_t* dest = target.frames + 2 * static_cast<size_t>(n - first);
      for (int c = 0; c < 2; ++c) {
        if (target.overwrite)
          dest[c] = static_cast<int32_t>(out[c]);
        else
          dest[c] += static_cast<int32_t>(out[c]);
      }
    }
  }
  if (target.plan != nullptr) target.plan->steady = planned;
  return 1;
}

#if KV_X86_VECTORS
namespace {

// Four frames of several voices at a time: each voice's values times its gains / 16384 toward
// zero in 32-bit lanes, summed, then added to the destination once.
KV_AVX2_FUNCTION void AddSteadyAvx2(int32_t* dest, int count, const int32_t* const* values,
                                    const int32_t* lefts, const int32_t* rights, int voices,
                                    bool mono) {
  __m256i gains[kMaxSteadyVoices];
  for (int k = 0; k < voices; ++k)
    gains[k] = _mm256_set_epi32(rights[k], lefts[k], rights[k], lefts[k], rights[k], lefts[k],
                                rights[k], lefts[k]);
  const __m256i leftLanes = _mm256_set_epi32(6, 6, 4, 4, 2, 2, 0, 0);
  const __m256i round = _mm256_set1_epi32(static_cast<int32_t>(kUnity - 1));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m256i sum = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + 2 * i));
    for (int k = 0; k < voices; ++k) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values[k] + 2 * i));
      if (mono) v = _mm256_permutevar8x32_epi32(v, leftLanes);
      const __m256i product = _mm256_mullo_epi32(v, gains[k]);
      const __m256i raised =
          _mm256_add_epi32(product, _mm256_and_si256(_mm256_srai_epi32(product, 31), round));
      sum = _mm256_add_epi32(sum, _mm256_srai_epi32(raised, 14));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 2 * i), sum);
  }
  for (; i < count; ++i) {
    for (int k = 0; k < voices; ++k) {
      const int64_t left = values[k][2 * i];
      const int64_t right = values[k][2 * i + (mono ? 0 : 1)];
      dest[2 * i] += static_cast<int32_t>(left * lefts[k] / kUnity);
      dest[2 * i + 1] += static_cast<int32_t>(right * rights[k] / kUnity);
    }
  }
}

}  // namespace
#endif

bool CanAddSteady(const SteadyVoice& voice, bool avx2) {
  const double largest = static_cast<double>(std::max(std::abs(voice.left), std::abs(voice.right)));
  return KV_X86_VECTORS && avx2 && voice.peak * largest < 0x1p31;
}

void AddSteadyVoices(int32_t* frames, const SteadyVoice* voices, int count, bool mono) {
#if KV_X86_VECTORS
  count = std::min(count, kMaxSteadyVoices);
  // The destination in runs over which the same voices sound.
  std::array<int64_t, 2 * kMaxSteadyVoices> edges;
  int edgeCount = 0;
  for (int k = 0; k < count; ++k) {
    edges[edgeCount++] = voices[k].at + voices[k].first;
    edges[edgeCount++] = voices[k].at + voices[k].limit;
  }
  std::sort(edges.begin(), edges.begin() + edgeCount);
  std::array<const int32_t*, kMaxSteadyVoices> values;
  std::array<int32_t, kMaxSteadyVoices> lefts;
  std::array<int32_t, kMaxSteadyVoices> rights;
  for (int e = 0; e + 1 < edgeCount; ++e) {
    const int64_t from = edges[e];
    const int64_t to = edges[e + 1];
    if (from == to) continue;
    int active = 0;
    for (int k = 0; k < count; ++k) {
      const SteadyVoice& v = voices[k];
      if (v.at + v.first > from || v.at + v.limit < to) continue;
      values[active] = v.values + 2 * static_cast<size_t>(from - v.at);
      lefts[active] = static_cast<int32_t>(v.left);
      rights[active++] = static_cast<int32_t>(v.right);
    }
    if (active > 0)
      AddSteadyAvx2(frames + 2 * static_cast<size_t>(from), static_cast<int>(to - from),
                    values.data(), lefts.data(), rights.data(), active, mono);
  }
#else
  (void)frames, (void)voices, (void)count, (void)mono;
#endif
}

}  // namespace kv
