// A track's hits in a bar and the rendering of one hit: its place in time with the note
// effects, its frames read from the sample slot, its echoes, the effect chain and the add (or
// subtraction) into the destination.
#include "audio/track_hits.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/fx_common.h"
#include "audio/hit_tails.h"
#include "audio/render_fades.h"
#include "audio/sample_load.h"
#include "audio/sample_state.h"
#include "audio/vector_units.h"
#include "sequences/effect_level_lookup.h"
#include "sequences/sequence_eval.h"
#include "song/config.h"
#include "song/song_model.h"

namespace kv {

namespace {

constexpr int kTicks = 96;
constexpr int kUnityLevel = 128;  // an echo level of 128 is the hit's own level

bool Has(const Studio& studio, int track, int bar, int code, int instance = 0) {
  const EffectStepValue v = EffectLevelLookup(studio, track, bar, kTicks - 1, code, instance);
  return v.more || v.level != 255;
}

int Instances(const Studio& studio, int track, int bar, int code) {
  int n = 0;
  while (n < effect::kMaxInstances && Has(studio, track, bar, code, n)) ++n;
  return n;
}

int LevelAt(const Studio& studio, int track, int bar, int tick, int code) {
  return EffectLevelLookup(studio, track, bar, tick, code).level;
}

bool IsBarTrack(const TrackRecord& r) {
  return r.noteLength >= 33 && !r.isSet;
}

void AppendBarHits(const Studio& studio, int track, int songBar, std::vector<TrackHit>& hits) {
  const Song& song = studio.song;
  if (songBar < 0 || songBar >= song.barCount()) return;
  if (IsBarTrack(song.track(track))) {
    const int cell = CellAt(song, track, songBar);
    if (cell != 0 && cell != kEndOfRun) hits.push_back({songBar, 0, 12, cell, -1});
    return;
  }
  const int n = NotesForBar(song, track, songBar);
  if (n == kNone) return;
  const NoteBar& notes = PlayedNoteBar(studio, track, n);
  const int steps = StepsPerBar(song, track);
  const bool rowOnly = song.track(track).patternMode != 0;
  uint32_t any = 0;
  for (int row = 0; row < kPitchRows; ++row)
    if (!rowOnly || row == 12) any |= notes.rows[row];
  for (int s = 0; s < steps && any; ++s) {
    const uint32_t bit = 1u << (31 - s);
    if (!(any & bit)) continue;
    for (int row = 0; row < kPitchRows; ++row)
      if ((!rowOnly || row == 12) && (notes.rows[row] & bit))
        hits.push_back({songBar, s, row, 1, -1});
  }
}

// The row of the last hit of a bar (the highest row at its last step), -1 when it has none.
int LastHitRow(const Studio& studio, int track, int songBar) {
  const Song& song = studio.song;
  if (songBar < 0 || songBar >= song.barCount()) return -1;
  if (IsBarTrack(song.track(track))) {
    const int cell = CellAt(song, track, songBar);
    return cell != 0 && cell != kEndOfRun ? 12 : -1;
  }
  const int n = NotesForBar(song, track, songBar);
  if (n == kNone) return -1;
  const NoteBar& notes = PlayedNoteBar(studio, track, n);
  const bool rowOnly = song.track(track).patternMode != 0;
  for (int s = StepsPerBar(song, track) - 1; s >= 0; --s)
    for (int row = kPitchRows - 1; row >= 0; --row)
      if ((!rowOnly || row == 12) && (notes.rows[row] >> (31 - s) & 1u)) return row;
  return -1;
}

// Where a hit's frames come from: a run of stereo i16 frames read at `speed` source frames per
// output frame; a Slide starts at `slideRatio` times that speed and reaches it after
// `slideFrames` frames.
struct Source {
  const int16_t* frames = nullptr;
  int64_t count = 0;
  double speed = 1.0;
  double slideRatio = 1.0;
  int64_t slideFrames = 0;

  double SpeedAt(int64_t i) const {
    if (i >= slideFrames) return speed;
    return speed * (slideRatio + (1.0 - slideRatio) * static_cast<double>(i) / slideFrames);
  }
  bool Plain() const { return speed == 1.0 && slideFrames == 0; }
};

// Output frames a source gives: until the read position passes its last frame.
int64_t VoiceLength(const Source& src) {
  if (src.count <= 0) return 0;
  if (src.Plain()) return src.count;
  if (src.slideFrames == 0)
    return static_cast<int64_t>(static_cast<double>(src.count - 1) / src.speed) + 1;
  double p = 0;
  int64_t i = 0;
  while (p <= static_cast<double>(src.count - 1)) p += src.SpeedAt(i++);
  return i;
}

// Copies plain i16 frames into i32 frames (sides exchanged when asked), each value scaled by
// its side's gain (truncated) when `scale`. Two frames at a time where SSE2 is there: the
// products are the same doubles, and with gains below 2^16 they fit 32 bits.
#if KV_X86_VECTORS
// The scaled copy two frames at a time in 256-bit registers where the processor has AVX2; gives
// the frames it did.
KV_AVX2_FUNCTION int64_t ScalePlainAvx2(const int16_t* __restrict in, int64_t n, bool swap,
                                        double gl, double gr, int32_t* __restrict out) {
  const __m256d gains = _mm256_set_pd(gr, gl, gr, gl);
  int64_t i = 0;
  for (; i + 2 <= n; i += 2) {
    __builtin_prefetch(in + 2 * i + 512);
    __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * i));
    if (swap) v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    const __m256d wide = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                     _mm256_cvttpd_epi32(_mm256_mul_pd(wide, gains)));
  }
  return i;
}
#endif

void CopyPlain(const int16_t* __restrict in, int64_t n, bool swap, bool scale, double gl, double gr,
               int32_t* __restrict out, bool avx2) {
  const int l = swap ? 1 : 0;
  const int r = 1 - l;
  int64_t i = 0;
#if defined(__SSE2__)
  if (!scale || (std::abs(gl) < 65536.0 && std::abs(gr) < 65536.0)) {
#if KV_X86_VECTORS
    if (scale && avx2) i = ScalePlainAvx2(in, n, swap, gl, gr, out);
#endif
    const __m128d gains = _mm_set_pd(gr, gl);
    for (; i + 2 <= n; i += 2) {
      __builtin_prefetch(in + 2 * i + 512);  // slots are large and read once a hit
      __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * i));
      if (swap) v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
      __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
      if (scale) {
        const __m128i a = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(wide), gains));
        const __m128i b = _mm_cvttpd_epi32(
            _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(wide, _MM_SHUFFLE(3, 2, 3, 2))), gains));
        wide = _mm_unpacklo_epi64(a, b);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), wide);
    }
  }
#endif
  (void)avx2;
  for (; i < n; ++i) {
    out[2 * i] = scale ? fx::Trunc(in[2 * i + l] * gl) : in[2 * i + l];
    out[2 * i + 1] = scale ? fx::Trunc(in[2 * i + r] * gr) : in[2 * i + r];
  }
}

// Copies a voice into i32 frames with linear interpolation (sides exchanged when asked), each
// value then scaled by its side's gain (truncated) unless the gains are unity.
void FillVoice(const Source& src, int64_t n, bool swap, bool scale, double gl, double gr,
               int32_t* __restrict out, bool avx2) {
  const int l = swap ? 1 : 0;
  const int r = 1 - l;
  if (src.Plain()) {
    CopyPlain(src.frames, n, swap, scale, gl, gr, out, avx2);
    return;
  }
  double p = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (src.slideFrames == 0) p = static_cast<double>(i) * src.speed;
    const int64_t k = std::min(static_cast<int64_t>(p), src.count - 1);
    const double frac = p - static_cast<double>(k);
    const int16_t* a = src.frames + 2 * k;
    const int16_t* b = k + 1 < src.count ? a + 2 : a;
    int32_t left = a[l] + fx::Trunc((b[l] - a[l]) * frac);
    int32_t right = a[r] + fx::Trunc((b[r] - a[r]) * frac);
    if (scale) {
      left = fx::Trunc(left * gl);
      right = fx::Trunc(right * gr);
    }
    out[2 * i] = left;
    out[2 * i + 1] = right;
    if (src.slideFrames > 0) p += src.SpeedAt(i);
  }
}

// The sample slot variant a hit plays: the bar of a spanning sample, else 1.
int SlotVariant(bool barTrack, const TrackHit& hit) {
  return barTrack ? hit.variant : 1;
}

// Finds (or loads) the hit's sample frames. 0: out of memory or cancelled; 1 otherwise (with
// no frames when the row is silent or the sample could not be read).
int FindSource(Studio& studio, HitContext& c, const TrackHit& hit, Source& src) {
  const int variant = SlotVariant(c.barTrack, hit);
  uint16_t index = FindSampleSlot(studio, c.track, variant, true);
  if (index == kNoSlot) {
    // A worker never loads: its track was found ready before it started.
    if (c.state->abort != nullptr) return 0;
    c.state->ForgetProcessedVoices();  // loading may move slots in memory
    const int result = LoadSampleSlot(studio, c.track, variant, c.slotGains, &index);
    if (result == kLoadNoMemory || result == kLoadCancelled) return 0;
    if (result != kLoadDone) {
      c.loadFailed = true;
      return 1;
    }
  }
  const SampleState& samples = Samples(studio);
  const SampleBufferSlot& slot = samples.slots[index];
  const int16_t* data = slot.buffer.data.get();
  if (data == nullptr) return 1;
  if (c.set) {
    const uint8_t block = samples.rowBlocks[c.track][hit.row];
    if (block == kRowUnused || block >= slot.blockCount) return 1;
    src.frames = data + size_t{block} * slot.blockFrames * 2;
    src.count = slot.blockFrames;
  } else if (c.barTrack) {
    src.frames = data;
    src.count = slot.frames;
  } else {
    src.frames = data;
    src.count = slot.blockCount > 0 ? slot.blockFrames : slot.frames;
    src.speed = std::pow(2.0, (hit.row - 12) / 12.0);
  }
  return 1;
}

// Places a region that starts `start` frames after the first frame of `bar` in song time.
void Place(EffectRegion& region, int bar, int64_t start, int spb) {
  const int64_t at = int64_t{bar} * spb + start;
  const int64_t b = at >= 0 ? at / spb : -((-at + spb - 1) / spb);
  region.bar = static_cast<int>(b);
  region.step = static_cast<int>((at - b * spb) * kTicks / spb);
}

#if KV_X86_VECTORS
// AddDirect's scaled loop two frames at a time in 256-bit registers: the same products,
// truncations and level divisions (toward zero) as the plain loop; gives the frames it did.
KV_AVX2_FUNCTION int64_t AddDirectAvx2(const int16_t* __restrict in, int64_t n, bool swap,
                                       bool scale, double gl, double gr, int level, bool add,
                                       int32_t* __restrict dest) {
  const __m256d gains = _mm256_set_pd(gr, gl, gr, gl);
  const __m128i levels = _mm_set1_epi32(level);
  int64_t i = 0;
  for (; i + 2 <= n; i += 2) {
    __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * i));
    if (swap) v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    __m128i x = _mm_cvtepi16_epi32(v);
    if (scale) x = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(x), gains));
    if (level != kUnityLevel) {
      x = _mm_mullo_epi32(x, levels);
      // Division by 128 toward zero: negative values are raised by 127 first.
      x = _mm_srai_epi32(_mm_add_epi32(x, _mm_srli_epi32(_mm_srai_epi32(x, 31), 25)), 7);
    }
    auto* d = reinterpret_cast<__m128i*>(dest + 2 * i);
    const __m128i old = _mm_loadu_si128(d);
    _mm_storeu_si128(d, add ? _mm_add_epi32(old, x) : _mm_sub_epi32(old, x));
  }
  return i;
}
#endif

// Frames [from, to) of the context's bar (or of the bar after, for a kept tail) that a voice
// reaches, and where the first of them goes.
struct Span {
  int32_t* dest = nullptr;
  int64_t from = 0;
  int64_t to = 0;
};

// A hit without any processor, straight from the slot: the same values the full path gives.
void AddDirect(const HitContext& c, const Source& src, int64_t start, const Span& span, int level,
               bool swap) {
  const int l = swap ? 1 : 0;
  const int r = 1 - l;
  const int64_t from = span.from;
  const int64_t to = span.to;
  int32_t* __restrict dest = span.dest;
  const int16_t* __restrict in = src.frames + 2 * (from - start);
  const int64_t n = to - from;
  const int32_t sign = c.sign ? 1 : -1;
  if (c.buffered && level == kUnityLevel && !swap) {
    if (c.sign)
      for (int64_t i = 0; i < 2 * n; ++i) dest[i] += in[i];
    else
      for (int64_t i = 0; i < 2 * n; ++i) dest[i] -= in[i];
    return;
  }
  const double gl = c.hitGains.left;
  const double gr = c.hitGains.right;
  int64_t i = 0;
#if KV_X86_VECTORS
  // Gains below 2^16 keep every product within 32 bits, as the plain loop's conversions need.
  if (c.state != nullptr && c.state->avx2 && std::abs(gl) < 65536.0 && std::abs(gr) < 65536.0)
    i = AddDirectAvx2(in, n, swap, !c.buffered, gl, gr, level, c.sign != 0, dest);
#endif
  for (; i < n; ++i) {
    int32_t a = in[2 * i + l];
    int32_t b = in[2 * i + r];
    if (!c.buffered) {
      a = fx::Trunc(a * gl);
      b = fx::Trunc(b * gr);
    }
    if (level != kUnityLevel) {
      a = a * level / kUnityLevel;
      b = b * level / kUnityLevel;
    }
    dest[2 * i] += sign * a;
    dest[2 * i + 1] += sign * b;
  }
}

// Adds (or subtracts) frames [from, to) of a rendered voice starting at `start`, each value
// scaled by level / 128.
void AddVoice(const HitContext& c, const int32_t* voice, int64_t start, const Span& span,
              int level) {
  int32_t* __restrict dest = span.dest;
  const int32_t* __restrict src = voice + 2 * (span.from - start);
  const int64_t values = 2 * (span.to - span.from);
  const int32_t sign = c.sign ? 1 : -1;
  if (level == kUnityLevel && c.sign) {
    for (int64_t i = 0; i < values; ++i) dest[i] += src[i];
  } else if (level == kUnityLevel) {
    for (int64_t i = 0; i < values; ++i) dest[i] -= src[i];
  } else {
    for (int64_t i = 0; i < values; ++i) dest[i] += sign * (src[i] * level / kUnityLevel);
  }
}

// Passes the processors' questions on and writes them down.
class RecordingQuery final : public StepQuery {
 public:
  RecordingQuery(StepQuery& inner, std::vector<StepQueryCall>& log) : inner_(inner), log_(log) {}
  EffectStepValue At(int bar, int step, int effect, int instance) override {
    const EffectStepValue v = inner_.At(bar, step, effect, instance);
    log_.push_back({int64_t{bar} * kTicks + step, effect, instance, v});
    return v;
  }

 private:
  StepQuery& inner_;
  std::vector<StepQueryCall>& log_;
};

bool SameValue(const EffectStepValue& a, const EffectStepValue& b) {
  return a.level == b.level && a.parameter == b.parameter && a.crossDelay == b.crossDelay &&
         a.more == b.more;
}

// True when every question of `log` (asked for a region starting at tick `from`) gets the same
// answer for a region starting at tick `to`: the processors would then do exactly the same.
bool SameAnswers(StepQuery& query, const std::vector<StepQueryCall>& log, int64_t from,
                 int64_t to) {
  if (from == to) return true;
  for (const StepQueryCall& q : log) {
    const int64_t tick = q.tick - from + to;
    const int64_t bar = tick >= 0 ? tick / kTicks : -((-tick + kTicks - 1) / kTicks);
    const EffectStepValue v = query.At(static_cast<int>(bar), static_cast<int>(tick - bar * kTicks),
                                       q.effect, q.instance);
    if (!SameValue(v, q.value)) return false;
  }
  return true;
}

// The effect chain of one voice, in place. 0 when cancelled or out of memory.
int RunProcessors(Studio& studio, const HitContext& c, EffectRegion& region, StepQuery& query) {
  const EffectPresence& has = c.has;
  if (has.pitchShift && !ApplyPitchShift(studio, region, query)) return 0;
  if (has.distortion && !ApplyDistortion(studio, region, query)) return 0;
  if (has.reverse && !ApplyReverse(studio, region, query)) return 0;
  if (has.compressor && !ApplyCompressor(studio, region, query, c.compressorGain)) return 0;
  if (has.modulator && !ApplyModulator(studio, region, query)) return 0;
  for (int i = 0; i < has.flangers; ++i)
    if (!ApplyFlanger(studio, region, query, i, true)) return 0;
  for (int i = 0; i < has.gatedReverbs; ++i)
    if (!ApplyGatedReverb(studio, region, query, i)) return 0;
  return 1;
}

struct VoiceShape {
  const Source* src = nullptr;
  int64_t length = 0;
  int64_t attackFrames = 0;
  int64_t noteStart = 0;  // frames of the note before this hit's first frame
  bool own = false;       // a hit of the context's bar (its voices may go on into a kept tail)
};

// One sounding of a hit: the hit itself or one of its echoes.
struct Voice {
  int64_t start = 0;  // frames after the first frame of the context's bar
  int level = kUnityLevel;
  bool swap = false;
};

RenderState::VoiceSource SourceOf(const VoiceShape& shape, bool swap) {
  const Source& src = *shape.src;
  return {src.frames,      src.count,          src.speed, src.slideRatio,
          src.slideFrames, shape.attackFrames, swap};
}

// A kept voice with `source`'s frames [firstRead, length) processed, whose questions get the
// same answers for a voice placed at `tick`; nullptr when there is none.
RenderState::ProcessedVoice* FindProcessedVoice(RenderState& rs,
                                                const RenderState::VoiceSource& source,
                                                int64_t firstRead, int64_t length, StepQuery& query,
                                                int64_t tick) {
  if (!rs.shortcuts) return nullptr;
  for (RenderState::ProcessedVoice& pv : rs.processed)
    if (pv.valid && pv.source == source && pv.firstRead <= firstRead && pv.length >= length &&
        SameAnswers(query, pv.queryLog, pv.tick, tick))
      return &pv;
  return nullptr;
}

// The kept voice to process a new one of `frames` frames into: an empty one, else the one used
// longest ago. The kept voices' memory stays allocated, so a long voice always takes the first:
// only one of them grows to the length of a long sample.
RenderState::ProcessedVoice& VoiceToReplace(RenderState& rs, int64_t frames) {
  if (frames > RenderState::kLongVoiceFrames) return rs.processed[0];
  RenderState::ProcessedVoice* oldest = &rs.processed[0];
  for (RenderState::ProcessedVoice& pv : rs.processed) {
    if (!pv.valid) return pv;
    if (pv.lastUse < oldest->lastUse) oldest = &pv;
  }
  return *oldest;
}

static_assert(1 + kMaxEchoes <= kMaxSteadyVoices, "a hit's voices must all fit the steady ones");

// Renders the voices of one hit. Each runs through the processors, then the filter and gain
// stage at its level; a voice whose processors would see the same input and answers as a voice
// processed before it in this track's rendering takes that voice's processed frames as they are.
int RenderVoices(Studio& studio, const HitContext& c, const VoiceShape& shape, const Voice* voices,
                 int count) {
  RenderState& rs = *c.state;
  const Source& src = *shape.src;
  const int64_t n = shape.length;
  const bool direct = !c.has.HitProcessors() && shape.attackFrames == 0 && src.Plain();
  // Processors that compute each frame from the frames before it alone (and no Attack ramp,
  // whose slope depends on the whole length) need only the frames some voice adds.
  const EffectPresence& has = c.has;
  const bool causal = !has.pitchShift && !has.distortion && !has.reverse && !has.modulator &&
                      has.flangers == 0 && has.gatedReverbs == 0 && shape.attackFrames == 0;
  // The bar's own hits go on into the kept tail: the frames of the bar after it.
  HitTail* keep = shape.own ? c.keep : nullptr;
  const int64_t spb = c.samplesPerBar;
  const auto inBar = [&](const Voice& v) {
    return Span{nullptr, std::max<int64_t>(v.start, c.firstUseful),
                std::min<int64_t>(v.start + n, c.count - c.origin)};
  };
  const auto inTail = [&](const Voice& v) {
    if (keep == nullptr) return Span{};
    return Span{nullptr, std::max<int64_t>(v.start, spb), std::min<int64_t>(v.start + n, 2 * spb)};
  };
  // Of those, the frames before the first that some voice reads (less the filter and gain
  // stage's look-back) only feed the processors' state.
  int64_t needed = 0;
  int64_t firstRead = n;
  for (int i = 0; i < count; ++i) {
    for (const Span& span : {inBar(voices[i]), inTail(voices[i])}) {
      if (span.from >= span.to) continue;
      needed = std::max(needed, span.to - voices[i].start);
      firstRead = std::min(firstRead, span.from - voices[i].start);
    }
  }
  const int64_t processedLength = causal ? needed : n;
  if (has.filterStage) firstRead -= FilterGainStageLookBack(c.samplesPerBar);
  firstRead = causal && rs.shortcuts ? std::clamp<int64_t>(firstRead, 0, processedLength) : 0;
  // Voices whose gains hold steady are added together, so that each destination frame is read
  // and written once rather than once a voice. They wait until a voice is processed into the
  // kept voices (whose filtered values they read) or needs the stage's own way of adding.
  std::array<SteadyVoice, kMaxSteadyVoices> waiting;
  int waitingCount = 0;
  const auto addWaiting = [&] {
    AddSteadyVoices(c.frames, waiting.data(), waitingCount, c.mono);
    waitingCount = 0;
  };
  const bool together = rs.shortcuts && c.has.filterStage && count > 1;
  for (int i = 0; i < count; ++i) {
    const Voice& v = voices[i];
    if (i > 0 && !ContinueRender(studio, rs)) return 0;
    Span bar = inBar(v);
    Span tail = inTail(v);
    if (bar.from >= bar.to && tail.from >= tail.to) continue;  // nothing of it is wanted
    if (bar.from < bar.to) bar.dest = c.frames + 2 * (c.origin + bar.from);
    if (tail.from < tail.to) {
      int32_t* kept = keep->Reach(static_cast<int>(tail.to - spb));
      if (kept == nullptr) return 0;
      tail.dest = kept + 2 * (tail.from - spb);
    }
    if (direct) {
      for (const Span& span : {bar, tail})
        if (span.from < span.to) AddDirect(c, src, v.start, span, v.level, v.swap);
      continue;
    }
    if (n > INT32_MAX / 2) return 0;
    EffectRegion region;
    region.count = static_cast<int>(n);
    region.samplesPerBar = c.samplesPerBar;
    region.rate = c.rate;
    region.mono = c.mono;
    region.state = &rs;
    Place(region, c.bar, v.start, c.samplesPerBar);
    const int64_t tick = int64_t{region.bar} * kTicks + region.step;
    LookupStepQuery query(studio, c.track, 0, &rs.stepMemo);
    const RenderState::VoiceSource source = SourceOf(shape, v.swap);
    RenderState::ProcessedVoice* pv =
        FindProcessedVoice(rs, source, firstRead, processedLength, query, tick);
    if (pv == nullptr) {
      addWaiting();
      pv = &VoiceToReplace(rs, n);
      pv->valid = false;
      int32_t* processed = RenderBuffer(rs, pv->frames, static_cast<int>(n));
      if (processed == nullptr) return 0;
      FillVoice(src, processedLength, v.swap, !c.buffered, c.hitGains.left, c.hitGains.right,
                processed, rs.avx2);
      if (shape.attackFrames > 0)
        GainRamp(processed, static_cast<int>(std::min(shape.attackFrames, n)), 0.0, 1.0);
      pv->queryLog.clear();
      pv->filterCache.Invalidate();
      RecordingQuery recording(query, pv->queryLog);
      EffectRegion part = region;
      part.frames = processed;
      part.count = static_cast<int>(processedLength);
      part.firstRead = static_cast<int>(firstRead);
      if (!RunProcessors(studio, c, part, recording)) return 0;
      pv->valid = true;
      pv->source = source;
      pv->firstRead = firstRead;
      pv->length = processedLength;
      pv->tick = tick;
    }
    pv->lastUse = ++rs.voiceUses;
    region.frames = pv->frames.data();
    if (!c.has.filterStage) {
      for (const Span& span : {bar, tail})
        if (span.from < span.to) AddVoice(c, region.frames, v.start, span, v.level);
      continue;
    }
    // The stage adds (or, with gains negated, subtracts) the voice's frames of a span straight
    // into its destination.
    const auto target = [&](const Span& span) {
      FilterGainTarget t;
      t.frames = span.dest;
      t.hitLevel = 2 * v.level;
      t.sign = c.sign;
      t.noteFrames = static_cast<int>(std::min<int64_t>(c.noteFrames, INT32_MAX));
      t.noteStart = static_cast<int>(std::min<int64_t>(shape.noteStart, INT32_MAX));
      t.first = static_cast<int>(span.from - v.start);
      t.limit = static_cast<int>(span.to - v.start);
      t.cache = &pv->filterCache;
      return t;
    };
    if (tail.from < tail.to) {
      // The stage may store more filtered values, which the waiting voices read.
      addWaiting();
      FilterGainTarget t = target(tail);
      if (!ApplyFilterGainStage(studio, region, query, t)) return 0;
    }
    if (bar.from >= bar.to) continue;
    FilterGainTarget t = target(bar);
    if (together) {
      SteadyGains plan;
      t.plan = &plan;
      if (!ApplyFilterGainStage(studio, region, query, t)) return 0;
      t.plan = nullptr;
      const SteadyVoice voice{pv->filterCache.values.data(),
                              c.origin + v.start,
                              t.first,
                              t.limit,
                              plan.left,
                              plan.right,
                              pv->filterCache.peak};
      if (plan.steady && CanAddSteady(voice, rs.avx2)) {
        waiting[waitingCount++] = voice;
        continue;
      }
      addWaiting();
    }
    if (!ApplyFilterGainStage(studio, region, query, t)) return 0;
  }
  addWaiting();
  return 1;
}

}  // namespace

EffectPresence FindEffectPresence(const Studio& studio, int track, int bar) {
  EffectPresence p;
  p.pitchShift = Has(studio, track, bar, effect::kPitchShift);
  p.distortion = Has(studio, track, bar, effect::kDistortion);
  p.reverse = Has(studio, track, bar, effect::kReverse);
  p.compressor = Has(studio, track, bar, effect::kCompressor);
  p.modulator = Has(studio, track, bar, effect::kModulator);
  p.flangers = Instances(studio, track, bar, effect::kFlanger);
  p.gatedReverbs = Instances(studio, track, bar, effect::kGatedReverb);
  p.reverbs = Instances(studio, track, bar, effect::kReverb);
  p.pan = Has(studio, track, bar, effect::kPan);
  p.filterStage = p.pan || Has(studio, track, bar, effect::kHiFilter) ||
                  Has(studio, track, bar, effect::kLowFilter) ||
                  Has(studio, track, bar, effect::kVolume) ||
                  Has(studio, track, bar, effect::kNoteVelocity) ||
                  Has(studio, track, bar, effect::kNoteLength);
  p.attack = Has(studio, track, bar, effect::kAttack);
  p.slide = Has(studio, track, bar, effect::kSlide);
  p.noteOffset = Has(studio, track, bar, effect::kNoteOffset);
  p.shuffle = Has(studio, track, bar, effect::kShuffle);
  p.delay = Has(studio, track, bar, effect::kDelay);
  p.delayShift = Has(studio, track, bar, effect::kDelayShift);
  return p;
}

void CollectTrackHits(const Studio& studio, int track, int bar, std::vector<TrackHit>& hits) {
  hits.clear();
  if (track < 0 || track >= kMaxTracks) return;
  AppendBarHits(studio, track, bar - 1, hits);
  AppendBarHits(studio, track, bar, hits);
  int previous = hits.empty() ? -1 : LastHitRow(studio, track, bar - 2);
  for (TrackHit& hit : hits) {
    hit.previousRow = previous;
    previous = hit.row;
  }
}

int CollectDelayTaps(const Studio& studio, int track, int bar, int tick,
                     std::array<DelayTap, kMaxDelayTaps>& taps) {
  const Song& song = studio.song;
  const int64_t spb = SamplesPerBar(song);
  const int64_t rate = PlaybackRate(song.settings.frequency);
  int count = 0;
  int instance = 0;
  ForEachEffectTrack(song, track, [&](int t, bool) {
    const TrackRecord& r = song.track(t);
    if (r.type != kTypeEffects || r.effect != effect::kDelay) return;
    if (instance++ >= kMaxDelayTaps) return;
    const int level = EnvelopeValueAt(studio, t, bar, tick);
    if (level == kNone || level <= 0 || r.delay <= 0) return;
    DelayTap& tap = taps[count++];
    tap.level = std::min(level, 127);
    tap.delayFrames = (r.flags169 & 1) ? rate * r.delay / 1000 : spb / r.delay;
    tap.delayFrames = std::max<int64_t>(tap.delayFrames, 1);
    tap.repeats = std::max(0, r.noteLength - 32);
    tap.pitch = r.pitch;
    tap.cross = r.crossDelay != 0;
  });
  return count;
}

double DelayShiftFactor(int level) {
  if (level == 255 || level == 64 || level < 0) return 1.0;
  if (level < 64) return level / 64.0;
  return (std::min(level, 127) + 1) / 64.0;
}

int PlanEchoes(const std::array<DelayTap, kMaxDelayTaps>& taps, int tapCount, double shift,
               std::array<Echo, kMaxEchoes>& echoes) {
  int total = 0;
  for (int t = 0; t < tapCount; ++t) total += taps[t].repeats;
  total = std::min(total, kMaxEchoes);
  std::array<int, kMaxDelayTaps> current{};
  for (int e = 1; e <= total; ++e) {
    int t = 0;
    int repeat = e;
    while (repeat > taps[t].repeats) repeat -= taps[t++].repeats;
    const DelayTap& tap = taps[t];
    current[t] = repeat == 1 ? tap.level : std::max(1, current[t] * tap.level / 128);
    const int64_t delay =
        shift == 0.0 ? 1 : std::max<int64_t>(1, static_cast<int64_t>(tap.delayFrames * shift));
    echoes[e - 1] = {repeat * delay, current[t], tap.cross && (e % 2 == 1)};
  }
  return total;
}

bool TrackSamplesReady(Studio& studio, int track, int bar, std::vector<TrackHit>& hits) {
  const Song& song = studio.song;
  if (!IsAudioFileTrack(song, track) || song.sampleMissing[track]) return true;
  CollectTrackHits(studio, track, bar, hits);
  const bool barTrack = song.track(track).noteLength >= 33 && !song.track(track).isSet;
  for (const TrackHit& hit : hits)
    if (FindSampleSlot(studio, track, SlotVariant(barTrack, hit), true) == kNoSlot) return false;
  return true;
}

int RenderHit(Studio& studio, HitContext& c, const TrackHit& hit) {
  if (c.loadFailed) return 1;
  const Song& song = studio.song;
  const TrackRecord& r = song.track(c.track);
  const int64_t spb = c.samplesPerBar;
  const int tick = hit.step * kTicks / c.stepsPerBar;
  int64_t start = int64_t{hit.bar - c.bar} * spb + c.delayFrames;
  if (!c.barTrack) start += spb * hit.step / c.stepsPerBar;

  // Note effects at the hit's position.
  int64_t attackFrames = 0;
  int slideLevel = -1;
  if (c.has.noteOffset) {
    const int level = LevelAt(studio, c.track, hit.bar, tick, effect::kNoteOffset);
    if (level != 255 && level != 64) start += (level - 64) * spb / kTicks;
  }
  if (c.has.shuffle && !c.barTrack && r.noteLength >= 2 && r.noteLength <= 32) {
    const int grid = std::max(1, c.stepsPerBar / r.noteLength);
    if ((hit.step / grid) % 2 == 1) {
      const int level = LevelAt(studio, c.track, hit.bar, tick, effect::kShuffle);
      if (level != 255) start += level * (spb / r.noteLength) / 256;
    }
  }
  if (c.has.attack) {
    const int level = LevelAt(studio, c.track, hit.bar, tick, effect::kAttack);
    if (level != 255) attackFrames = level * spb / 512;
  }
  if (c.has.slide && !c.barTrack && !c.set && hit.previousRow >= 0 && hit.previousRow != hit.row) {
    const int level = LevelAt(studio, c.track, hit.bar, tick, effect::kSlide);
    if (level != 255) slideLevel = level;
  }

  // Echoes of the Delay taps active at the hit.
  std::array<Echo, kMaxEchoes> echoes;
  int echoCount = 0;
  int64_t lastOffset = 0;
  if (c.has.delay) {
    std::array<DelayTap, kMaxDelayTaps> taps;
    const int tapCount = CollectDelayTaps(studio, c.track, hit.bar, tick, taps);
    if (tapCount > 0) {
      const double shift =
          c.has.delayShift
              ? DelayShiftFactor(LevelAt(studio, c.track, hit.bar, tick, effect::kDelayShift))
              : 1.0;
      echoCount = PlanEchoes(taps, tapCount, shift, echoes);
      for (int e = 0; e < echoCount; ++e) lastOffset = std::max(lastOffset, echoes[e].offset);
    }
  }

  // Nothing to do when every voice lies outside the destination (a bar slot holds at most a
  // bar, so a bar track's hit of the bar before can be judged before its sample is read). The
  // bar's own hits also reach the kept tail, the bar after it.
  const bool own = hit.bar == c.bar;
  if (start >= (own && c.keep != nullptr ? 2 * spb : c.count - c.origin)) return 1;
  if (c.barTrack && start + lastOffset + spb <= -c.origin) return 1;

  Source src;
  if (!FindSource(studio, c, hit, src)) return 0;
  if (src.frames == nullptr || src.count <= 0) return 1;
  if (slideLevel > 0) {
    const int difference = hit.row - hit.previousRow;
    src.slideRatio = std::pow(2.0, -difference / 12.0);
    src.slideFrames = spb * std::abs(difference) * slideLevel * 2 / 12288 / 2;
  }
  VoiceShape shape;
  shape.src = &src;
  shape.length = VoiceLength(src);
  shape.attackFrames = attackFrames;
  shape.noteStart = c.barTrack ? int64_t{hit.variant - 1} * spb : 0;
  shape.own = own;

  std::array<Voice, 1 + kMaxEchoes> voices;
  voices[0] = {start, kUnityLevel, false};
  for (int e = 0; e < echoCount; ++e)
    voices[1 + e] = {start + echoes[e].offset, echoes[e].level, echoes[e].swapSides};
  return RenderVoices(studio, c, shape, voices.data(), 1 + echoCount);
}

namespace {

int64_t NoteLengthFrames(const TrackRecord& r, int64_t spb) {
  if (r.noteLength >= 33) return int64_t{r.noteLength - 32} * spb;
  if (r.noteLength >= 2) return spb / r.noteLength;
  return int64_t{std::max<int>(r.multiplier, 1)} * spb;
}

}  // namespace

HitContext MakeHitContext(Studio& studio, int track, int bar) {
  const Song& song = studio.song;
  const TrackRecord& r = song.track(track);
  HitContext c;
  c.track = track;
  c.bar = bar;
  c.samplesPerBar = SamplesPerBar(song);
  c.rate = static_cast<int>(PlaybackRate(song.settings.frequency));
  c.stepsPerBar = StepsPerBar(song, track);
  c.set = r.isSet != 0;
  c.barTrack = r.noteLength >= 33 && !c.set;
  c.buffered = GetFlag(ConfigOf(studio), Flag::kBufferedRemix);
  c.hitGains = TrackGains(studio, track, 2);
  const TrackGainPair slot = TrackGains(studio, track, c.buffered ? 1 : 0);
  c.slotGains = {static_cast<float>(slot.left), static_cast<float>(slot.right)};
  c.compressorGain = slot.left;
  c.mono = !r.stereo && r.pan == 0 && !c.set;
  c.noteFrames = NoteLengthFrames(r, c.samplesPerBar);
  c.delayFrames = r.delay > 0 ? int64_t{c.rate} * r.delay / 1000 : 0;
  return c;
}

int RenderTrackNote(Studio& studio, int track, int row, int64_t maxFrames,
                    std::vector<int32_t>& frames) {
  frames.clear();
  const Song& song = studio.song;
  if (!IsAudioFileTrack(song, track) || song.sampleMissing[track] || SamplesPerBar(song) <= 0)
    return 1;
  RenderState& state = RenderStateOf(studio);
  std::optional<OfflineRender> offline;
  if (state.abort == nullptr) offline.emplace(studio);
  state.ForgetProcessedVoices();
  state.stepMemo.Reset(track);
  HitContext c = MakeHitContext(studio, track, 0);
  c.state = &state;
  c.delayFrames = 0;  // a played note sounds at once
  TrackHit hit;
  hit.row = std::clamp(row, 0, 24);
  Source src;
  if (!FindSource(studio, c, hit, src)) return 0;
  if (c.loadFailed || src.frames == nullptr || src.count <= 0) return 1;
  const int64_t length = VoiceLength(src);
  if (length > maxFrames) return 0;
  frames.assign(static_cast<size_t>(length) * 2, 0);
  c.frames = frames.data();
  c.count = static_cast<int>(length);
  return RenderHit(studio, c, hit);
}

}  // namespace kv
