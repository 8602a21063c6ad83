// Rendering a bar into a playback slot: the tracks into the mix buffer (all of them, or only
// those that differ from what the slot holds), the master effects chain, and the conversion
// of the mix to 16 bits.
#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/mixer.h"
#include "audio/mixer_internal.h"
#include "audio/render_pool.h"
#include "audio/render_state.h"
#include "audio/sample_load.h"
#include "audio/track_hits.h"
#include "audio/track_render.h"
#include "song/config.h"

namespace kv {

void ConvertMixPlain(const int32_t* mix, int16_t* out, size_t values) {
  for (size_t i = 0; i < values; ++i)
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(mix[i])));
}

int GainControlLimit(int32_t peak) {
  if (peak <= 0) return 255;
  return static_cast<int>(std::min<int64_t>(255, 8355585 / static_cast<int64_t>(peak)));
}

void ConvertMixScaled(const int32_t* mix, int16_t* out, size_t values, int level) {
  for (size_t i = 0; i < values; ++i)
    out[i] = static_cast<int16_t>(static_cast<int64_t>(level) * mix[i] / 256);
}

void ConvertTo8Bit(const int16_t* in, uint8_t* out, size_t values) {
  for (size_t i = 0; i < values; ++i) out[i] = static_cast<uint8_t>(in[i] / 256 + 128);
}

namespace mixer {

namespace {

// True when an effect has events for the master effects of `output` in `bar`.
bool MasterHas(Studio& studio, int bar, int effect, int instance, int output) {
  for (int step : {0, 95}) {
    EffectStepValue v = EffectLevelLookup(studio, -1, bar, step, effect, instance, output);
    if (v.level != 255 || v.more) return true;
  }
  return false;
}

// The output of the bar before `bar`, which a master Reverb continues from, when a slot holds
// it. The slot being rendered still holds its old bar until the conversion at the end (export
// renders every bar into one slot).
PreviousBar PreviousOutput(MixerState& m, int bar, int slotIndex, int output) {
  for (int i = 0; i < m.slotCount; ++i) {
    const PlaybackSlot& s = m.slots[i];
    const bool holds = i == slotIndex ? s.bar == bar - 1 : s.ready && s.bar == bar - 1;
    if (holds && bar > 0)
      return {s.output.data.get() + static_cast<size_t>(output) * m.samplesPerBar * 2,
              m.samplesPerBar};
  }
  return {};
}

void SaveTail(MixerState& m, PlaybackSlot& s, int output) {
  const int frames = std::min(m.rate, m.samplesPerBar);
  const int32_t* from =
      m.mix.data.get() +
      (static_cast<size_t>(output) * m.samplesPerBar + (m.samplesPerBar - frames)) * 2;
  int16_t* to = s.tail.data.get() + static_cast<size_t>(output) * m.rate * 2;
  for (int i = 0; i < frames * 2; ++i)
    to[i] = static_cast<int16_t>(std::clamp<int32_t>(from[i], -32768, 32767));
  s.tailFrames = frames;
}

// The master chain on one output; false when cancelled.
bool RunMasterChain(Studio& studio, int bar, int slotIndex, int output,
                    const PreviousBar& previous) {
  MixerState& m = MixerOf(studio);
  PlaybackSlot& s = m.slots[slotIndex];
  EffectRegion region;
  region.frames = m.mix.data.get() + static_cast<size_t>(output) * m.samplesPerBar * 2;
  region.count = m.samplesPerBar;
  region.bar = bar;
  region.samplesPerBar = m.samplesPerBar;
  region.rate = m.rate;
  region.master = true;
  LookupStepQuery query(studio, -1, output);
  auto has = [&](int effect, int instance = 0) {
    return MasterHas(studio, bar, effect, instance, output);
  };
  if (has(effect::kCompressor) && !ApplyCompressor(studio, region, query, 1.0)) return false;
  for (int i = 0; i < effect::kMaxInstances && has(effect::kFlanger, i); ++i)
    if (!ApplyFlanger(studio, region, query, i, false)) return false;
  if (has(effect::kPitchShift) && !ApplyPitchShift(studio, region, query)) return false;
  if (has(effect::kDistortion) && !ApplyDistortion(studio, region, query)) return false;
  if (has(effect::kReverse) && !ApplyReverse(studio, region, query)) return false;
  if (has(effect::kModulator)) {
    double phase = 0;
    if (!ApplyModulator(studio, region, query, &phase)) return false;
    s.masterModPhase[output] = static_cast<float>(phase);
  }
  for (int i = 0; i < effect::kMaxInstances && has(effect::kGatedReverb, i); ++i)
    if (!ApplyGatedReverb(studio, region, query, i)) return false;
  SaveTail(m, s, output);
  for (int i = 0; i < effect::kMaxInstances && has(effect::kReverb, i); ++i)
    if (!ApplyReverb(studio, region, query, i, previous)) return false;
  return true;
}

// Takes the track's keys of the bar after `bar` for what its rendering of `bar` kept for that
// bar, or forgets it when the rendering failed or a change came in while it ran.
void KeyTail(Studio& studio, int track, int bar, bool rendered) {
  HitTail& tail = MixerOf(studio).tails.track[track];
  if (tail.bar != bar + 1) return;
  if (!rendered) {
    tail.bar = -1;
    return;
  }
  tail.renderKey = static_cast<uint16_t>(TrackRenderKey(studio, track, bar + 1));
  tail.effectKey = TrackEffectKey(studio, track, bar + 1);
  tail.keyed = true;
}

// Lends the mixer's kept tails to the renderings of one bar, once those kept for it whose keys
// differ from the bar's are forgotten (something their hits depend on changed).
class TailsInUse {
 public:
  TailsInUse(Studio& studio, int bar, const TrackValues& values)
      : state_(RenderStateOf(studio)), saved_(state_.tails) {
    HitTails& tails = MixerOf(studio).tails;
    for (int t = 0; t < kMaxTracks; ++t) {
      HitTail& tail = tails.track[t];
      if (tail.bar == bar && (!tail.keyed || tail.renderKey != values.renderKey[t] ||
                              tail.effectKey != values.effectKey[t]))
        tail.bar = -1;
    }
    state_.tails = &tails;
  }
  ~TailsInUse() { state_.tails = saved_; }
  TailsInUse(const TailsInUse&) = delete;
  TailsInUse& operator=(const TailsInUse&) = delete;

 private:
  RenderState& state_;
  HitTails* saved_;
};

// Renders one track into its output's part of the mix buffer. Removing a stale rendering puts
// back the track record it was made with for the time of the render.
bool RenderOne(Studio& studio, int slotIndex, int track, int bar, int sign, bool staleRecord) {
  MixerState& m = MixerOf(studio);
  Song& song = studio.song;
  if (staleRecord) std::swap(song.tracks[track], m.staleRecords[track]);
  const int output = TrackOutput(song, track, m.outputs);
  MixRegion region{m.mix.data.get() + static_cast<size_t>(output) * m.samplesPerBar * 2,
                   m.samplesPerBar};
  RenderState& rs = RenderStateOf(studio);
  rs.renderTrack = track;
  ++m.trackRenders;
  const int generation = m.generation;
  const auto begin = std::chrono::steady_clock::now();
  const int ok = RenderTrackBar(studio, slotIndex, region, track, bar, sign);
  if (ok && sign == 1) {
    const auto took = std::chrono::steady_clock::now() - begin;
    m.renderMicros[track] = static_cast<int32_t>(std::min<int64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(took).count(), INT32_MAX));
  }
  rs.renderTrack = -1;
  if (staleRecord) std::swap(song.tracks[track], m.staleRecords[track]);
  // Kept only when no change came in during the render (the record may be half old, half new).
  if (ok && sign == 1 && m.generation == generation) m.renderedRecords[track] = song.tracks[track];
  if (sign == 1) KeyTail(studio, track, bar, ok && m.generation == generation);
  return ok != 0;
}

// Fails a render: the slot keeps nothing it could be mistaken for.
int Abandon(PlaybackSlot& s) {
  s.ready = 0;
  s.cache.Clear();
  s.stale.reset();
  s.partial = false;
  s.bar = kNoSlotBar;
  return 0;
}

// What became of one track's rendering in a slot.
enum class TrackOutcome { kDone, kAbandon, kFromScratch };

// The cache entry of a track after its rendering: the values used, or none when the render
// failed part-way (the track stays out of this bar; the others still play; what it left half
// added cannot be taken out again, so the slot is not derived from).
void KeepTrackValues(PlaybackSlot& s, int t, const TrackValues& values, bool rendered) {
  if (!rendered) {
    s.cache.gridCell[t] = s.cache.pattern[t] = s.cache.renderKey[t] = kNoCacheValue;
    s.cache.effectKey[t] = 0;
    s.partial = true;
    return;
  }
  s.cache.gridCell[t] = values.gridCell[t];
  s.cache.pattern[t] = values.pattern[t];
  s.cache.renderKey[t] = values.renderKey[t];
  s.cache.effectKey[t] = values.effectKey[t];
}

// Takes the track's old rendering out (when the slot holds one) and puts the new one in, on
// this thread.
TrackOutcome RenderTrackInSlot(Studio& studio, PlaybackSlot& s, int slotIndex, int t, int bar,
                               int oldBar, bool wasRendered, const TrackValues& values) {
  if (wasRendered && !RenderOne(studio, slotIndex, t, oldBar, 0, s.stale[t])) {
    if (RenderCancelled(studio)) return TrackOutcome::kAbandon;
    // The old rendering could not be taken out: nothing of the slot can be trusted.
    return TrackOutcome::kFromScratch;
  }
  s.stale[t] = false;
  if (values.gridCell[t] != kNoCacheValue && !RenderOne(studio, slotIndex, t, bar, 1, false)) {
    if (RenderCancelled(studio)) return TrackOutcome::kAbandon;
    KeepTrackValues(s, t, values, false);
    return TrackOutcome::kDone;
  }
  KeepTrackValues(s, t, values, true);
  return TrackOutcome::kDone;
}

// The tracks left to workers, rendered side by side into the mix; then their outcomes in track
// order, as the one-thread render would have met them.
TrackOutcome RenderTracksTogether(Studio& studio, PlaybackSlot& s, int slotIndex,
                                  const std::vector<int>& tracks, int bar, int oldBar,
                                  const std::bitset<kMaxTracks>& wasRendered,
                                  const TrackValues& values) {
  MixerState& m = MixerOf(studio);
  std::vector<TrackJob>& jobs = m.trackJobs;
  jobs.clear();
  for (int t : tracks) {
    TrackJob job;
    job.track = t;
    job.output = TrackOutput(studio.song, t, m.outputs);
    job.weight = m.renderMicros[t] < 0 ? INT32_MAX : m.renderMicros[t];
    if (wasRendered[t]) {
      job.bar = oldBar;
      job.sign = 0;
      jobs.push_back(job);
    }
    if (values.gridCell[t] != kNoCacheValue) {
      job.bar = bar;
      job.sign = 1;
      jobs.push_back(job);
    }
  }
  if (RenderCancelled(studio)) return TrackOutcome::kAbandon;
  const int generation = m.generation;
  RenderTrackJobs(studio, slotIndex, jobs, m.mix.data.get(), m.samplesPerBar, m.outputs);
  const bool cancelled = RenderCancelled(studio);
  RenderState& rs = RenderStateOf(studio);
  size_t j = 0;
  for (int t : tracks) {
    if (wasRendered[t]) {
      const TrackJob& removal = jobs[j++];
      ++m.trackRenders;
      if (!removal.result) return cancelled ? TrackOutcome::kAbandon : TrackOutcome::kFromScratch;
    }
    s.stale[t] = false;
    if (values.gridCell[t] == kNoCacheValue) {
      KeepTrackValues(s, t, values, true);
      continue;
    }
    const TrackJob& render = jobs[j++];
    ++m.trackRenders;
    KeyTail(studio, t, bar, render.result != 0 && m.generation == generation);
    if (!render.result && cancelled) return TrackOutcome::kAbandon;
    KeepTrackValues(s, t, values, render.result != 0);
    if (!render.result) continue;
    m.renderMicros[t] = render.micros;
    rs.trackMillis[t] = render.millis;
    // Kept only when no change came in while samples loaded (nothing else pumps meanwhile).
    if (m.generation == generation) m.renderedRecords[t] = studio.song.tracks[t];
  }
  return TrackOutcome::kDone;
}

}  // namespace

int RenderTracksAndMaster(Studio& studio, int bar, int slotIndex, bool incremental,
                          const TrackValues& values) {
  MixerState& m = MixerOf(studio);
  PlaybackSlot& s = m.slots[slotIndex];
  const size_t values32 = static_cast<size_t>(m.samplesPerBar) * m.outputs * 2;
  int32_t* mix = m.mix.data.get();
  const int oldBar = s.bar;
  TailsInUse tails(studio, bar, values);
  if (!incremental || oldBar == kNoSlotBar) {
    incremental = false;
    std::fill(mix, mix + values32, 0);
    s.cache.Clear();
    s.stale.reset();
    s.partial = false;
  } else {
    const int16_t* out = s.output.data.get();
    const int level = s.masterLevel;
    const bool rescale = level > 0 && level < 255;
    for (size_t i = 0; i < values32; ++i) mix[i] = rescale ? out[i] * 256 / level : out[i];
  }
  // With more than one render thread, the tracks a worker may render wait for the others.
  const bool together = RenderThreadCount(studio) > 1;
  std::vector<int>& waiting = m.waitingTracks;
  waiting.clear();
  std::bitset<kMaxTracks> wasRendered;
  const auto outcome = [&](TrackOutcome o) {
    if (o == TrackOutcome::kAbandon) return Abandon(s);
    return RenderTracksAndMaster(studio, bar, slotIndex, false, values);
  };
  for (int t = 0; t < kMaxTracks; ++t) {
    wasRendered[t] = incremental && s.cache.gridCell[t] != kNoCacheValue;
    if (incremental) {
      const bool differs = s.stale[t] || s.cache.gridCell[t] != values.gridCell[t] ||
                           s.cache.pattern[t] != values.pattern[t] ||
                           s.cache.renderKey[t] != values.renderKey[t] ||
                           s.cache.effectKey[t] != values.effectKey[t];
      if (!differs) continue;
    }
    const bool renders = wasRendered[t] || values.gridCell[t] != kNoCacheValue;
    if (together && renders && !s.stale[t]) {
      waiting.push_back(t);
      continue;
    }
    const TrackOutcome o =
        RenderTrackInSlot(studio, s, slotIndex, t, bar, oldBar, wasRendered[t], values);
    if (o != TrackOutcome::kDone) return outcome(o);
  }
  if (!waiting.empty()) {
    const TrackOutcome o =
        RenderTracksTogether(studio, s, slotIndex, waiting, bar, oldBar, wasRendered, values);
    if (o != TrackOutcome::kDone) return outcome(o);
  }
  for (int o = 0; o < m.outputs; ++o) {
    if (RenderCancelled(studio)) return Abandon(s);
    if (values.masterKey != 0) {
      const PreviousBar previous = PreviousOutput(m, bar, slotIndex, o);
      if (!RunMasterChain(studio, bar, slotIndex, o, previous)) return Abandon(s);
    } else {
      SaveTail(m, s, o);
    }
  }
  s.cache.masterKey = values.masterKey;
  s.bar = static_cast<uint16_t>(bar);
  return 1;
}

}  // namespace mixer

int RenderBarIntoSlot(Studio& studio, int bar, int slotIndex, bool incremental,
                      const TrackValues& values) {
  MixerState& m = MixerOf(studio);
  PlaybackSlot& s = m.slots[slotIndex];
  RenderState& rs = RenderStateOf(studio);
  s.ready = 0;
  s.eightBitReady = false;
  rs.renderTarget = slotIndex;
  m.renderingSlot = slotIndex;
  int ok = mixer::RenderTracksAndMaster(studio, bar, slotIndex, incremental, values);
  if (ok && RenderCancelled(studio)) ok = mixer::Abandon(s);
  if (ok) {
    const size_t n = static_cast<size_t>(m.samplesPerBar) * m.outputs * 2;
    const int32_t* mix = m.mix.data.get();
    int16_t* out = s.output.data.get();
    if (GetFlag(ConfigOf(studio), Flag::kGainControl)) {
      int64_t peak = 0;
      for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int64_t>(mix[i])));
      int master = studio.song.settings.masterVolume;
      const int limit = GainControlLimit(static_cast<int32_t>(std::min<int64_t>(peak, INT32_MAX)));
      if (limit < master) {
        master = limit & ~1;
        studio.song.settings.masterVolume = static_cast<uint16_t>(master);
        if (m.onMasterLevel) m.onMasterLevel(master);
      }
      ConvertMixScaled(mix, out, n, master);
      s.masterLevel = master;
    } else {
      ConvertMixPlain(mix, out, n);
      s.masterLevel = 0;
    }
    s.ready = 1;
  }
  m.renderingSlot = -1;
  rs.renderTarget = -1;
  return ok;
}

}  // namespace kv
