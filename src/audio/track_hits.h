#pragma once
// The pieces of a track's rendering below RenderTrackBar: which hits a track has in a bar,
// which effects act on it, its Delay taps and echoes, and the rendering of one hit (with its
// echoes) through the effect chain into a destination buffer.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "audio/render_state.h"
#include "audio/sample_convert.h"
#include "audio/track_render.h"

namespace kv {

constexpr int kMaxDelayTaps = 8;
constexpr int kMaxEchoes = 16;

// Which effects act on a track around a bar (asked once per bar; absent processors are skipped).
struct EffectPresence {
  bool pitchShift = false;
  bool distortion = false;
  bool reverse = false;
  bool compressor = false;
  bool modulator = false;
  int flangers = 0;  // instances 0..flangers-1 have events
  int gatedReverbs = 0;
  int reverbs = 0;
  bool filterStage = false;  // Hi/Low Filter, Volume, Pan, Note Velocity or Note Length
  bool pan = false;
  bool attack = false;
  bool slide = false;
  bool noteOffset = false;
  bool shuffle = false;
  bool delay = false;
  bool delayShift = false;

  // Any processor that works on a hit's own frames (the fast path adds hits straight in).
  bool HitProcessors() const {
    return pitchShift || distortion || reverse || compressor || modulator || flangers > 0 ||
           gatedReverbs > 0 || filterStage || attack || slide;
  }
  bool operator==(const EffectPresence&) const = default;
};

EffectPresence FindEffectPresence(const Studio& studio, int track, int bar);

// Calls visit(t) for every used, active effects track or cutoff sequence that acts on `track`
// (-1: the master effects), in the order the effect data is searched: the tracks after it, the
// tracks at the head of its section, then the tracks at the head of the song; `wholeSong` tells
// the visitor that t comes from the last range.
template <class Visit>
void ForEachEffectTrack(const Song& song, int track, Visit visit);

// Collects the hits of `track` sounding in `bar` in time order: those of the bar before first
// (they ring on into the bar), then the bar's own; each carries the row of the hit before it.
void CollectTrackHits(const Studio& studio, int track, int bar, std::vector<TrackHit>& hits);

// One Delay tap at a hit: level 1..127, delay in frames before Delay Shift, repeat count, the
// tap's Delay Pitch and its cross switch.
struct DelayTap {
  int level = 0;
  int64_t delayFrames = 1;
  int repeats = 0;
  int pitch = 0;
  bool cross = false;
};
// The taps active for `track` at a tick of `bar` (at most kMaxDelayTaps); returns their count.
int CollectDelayTaps(const Studio& studio, int track, int bar, int tick,
                     std::array<DelayTap, kMaxDelayTaps>& taps);
// The Delay Shift factor of a level (255 = none).
double DelayShiftFactor(int level);

// One echo of a hit: frames after the hit, level (128 = the hit's own) and side exchange.
struct Echo {
  int64_t offset = 0;
  int level = 128;
  bool swapSides = false;
};
// Echoes 1..total (total = the taps' repeats, at most kMaxEchoes); returns their count.
int PlanEchoes(const std::array<DelayTap, kMaxDelayTaps>& taps, int tapCount, double shift,
               std::array<Echo, kMaxEchoes>& echoes);

struct HitTail;

// What every hit of one track in one bar shares.
struct HitContext {
  int track = 0;
  int bar = 0;   // the bar being rendered
  int sign = 1;  // 1 adds, 0 subtracts
  int samplesPerBar = 0;
  int rate = 44100;
  int stepsPerBar = 32;
  bool barTrack = false;  // one hit per bar from the bar's sample slot
  bool set = false;       // percussion set: one block per row, never transposed
  // Destination: `count` frames of two i32; frame `origin` is the first frame of `bar`.
  int32_t* frames = nullptr;
  int count = 0;
  int origin = 0;
  // The first destination frame (relative to `origin`) that anything reads: frames before it
  // are left as they are (at least -origin).
  int64_t firstUseful = 0;
  bool buffered = false;        // "BufferedRemix": the slot carries volume, pan and master level
  TrackGainPair hitGains;       // mode 2, applied to every hit when not buffered
  SampleGains slotGains;        // what a slot loaded on demand is converted with
  double compressorGain = 1.0;  // the left track gain the Compressor aims by
  bool mono = false;            // mono sample with pan 0: processors compute one channel
  int64_t noteFrames = 0;       // one note length, for Note Length
  int64_t delayFrames = 0;      // a positive track delay
  EffectPresence has;
  bool loadFailed = false;  // the track's sample could not be read: its hits are skipped
  // Where the voices of the bar's own hits continue past its end (the frames the next bar's
  // rendering would otherwise render again); nullptr when not kept. Only with origin 0 and a
  // destination of exactly one bar.
  HitTail* keep = nullptr;
  RenderState* state =
      nullptr;  // the working memory of this rendering (the studio's or a worker's)
};

// The context a rendering of `track` in `bar` starts from: the song's timing, the track's
// gains, note length and delay; no effects yet.
HitContext MakeHitContext(Studio& studio, int track, int bar);

// True when every sample slot the hits of `track` in `bar` play from is loaded, so that its
// rendering reads the sample state and never changes it. `hits` is scratch.
bool TrackSamplesReady(Studio& studio, int track, int bar, std::vector<TrackHit>& hits);

// Renders one hit and its echoes into the context's destination. 1 done, 0 when cancelled or
// out of memory.
int RenderHit(Studio& studio, HitContext& context, const TrackHit& hit);

// One note of `track` at pitch `row` alone, as the track's hits sound without its effects (its
// own gains, sample and pitch): `frames` gets the note's frames of two i32 (none when the track
// has no sound). 0 when the note would be longer than `maxFrames`, out of memory or cancelled.
int RenderTrackNote(Studio& studio, int track, int row, int64_t maxFrames,
                    std::vector<int32_t>& frames);

// ---------------------------------------------------------------------------------------------

template <class Visit>
void ForEachEffectTrack(const Song& song, int track, Visit visit) {
  auto range = [&](int first, int limit, bool wholeSong) {
    for (int t = std::max(first, 0); t < limit && t < kMaxTracks; ++t) {
      const TrackRecord& r = song.track(t);
      const bool source = (r.type == kTypeAudioFile && r.fileName[0] != 0) || r.type == kTypeMidi;
      if (source || r.type == kTypeSection) return;
      if (!r.active || (r.type != kTypeEffects && r.type != kTypeCutoff)) continue;
      visit(t, wholeSong);
    }
  };
  if (track < 0) {
    range(0, kMaxTracks, true);
    return;
  }
  if (track >= kMaxTracks) return;
  range(track + 1, kMaxTracks, false);
  int section = track - 1;
  while (section >= 0 && song.track(section).type != kTypeSection) --section;
  if (section >= 0) range(section + 1, track, false);
  range(0, kMaxTracks, true);
}

}  // namespace kv
