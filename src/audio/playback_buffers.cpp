// The playback buffers: ring headers, the mix buffer and the slots' output and tail buffers,
// taken once when playback starts and counted as large blocks.
#include <new>

#include "audio/live_voices.h"
#include "audio/mixer.h"
#include "audio/sample_preview.h"

namespace kv {

MixerState::MixerState() = default;
MixerState::~MixerState() = default;

MixerState& MixerOf(Studio& studio) {
  if (!studio.mixer) studio.mixer = MakeOwned<MixerState>();
  return *studio.mixer;
}

bool operator==(const TrackValues& a, const TrackValues& b) {
  return a.masterKey == b.masterKey && a.gridCell == b.gridCell && a.pattern == b.pattern &&
         a.renderKey == b.renderKey && a.effectKey == b.effectKey;
}

namespace {

template <class T>
bool Take(Studio& studio, AudioBlock<T>& block, size_t count) {
  block.data.reset(new (std::nothrow) T[count]());
  if (!block.data) return false;
  block.count = count;
  ++studio.blocks.allocated;
  return true;
}

template <class T>
void Give(Studio& studio, AudioBlock<T>& block) {
  if (!block.data) return;
  block.data.reset();
  block.count = 0;
  ++studio.blocks.released;
}

void ClearSlot(PlaybackSlot& slot) {
  slot.useCount = 0;
  slot.ready = 0;
  slot.eightBitReady = false;
  slot.reserved = 0;
  slot.cache.Clear();
  slot.modPhase.fill(0.0f);
  slot.masterModPhase.fill(0.0f);
  slot.bar = kNoSlotBar;
  slot.stale.reset();
  slot.partial = false;
  slot.lastUsed = 0;
  slot.tailFrames = 0;
}

}  // namespace

int AllocatePlaybackBuffers(Studio& studio, int slotCount, bool quiet) {
  MixerState& m = MixerOf(studio);
  FreePlaybackBuffers(studio);
  if (slotCount < 1) slotCount = 1;
  if (slotCount > kMaxPlaybackSlots) slotCount = kMaxPlaybackSlots;
  const size_t frames = static_cast<size_t>(m.samplesPerBar) * m.outputs;
  // 16-bit frames, then (8-bit playback) the unsigned 8-bit copy in the same block.
  const size_t outputValues = frames * 2 + (m.eightBit ? frames : 0);
  const size_t tailValues = static_cast<size_t>(m.rate) * m.outputs * 2;
  bool ok = m.samplesPerBar > 0 && Take(studio, m.headers, kRingEntries * m.outputs) &&
            Take(studio, m.mix, frames * 2);
  m.slotCount = slotCount;
  for (int i = 0; ok && i < slotCount; ++i) {
    PlaybackSlot& s = m.slots[i];
    ok = Take(studio, s.output, outputValues) && Take(studio, s.tail, tailValues);
  }
  if (!ok) {
    FreePlaybackBuffers(studio);
    if (!quiet) studio.user.ShowMessage(kMsgAllocatingBuffers, studio.appTitle, Icon::Stop);
    return 0;
  }
  for (int e = 0; e < kRingEntries; ++e) {
    m.ring[e] = RingEntry{};
    m.ring[e].headers = &m.headers.data[static_cast<size_t>(e) * m.outputs];
  }
  for (PlaybackSlot& s : m.slots) ClearSlot(s);
  m.allocated = true;
  return 1;
}

int AllocateEntryMixBuffers(Studio& studio) {
  MixerState& m = MixerOf(studio);
  Give(studio, m.entryMix);
  // Output 0's 16-bit frames, then (8-bit playback) room for their 8-bit copy.
  const size_t values = static_cast<size_t>(m.samplesPerBar) * (m.eightBit ? 3 : 2);
  return Take(studio, m.entryMix, values * kRingEntries) ? 1 : 0;
}

void FreePlaybackBuffers(Studio& studio) {
  MixerState& m = MixerOf(studio);
  Give(studio, m.entryMix);
  for (PlaybackSlot& s : m.slots) {
    Give(studio, s.output);
    Give(studio, s.tail);
    ClearSlot(s);
  }
  for (RingEntry& e : m.ring) e = RingEntry{};
  Give(studio, m.headers);
  Give(studio, m.mix);
  // A render still running (a stop handled while it pumps messages) may write into the tails.
  if (studio.render && studio.render->renderTrack >= 0)
    m.tails.Forget();
  else
    m.tails.Release();
  m.slotCount = 0;
  m.allocated = false;
}

}  // namespace kv
