/*
 * Answers an effect's level and parameter at one step by walking effects and cutoff tracks in a
 * fixed order. For an ordinary track it visits the tracks after it, then the tracks before it in
 * its section, then the tracks at the top of the song. For the master it visits only the top of
 * the song. Each pass stops at the first source track or section. The instance-th matching effects
 * track answers, and a matching cutoff hit at the step forces the level to 0.
 */
#include "sequences/effect_level_lookup.h"

#include "sequences/sequence_eval.h"
#include "song/song_model.h"

namespace kv {

namespace {

constexpr int kHiFilter = 2;
constexpr int kDistortion = 5;
constexpr int kModulator = 8;
constexpr int kLowFilter = 11;
constexpr int kFlanger = 13;
constexpr int kReverb = 16;
constexpr int kGatedReverb = 18;

// Packs the answering track's fields for each effect. The flanger takes delay's low byte with the
// level above it, so delay 0x30 and level 100 give 0x6430. Effects not listed get 0.
int16_t Parameter(const TrackRecord& r, int effect) {
  const int level = r.volume;
  switch (effect) {
    case kFlanger:
      return static_cast<int16_t>((r.delay & 0xFF) | (level << 8));
    case kReverb:
    case kGatedReverb:
      return r.delay;
    case kDistortion:
      return static_cast<int16_t>(level);
    case kModulator:
      return static_cast<int16_t>(level | ((r.pitch & 0xFF) << 8));
    case kHiFilter:
      return static_cast<int16_t>(level);
    case kLowFilter:
      return static_cast<int16_t>(level << 8);
    default:
      return 0;
  }
}

struct Walk {
  const Studio& studio;
  int bar;
  int step;
  int effect;
  int instance;
  int output;
  bool master;
  int matched = 0;  // effects tracks of the code met so far
  // Set by any matching cutoff track with a hit at this step, and applied only after all passes.
  bool cut = false;
  EffectStepValue result;

  // Visits tracks from `first` up to (not including) `limit`, stopping at the first source
  // track or new section.
  void Range(int first, int limit, bool wholeSong) {
    const Song& song = studio.song;
    for (int t = first; t < limit && t < kMaxTracks; ++t) {
      if (IsSourceTrack(song, t) || song.track(t).type == kTypeSection) return;
      const TrackRecord& r = song.track(t);
      if (!IsTrackUsed(song, t) || !r.active || r.effect != effect) continue;
      // In the top-of-song pass the master takes only master effects and an ordinary track only
      // the others.
      if (wholeSong && IsMasterEffect(effect) != master) continue;
      // A master effects track with output 0 applies to every output.
      if (master && r.audioOutput != 0 && r.audioOutput != output) continue;
      if (r.type == kTypeCutoff) {
        result.more = true;
        if (CellAt(song, t, bar) > 0 && CutoffHitAt(song, t, bar, step)) cut = true;
      } else if (r.type == kTypeEffects) {
        // matched counts every matching effects track across all passes, so instance 1 takes the
        // second one met; the others add nothing to the result.
        if (matched++ != instance) continue;
        result.more = true;
        int value = EnvelopeValueAt(studio, t, bar, step);
        // kNone maps to 255, the no-value level.
        result.level = value == kNone ? 255 : static_cast<uint8_t>(value);
        result.parameter = Parameter(r, effect);
        result.crossDelay = r.crossDelay != 0;
      }
    }
  }
};

}  // namespace

EffectStepValue EffectLevelLookup(const Studio& studio, int track, int bar, int step, int effect,
                                  int instance, int output) {
  // A negative track selects the master.
  Walk walk{studio, bar, step, effect, instance, output, track < 0, 0, false, {}};
  // An out-of-range bar or step returns the default: level 255, more false.
  if (bar < 0 || step < 0 || step > 95) return walk.result;
  if (track == -1) {
    walk.Range(0, kMaxTracks, true);
  } else if (track >= 0 && track < kMaxTracks) {
    walk.Range(track + 1, kMaxTracks, false);
    // Finds the section header above the track; the tracks between it and the track form the
    // second pass.
    int section = track - 1;
    while (section >= 0 && studio.song.track(section).type != kTypeSection) --section;
    if (section >= 0) walk.Range(section + 1, track, false);
    walk.Range(0, kMaxTracks, true);
  }
  if (walk.cut) walk.result.level = 0;
  return walk.result;
}

bool IsMasterEffect(int effect) {
  switch (effect) {
    case 2:
    case 4:
    case 5:
    case 7:
    case 8:
    case 10:
    case 11:
    case 13:
    case 14:
    case 15:
    case 16:
    case 18:
    case 127:
      return true;
    default:
      return false;
  }
}

}  // namespace kv
