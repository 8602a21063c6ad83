// One track's rendering of one bar into the mix buffer, the track gains and the keys that tell
// the mixer when a cached rendering is out of date. (Only the functions of track_render.h
// live here, so a stand-in renderer can replace them as a whole.)
#include "audio/track_render.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/hit_tails.h"
#include "audio/render_state.h"
#include "audio/sample_load.h"
#include "audio/track_hits.h"
#include "platform/mm_clock.h"
#include "sequences/effect_level_lookup.h"
#include "sequences/sequence_eval.h"
#include "song/config.h"
#include "song/song_model.h"

namespace kv {

namespace {

constexpr int kReverbTailMs = 100;  // Reverbs this long continue the bar before's tail

bool FlagOn(const Studio& studio, Flag flag) {
  return studio.config && GetFlag(*studio.config, flag);
}

// FNV-1a over whatever a key depends on.
struct KeyHash {
  uint32_t value = 2166136261u;
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 16777619u;
  }
  // By value: record fields are packed and may sit at odd addresses.
  template <class T>
  void Add(T v) {
    Bytes(&v, sizeof v);
  }
};

// Marks the track being rendered and measures how long it takes.
class TrackScope {
 public:
  TrackScope(RenderState& state, int track)
      : state_(state), track_(track), saved_(state.renderTrack), began_(mm::SystemMilliseconds()) {
    state_.renderTrack = track;
  }
  ~TrackScope() {
    state_.trackMillis[track_] = mm::SystemMilliseconds() - began_;
    state_.renderTrack = saved_;
  }
  TrackScope(const TrackScope&) = delete;
  TrackScope& operator=(const TrackScope&) = delete;

 private:
  RenderState& state_;
  int track_;
  int saved_;
  uint32_t began_;
};

// How far before the bar the track's Reverbs read its private buffer: each runs over the tail
// of the bar before (at most its delay) and reads its delay (and one frame, crossed) further
// back. A Reverb's delay is its effects track's field, the same at every step.
int64_t ReverbReach(const Studio& studio, const HitContext& c) {
  int64_t reach = 0;
  for (int i = 0; i < c.has.reverbs; ++i) {
    const EffectStepValue v = EffectLevelLookup(studio, c.track, c.bar, 0, effect::kReverb, i);
    reach += 2 * std::max<int64_t>(0, int64_t{c.rate} * v.parameter / 1000) + 2;
  }
  return reach;
}

// A track's Reverbs on its private buffer (the bar before, then the bar). A Reverb of 100 ms
// or more first runs over the tail of the bar before, so that the bar continues its echoes.
int ApplyTrackReverbs(Studio& studio, const HitContext& c, int32_t* buffer, int count) {
  const int spb = c.samplesPerBar;
  LookupStepQuery query(studio, c.track, 0, &c.state->stepMemo);
  EffectRegion bar;
  bar.state = c.state;
  bar.frames = buffer + 2 * static_cast<size_t>(spb);
  bar.count = count;
  bar.bar = c.bar;
  bar.samplesPerBar = spb;
  bar.rate = c.rate;
  bar.mono = c.mono && !c.has.pan;
  bar.history = spb;
  for (int i = 0; i < c.has.reverbs; ++i) {
    const EffectStepValue v = EffectLevelLookup(studio, c.track, c.bar, 0, effect::kReverb, i);
    if (v.parameter >= kReverbTailMs && c.bar > 0) {
      const int tail =
          static_cast<int>(std::min<int64_t>(spb, int64_t{c.rate} * v.parameter / 1000));
      EffectRegion before = bar;
      before.frames = buffer + 2 * static_cast<size_t>(spb - tail);
      before.count = tail;
      before.bar = c.bar - 1;
      before.step = static_cast<int>(int64_t{spb - tail} * kStepsPerBar96 / spb);
      before.history = spb - tail;
      if (!ApplyReverb(studio, before, query, i)) return 0;
    }
    if (!ApplyReverb(studio, bar, query, i)) return 0;
  }
  return 1;
}

HitTail* KeptTail(RenderState& state, int track) {
  if (state.tails == nullptr || !state.tails->enabled) return nullptr;
  return &state.tails->track[track];
}

// The row the first hit of `bar` slides from, -1 when the bar has none.
int FirstOwnHitPreviousRow(const std::vector<TrackHit>& hits, int bar) {
  for (const TrackHit& hit : hits)
    if (hit.bar == bar) return hit.previousRow;
  return -1;
}

// True when the hits of the bar before would render here to what the tail holds: the same
// effects act, the first of them slides from the same row (the bar before it may have been
// empty, which only this rendering sees), and their samples are loaded, so that rendering them
// would neither load nor fail to.
bool CanReuseTail(Studio& studio, const HitContext& c, const HitTail& tail,
                  const std::vector<TrackHit>& hits) {
  if (!(tail.has == c.has) || tail.firstPreviousRow != FirstOwnHitPreviousRow(hits, c.bar - 1))
    return false;
  for (const TrackHit& hit : hits)
    if (hit.bar < c.bar &&
        FindSampleSlot(studio, c.track, c.barTrack ? hit.variant : 1, true) == kNoSlot)
      return false;
  return true;
}

// Adds the kept frames into the bar, wrapping as the renderer's own additions do.
void AddKeptTail(const HitTail& tail, int32_t* mix) {
  const int32_t* kept = tail.values.data();
  const size_t values = 2 * static_cast<size_t>(tail.frames);
  for (size_t i = 0; i < values; ++i)
    mix[i] = static_cast<int32_t>(static_cast<uint32_t>(mix[i]) + static_cast<uint32_t>(kept[i]));
}

}  // namespace

TrackGainPair TrackGains(const Studio& studio, int track, int mode) {
  if (track < 0 || track >= kMaxTracks) return {1.0, 1.0};
  const TrackRecord& r = studio.song.track(track);
  const int master = std::min<int>(studio.song.settings.masterVolume, 255);
  int base = master == 255 ? 256 : master;
  const bool gainControl = FlagOn(studio, Flag::kGainControl);
  const bool recording = studio.render && studio.render->noteRecording;
  if (mode == 2 || (gainControl && !recording))
    base = 256;
  else if (gainControl)
    base = base / 2;
  const int volume = std::min<int>(r.volume, 127);
  const int v = mode == 0 || volume == 127 ? 128 : volume;
  const double g = static_cast<double>(v) * base / 32768.0;
  TrackGainPair gains{g, g};
  if (mode == 1 || mode == 2) {
    const int pan = std::clamp<int>(r.pan, -127, 127);
    if (pan > 0) gains.left = g * (128 - pan) / 128.0;
    if (pan < 0) gains.right = g * (128 + pan) / 128.0;
  }
  return gains;
}

int RenderTrackBar(Studio& studio, int slot, MixRegion mix, int track, int bar, int sign) {
  return RenderTrackBar(studio, RenderStateOf(studio), slot, mix, track, bar, sign);
}

int RenderTrackBar(Studio& studio, RenderState& state, int slot, MixRegion mix, int track, int bar,
                   int sign) {
  if (track < 0 || track >= kMaxTracks || mix.frames == nullptr || mix.count <= 0) return 1;
  if (!IsAudioFileTrack(studio.song, track) || studio.song.sampleMissing[track]) return 1;
  // A worker's render is cancelled through its own flag whatever the mode.
  std::optional<OfflineRender> offline;
  if (slot < 0 && state.abort == nullptr) offline.emplace(studio);
  TrackScope scope(state, track);
  if (RenderCancelled(studio, state)) return 0;
  if (SamplesPerBar(studio.song) <= 0) return 1;

  state.ForgetProcessedVoices();  // processed frames are of another track's rendering
  state.stepMemo.Reset(track);
  CollectTrackHits(studio, track, bar, state.hits);
  // Whatever happens below, what is kept afterwards is this rendering's own.
  HitTail* tail = sign == 1 ? KeptTail(state, track) : nullptr;
  const bool kept = tail != nullptr && tail->bar == bar && tail->keyed;
  if (tail != nullptr) tail->bar = -1;
  if (state.hits.empty()) return 1;
  HitContext c = MakeHitContext(studio, track, bar);
  c.state = &state;
  c.has = FindEffectPresence(studio, track, bar);
  const int spb = c.samplesPerBar;
  // A Reverb's private buffer also holds the bar before, and a longer region more than a bar:
  // those render every hit as before.
  if (c.has.reverbs > 0 || mix.count != spb) tail = nullptr;
  const bool reuse = tail != nullptr && kept && CanReuseTail(studio, c, *tail, state.hits);

  // With Reverb the hits go into a private buffer of the bar before and the bar first.
  int32_t* own = nullptr;
  if (c.has.reverbs > 0) {
    own = RenderBuffer(state, state.reverbFrames, spb + mix.count);
    if (own == nullptr) return 0;
    c.frames = own;
    c.count = spb + mix.count;
    c.origin = spb;
    c.sign = 1;
    c.firstUseful = -std::min<int64_t>(spb, ReverbReach(studio, c));
    // Frames before the first useful one are neither written nor read.
    std::fill(own + 2 * (spb + c.firstUseful), own + 2 * (static_cast<size_t>(spb) + mix.count), 0);
  } else {
    c.frames = mix.frames;
    c.count = mix.count;
    c.origin = 0;
    c.sign = sign;
    c.firstUseful = 0;
  }
  if (reuse) {
    AddKeptTail(*tail, mix.frames);
    ++tail->uses;
  }
  if (tail != nullptr) {
    tail->frames = 0;
    c.keep = tail;
  }

  bool first = true;
  for (const TrackHit& hit : state.hits) {
    if (reuse && hit.bar < bar) continue;  // the kept tail holds what they add
    if (!first && !ContinueRender(studio, state)) return 0;
    first = false;
    if (!RenderHit(studio, c, hit)) return 0;
  }
  if (tail != nullptr && !c.loadFailed && !RenderCancelled(studio, state)) {
    tail->bar = bar + 1;
    tail->keyed = false;
    tail->has = c.has;
    tail->firstPreviousRow = FirstOwnHitPreviousRow(state.hits, bar);
  }

  if (own != nullptr) {
    if (!ApplyTrackReverbs(studio, c, own, mix.count)) return 0;
    // Only the part that lies in the mix region is added: the bar before was mixed by its own
    // rendering.
    const int32_t* from = own + 2 * static_cast<size_t>(spb);
    const size_t values = 2 * static_cast<size_t>(mix.count);
    if (sign)
      for (size_t i = 0; i < values; ++i) mix.frames[i] += from[i];
    else
      for (size_t i = 0; i < values; ++i) mix.frames[i] -= from[i];
  }
  return RenderCancelled(studio, state) ? 0 : 1;
}

int16_t TrackRenderKey(const Studio& studio, int track, int bar) {
  if (track < 0 || track >= kMaxTracks) return 0;
  const Song& song = studio.song;
  KeyHash h;
  h.Add(song.track(track));
  h.Add(song.settings.tempo);
  h.Add(song.settings.frequency);
  h.Add(FlagOn(studio, Flag::kBufferedRemix));
  for (int mode = 0; mode <= 2; ++mode) {
    const TrackGainPair g = TrackGains(studio, track, mode);
    h.Add(g.left);
    h.Add(g.right);
  }
  // The notes the bar plays, those of the bar before (they ring on) and the one before that
  // (the key a Slide starts from).
  for (int b = bar - 2; b <= bar; ++b) {
    h.Add(CellAt(song, track, b));
    const int n = NotesForBar(song, track, b);
    if (n != kNone) h.Add(PlayedNoteBar(studio, track, n));
  }
  auto key = static_cast<int16_t>(h.value ^ (h.value >> 16));
  if (key == -1) key = 0x2545;  // -1 reads as "no key" in the slot cache
  return key;
}

uint8_t TrackEffectKey(const Studio& studio, int track, int bar) {
  if (track >= kMaxTracks) return 0;
  const Song& song = studio.song;
  KeyHash h;
  bool any = false;
  ForEachEffectTrack(song, track, [&](int t, bool wholeSong) {
    const TrackRecord& r = song.track(t);
    const bool masterCode = IsMasterEffect(r.effect);
    if (track < 0 ? !masterCode : (wholeSong && masterCode)) return;
    any = true;
    h.Add(t);
    h.Add(r.type);
    h.Add(r.effect);
    h.Add(r.volume);
    h.Add(r.delay);
    h.Add(r.pitch);
    h.Add(r.crossDelay);
    h.Add(r.flags169);
    h.Add(r.noteLength);
    h.Add(r.audioOutput);
    for (int b = bar - 1; b <= bar; ++b) {
      if (r.type == kTypeCutoff) {
        for (int tick = 0; tick < kStepsPerBar96; ++tick) h.Add(CutoffHitAt(song, t, b, tick));
        continue;
      }
      h.Add(EffectLevelAt(song, t, b));
      if (!HasSequence(song, t)) continue;
      const int step = TicksPerStep(song, t);
      for (int tick = 0; tick < kStepsPerBar96; tick += step)
        h.Add(EnvelopeValueAt(studio, t, b, tick));
    }
  });
  if (!any) return 0;
  return static_cast<uint8_t>((h.value ^ (h.value >> 16)) % 255 + 1);
}

}  // namespace kv
