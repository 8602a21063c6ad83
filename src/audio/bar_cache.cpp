// Finding a playback slot for a bar: an exact match is played again; otherwise the bar is
// derived from the similar slot that costs least to update, or rendered from scratch.
#include <bit>
#include <cstring>
#include <limits>

#include "audio/mixer.h"
#include "audio/mixer_internal.h"
#include "audio/sample_load.h"
#include "audio/sample_state.h"
#include "audio/track_render.h"

namespace kv {

using mixer::IsAudibleTrack;
using mixer::IsSilentCell;

void BuildTrackValues(Studio& studio, int bar, TrackValues& values) {
  const Song& song = studio.song;
  values.Clear();
  values.masterKey = TrackEffectKey(studio, -1, bar);
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!IsAudibleTrack(song, t) || !mixer::SoundsInBar(song, bar, t)) continue;
    values.gridCell[t] = mixer::CellAt(song, bar, t);
    values.pattern[t] = mixer::CellAt(song, bar - 1, t);
    values.renderKey[t] = static_cast<uint16_t>(TrackRenderKey(studio, t, bar));
    values.effectKey[t] = TrackEffectKey(studio, t, bar);
  }
}

namespace {

bool Differs(const PlaybackSlot& s, const TrackValues& v, int t) {
  return s.stale[t] || s.cache.gridCell[t] != v.gridCell[t] || s.cache.pattern[t] != v.pattern[t] ||
         s.cache.renderKey[t] != v.renderKey[t] || s.cache.effectKey[t] != v.effectKey[t];
}

int HitsInCell(const Song& song, int track, uint16_t cell) {
  if (IsSilentCell(cell)) return 0;
  if (song.track(track).noteLength >= 33) return 1;
  if (cell > kNoteBarsPerTrack) return 1;
  int hits = 0;
  for (uint32_t row : song.noteBar(track, cell - 1).rows) hits += std::popcount(row);
  return hits;
}

// Render work of one track in one bar: a fixed part plus the frames of its hits, more when it
// has effects. Only its order matters.
int64_t TrackCost(Studio& studio, int track, uint16_t cell, uint16_t previousCell,
                  uint8_t effectKey) {
  const Song& song = studio.song;
  const int64_t spb = MixerOf(studio).samplesPerBar;
  const int64_t hitFrames =
      song.track(track).noteLength >= 33 ? spb : PatternNoteFrames(song, track);
  const int64_t hits = HitsInCell(song, track, cell) + HitsInCell(song, track, previousCell);
  return spb / 8 + hits * hitFrames * (effectKey != 0 ? 3 : 1);
}

bool SampleLoaded(Studio& studio, int track, uint16_t cell) {
  if (IsSilentCell(cell)) return true;
  return FindSampleSlot(studio, track, mixer::SampleVariant(studio.song, track, cell), true) !=
         kNoSlot;
}

// A slot no ring entry uses: an empty one first, else the one queued longest ago.
int FreeSlot(const MixerState& m, int avoid) {
  int best = -1;
  for (int i = 0; i < m.slotCount; ++i) {
    const PlaybackSlot& s = m.slots[i];
    if (s.useCount != 0 || i == avoid) continue;
    const bool empty = !s.ready && s.stale.none();
    if (empty) return i;
    if (best < 0 || s.lastUsed < m.slots[best].lastUsed) best = i;
  }
  return best;
}

void CopySlot(const MixerState& m, const PlaybackSlot& from, PlaybackSlot& to) {
  const size_t values = static_cast<size_t>(m.samplesPerBar) * m.outputs * 2;
  std::memcpy(to.output.data.get(), from.output.data.get(), values * sizeof(int16_t));
  std::memcpy(to.tail.data.get(), from.tail.data.get(), from.tail.count * sizeof(int16_t));
  to.tailFrames = from.tailFrames;
  to.cache = from.cache;
  to.modPhase = from.modPhase;
  to.masterModPhase = from.masterModPhase;
  to.bar = from.bar;
  to.masterLevel = from.masterLevel;
  to.stale = from.stale;
  to.ready = 0;
  to.eightBitReady = false;
}

}  // namespace

SlotChoice FindSlotForBar(Studio& studio, int bar, const TrackValues& values) {
  (void)bar;  // slots are matched by what they hold, whichever bar it came from
  MixerState& m = MixerOf(studio);
  for (int i = 0; i < m.slotCount; ++i) {
    const PlaybackSlot& s = m.slots[i];
    if (s.ready && s.cache == values) return {i, SlotFind::kReuse};
  }
  if (FreeSlot(m, -1) < 0) return {};

  int source = -1;
  if (values.masterKey == 0) {
    int64_t fullCost = 0;
    for (int t = 0; t < kMaxTracks; ++t)
      if (values.gridCell[t] != kNoCacheValue)
        fullCost +=
            TrackCost(studio, t, values.gridCell[t], values.pattern[t], values.effectKey[t]);
    int64_t best = fullCost;
    for (int i = 0; i < m.slotCount; ++i) {
      const PlaybackSlot& s = m.slots[i];
      if ((!s.ready && s.stale.none()) || s.partial || s.bar == kNoSlotBar ||
          s.cache.masterKey != 0)
        continue;
      int64_t cost = 0;
      bool usable = true;
      for (int t = 0; t < kMaxTracks && usable && cost < best; ++t) {
        if (!Differs(s, values, t)) continue;
        if (s.cache.gridCell[t] != kNoCacheValue) {
          usable = SampleLoaded(studio, t, s.cache.gridCell[t]) &&
                   SampleLoaded(studio, t, s.cache.pattern[t]);
          cost +=
              TrackCost(studio, t, s.cache.gridCell[t], s.cache.pattern[t], s.cache.effectKey[t]);
        }
        if (values.gridCell[t] != kNoCacheValue)
          cost += TrackCost(studio, t, values.gridCell[t], values.pattern[t], values.effectKey[t]);
      }
      if (usable && cost < best) {
        best = cost;
        source = i;
      }
    }
  }
  if (source < 0) return {FreeSlot(m, -1), SlotFind::kScratch};
  // A stale source that no entry uses holds nothing worth keeping: it is updated in place, as
  // is a source that is the only free slot. A ready source stays cached for its own bar.
  const PlaybackSlot& from = m.slots[source];
  int target = !from.ready && from.useCount == 0 ? source : FreeSlot(m, source);
  if (target < 0) target = source;
  if (target != source) CopySlot(m, from, m.slots[target]);
  return {target, SlotFind::kDerive};
}

int PrepareBar(Studio& studio, int bar) {
  MixerState& m = MixerOf(studio);
  TrackValues values;
  BuildTrackValues(studio, bar, values);
  SlotChoice choice = FindSlotForBar(studio, bar, values);
  if (choice.how == SlotFind::kNone) return -1;
  if (choice.how == SlotFind::kReuse) {
    ++m.barsReused;
    m.slots[choice.slot].lastUsed = ++m.useClock;
    return choice.slot;
  }
  const bool incremental = choice.how == SlotFind::kDerive;
  if (!RenderBarIntoSlot(studio, bar, choice.slot, incremental, values)) return -1;
  m.slots[choice.slot].lastUsed = ++m.useClock;
  ++(incremental ? m.barsDerived : m.barsRendered);
  return choice.slot;
}

}  // namespace kv
