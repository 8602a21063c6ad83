// Streaming the rendered bars: the ring of 16 entries is filled in playing order, each entry is
// written to the devices once the device is past the middle of the bar sent before it, and
// finished entries are released; samples are read up to ten bars ahead.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio_devices.h"
#include "audio/audio_record.h"
#include "audio/live_stream.h"
#include "audio/live_voices.h"
#include "audio/mixer.h"
#include "audio/mixer_internal.h"
#include "audio/render_state.h"
#include "audio/sample_load.h"
#include "audio/sample_state.h"
#include "audio/track_render.h"
#include "platform/mm_clock.h"
#include "song/config.h"
#include "song/song_model.h"

namespace kv {

namespace mixer {

bool LoadBarSamples(Studio& studio, int bar) {
  MixerState& m = MixerOf(studio);
  const Song& song = studio.song;
  const bool buffered = GetFlag(ConfigOf(studio), Flag::kBufferedRemix);
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!IsAudibleTrack(song, t) || m.loadFailed[t]) continue;
    for (int b : {bar - 1, bar}) {
      const uint16_t cell = CellAt(song, b, t);
      if (IsSilentCell(cell)) continue;
      const int variant = SampleVariant(song, t, cell);
      if (FindSampleSlot(studio, t, variant, true) != kNoSlot) continue;
      const TrackGainPair g = TrackGains(studio, t, buffered ? 1 : 0);
      const uint32_t begin = mm::SystemMilliseconds();
      const int r = LoadSampleSlot(
          studio, t, variant, SampleGains{static_cast<float>(g.left), static_cast<float>(g.right)});
      m.loadMillis[t] = mm::SystemMilliseconds() - begin;
      if (r == kLoadFailed) m.loadFailed[t] = true;  // reported once, not at every bar
      if (r == kLoadNoMemory || r == kLoadCancelled) return false;
    }
  }
  return true;
}

void ReleaseUnneededSamples(Studio& studio, int firstBar, int lastBar) {
  const Song& song = studio.song;
  SampleState& samples = Samples(studio);
  for (int i = 0; i < kSampleSlots; ++i) {
    const SampleBufferSlot& slot = samples.slots[i];
    if (slot.track == kFreeSlot || i == samples.recorderSlot) continue;
    if (!IsSpanningTrack(song, slot.track)) continue;  // one slot serves every bar
    bool needed = false;
    for (int b = std::max(firstBar - 1, 0); b <= lastBar && !needed; ++b) {
      const uint16_t cell = CellAt(song, b, slot.track);
      needed = !IsSilentCell(cell) && SampleVariant(song, slot.track, cell) == slot.variant;
    }
    if (!needed) FreeSlot(studio, i);
  }
}

}  // namespace mixer

namespace {

int NextBarAfter(const MixerState& m, int bar, bool* beyond) {
  *beyond = false;
  if (bar < m.range.last) return bar + 1;
  if (m.range.loop) return m.range.first;
  *beyond = true;
  return bar + 1;
}

// Releases the entries the devices have finished with.
void ReleaseDone(MixerState& m) {
  for (RingEntry& e : m.ring) {
    if (e.slot < 0 || !e.sent) continue;
    bool done = true;
    for (int o = 0; o < m.outputs; ++o) done = done && e.headers[o].done.load();
    if (!done) continue;
    --m.slots[e.slot].useCount;
    e.slot = -1;
    e.sent = false;
  }
}

// Sends the next entry when the device is past the middle of the last bar sent.
void Stream(Studio& studio) {
  MixerState& m = MixerOf(studio);
  ReleaseDone(m);
  const uint64_t barBytes = static_cast<uint64_t>(m.samplesPerBar) * 4;
  m.barsPlayed = static_cast<int>((PlayPosition(studio) + barBytes / 2) / barBytes);
  if (m.barsPlayed >= m.sent) SendNextEntry(studio);
}

// Counts the outputs' underruns; true when an output has stopped for good, in which case
// playback is stopped and the user told why, once.
bool OutputFailed(Studio& studio) {
  MixerState& m = MixerOf(studio);
  AudioDevices& devices = DevicesOf(studio);
  uint32_t underruns = 0;
  std::string fault;
  for (auto& out : devices.outputs) {
    if (!out) continue;
    underruns += out->Underruns();
    if (fault.empty()) fault = out->Fault();
  }
  m.underruns = std::max(m.underruns, underruns);
  if (fault.empty()) return false;
  m.deviceFault = fault;
  StopPlayback(studio);
  studio.user.ShowMessage("The sound card stopped: " + fault, studio.appTitle, Icon::Stop);
  return true;
}

// Output 0's own copy of the sent entry with play-order number `sequence`, or null.
int16_t* SentEntryCopy(MixerState& m, int64_t sequence) {
  for (int i = 0; i < kRingEntries; ++i) {
    const RingEntry& e = m.ring[i];
    if (e.slot >= 0 && e.sent && e.sequence == static_cast<int16_t>(sequence))
      return m.entryMix.data.get() + m.entryMix.count / kRingEntries * i;
  }
  return nullptr;
}

// The notes played live go into the bars already sent, kLiveLeadMs ahead of what the device
// has played (beyond what it may have taken from them) and up to kLiveReachMs further, so
// that a key is heard kLiveLeadMs to kLiveLeadMs + one tick after it went down rather than
// with the next bar sent.
void MixLiveVoices(Studio& studio) {
  MixerState& m = MixerOf(studio);
  if (!m.liveVoices || !m.entryMix.data || m.eightBit) return;
  const int64_t spb = m.samplesPerBar;
  const int64_t play = static_cast<int64_t>(PlayPosition(studio) / 4);
  const int64_t lead = int64_t{m.rate} * kLiveLeadMs / 1000;
  const int64_t to =
      std::min(play + lead + int64_t{m.rate} * kLiveReachMs / 1000, int64_t{m.sent} * spb);
  m.liveCursor = std::max(m.liveCursor, play + lead);
  while (m.liveCursor < to) {
    const int64_t sequence = m.liveCursor / spb;
    const int64_t end = std::min(to, (sequence + 1) * spb);
    if (int16_t* own = SentEntryCopy(m, sequence))
      m.liveVoices->MixInto(own + (m.liveCursor - sequence * spb) * 2,
                            static_cast<int>(end - m.liveCursor));
    m.liveCursor = end;
  }
}

bool AnyEntryQueued(const MixerState& m) {
  for (const RingEntry& e : m.ring)
    if (e.slot >= 0) return true;
  return false;
}

}  // namespace

int StartPlayback(Studio& studio, const PlayRange& range) {
  MixerState& m = MixerOf(studio);
  if (m.playing) StopPlayback(studio);
  StopSamplePreview(studio);  // the devices are reopened for the song
  CloseLiveStream(studio);    // the notes played go into the song's stream now
  const Song& song = studio.song;
  PlayRange r = range;
  r.last = std::min(r.last, song.barCount() - 1);
  if (r.first < 0 || r.first > r.last) return 0;
  r.start = std::clamp(r.start, r.first, r.last);
  m.samplesPerBar = SamplesPerBar(song);
  if (m.samplesPerBar <= 0) return 0;
  m.rate = static_cast<int>(PlaybackRate(song.settings.frequency));
  m.outputs = std::clamp(OutputCount(studio), 1, kMaxAudioOutputs);
  m.eightBit = r.eightBit;
  if (!OpenAudio(studio, 2, m.eightBit ? 1 : 2, m.rate, false, kRingEntries, m.outputs)) return 0;
  if (!AllocatePlaybackBuffers(studio, PlaybackSlotCount(studio))) {
    CloseAudio(studio);
    return 0;
  }
  m.range = r;
  m.filled = m.sent = m.fillIndex = m.sendIndex = m.barsPlayed = 0;
  m.nextBar = r.start;
  m.rangeDone = false;
  m.loadSequence = 0;
  m.loadBar = r.start;
  m.loadDone = false;
  m.loadFailed.reset();
  m.display = PlayDisplay{};
  m.display.bar = r.start;
  m.underruns = 0;
  m.liveCursor = 0;
  m.deviceFault.clear();
  m.playing = true;
  RenderStateOf(studio).playing = true;

  // Loading and rendering pump messages: keep the tick out until the ring is primed, and give
  // up when a pumped command stopped playback meanwhile.
  m.inTick = true;
  ReadSamplesAhead(studio);
  m.inFill = true;
  while (m.playing && FillNextEntry(studio)) {
  }
  m.inFill = false;
  m.inTick = false;
  if (!m.playing) return 0;
  // MIDI opens before the first bar goes out: a synth playing into the stream mixes into it.
  if (m.onStart) m.onStart();
  if ((m.mixEntry || m.liveVoices) && !AllocateEntryMixBuffers(studio)) m.mixEntry = nullptr;
  SendNextEntry(studio);
  if (GetFlag(ConfigOf(studio), Flag::kCueSong) && r.start == 0 && song.firstSelectedBar < 0 &&
      !studio.isLoopEditor && !studio.isPreview)
    studio.user.ShowMessage(kMsgCueSong, studio.appTitle, Icon::Information);
  // A recording input opens now and starts with the outputs.
  if (!StartRecordingInput(studio)) {
    StopPlayback(studio);
    return 0;
  }
  StartAudio(studio);
  if (m.onStarted) m.onStarted();
  return 1;
}

void StopPlayback(Studio& studio) {
  MixerState& m = MixerOf(studio);
  if (!m.playing && !m.allocated) return;
  const bool wasPlaying = m.playing;
  m.playing = false;
  RenderState& rs = RenderStateOf(studio);
  rs.playing = false;
  rs.renderTarget = -1;
  if (wasPlaying && m.onStop) m.onStop();
  FinishRecording(studio);
  CloseAudio(studio);
  FreePlaybackBuffers(studio);
}

bool IsPlaying(Studio& studio) {
  return studio.mixer && studio.mixer->playing;
}

int FillNextEntry(Studio& studio) {
  MixerState& m = MixerOf(studio);
  m.lastFillRendered = false;
  if (!m.playing || m.rangeDone || m.ring[m.fillIndex].slot >= 0) return 0;
  const int bar = m.nextBar;
  const int index = m.fillIndex;
  const int generation = m.generation;
  const long rendered = m.barsRendered + m.barsDerived;
  const int slot = PrepareBar(studio, bar);
  if (slot < 0) return 0;
  m.lastFillRendered = m.barsRendered + m.barsDerived != rendered;
  // A track change or a stop while the bar rendered has moved the fill position: the bar stays
  // cached and is found again by a later fill.
  if (!m.playing || m.generation != generation || m.fillIndex != index || m.ring[index].slot >= 0)
    return 0;
  RingEntry& e = m.ring[index];
  e.slot = static_cast<int16_t>(slot);
  e.bar = static_cast<int16_t>(bar);
  e.sequence = static_cast<int16_t>(m.filled);
  e.sent = false;
  PlaybackSlot& s = m.slots[slot];
  ++s.useCount;
  s.lastUsed = ++m.useClock;
  ++m.filled;
  m.fillIndex = (m.fillIndex + 1) % kRingEntries;
  bool beyond = false;
  m.nextBar = NextBarAfter(m, bar, &beyond);
  m.rangeDone = beyond;
  return 1;
}

int SendNextEntry(Studio& studio) {
  MixerState& m = MixerOf(studio);
  RingEntry& e = m.ring[m.sendIndex];
  if (!m.playing || e.slot < 0 || e.sent) return 0;
  PlaybackSlot& s = m.slots[e.slot];
  AudioDevices& devices = DevicesOf(studio);
  const size_t barValues = static_cast<size_t>(m.samplesPerBar) * 2;
  uint8_t* eight = reinterpret_cast<uint8_t*>(s.output.data.get() + barValues * m.outputs);
  if (m.eightBit && !s.eightBitReady) {
    ConvertTo8Bit(s.output.data.get(), eight, barValues * m.outputs);
    s.eightBitReady = true;
  }
  // A stream sound source and the notes played live (MixLiveVoices) go into a copy of output
  // 0, so that the cached bar stays valid.
  int16_t* own = nullptr;
  if ((m.mixEntry || m.liveVoices) && m.entryMix.data) {
    own = m.entryMix.data.get() + m.entryMix.count / kRingEntries * m.sendIndex;
    std::memcpy(own, s.output.data.get(), barValues * sizeof(int16_t));
    if (m.mixEntry) m.mixEntry(own, m.samplesPerBar, m.sent, e.bar);
    if (m.eightBit) ConvertTo8Bit(own, reinterpret_cast<uint8_t*>(own + barValues), barValues);
  }
  for (int o = 0; o < m.outputs && o < static_cast<int>(devices.outputs.size()); ++o) {
    mm::WaveHeader& h = e.headers[o];
    if (own != nullptr && o == 0) {
      h.data = m.eightBit ? reinterpret_cast<uint8_t*>(own + barValues)
                          : reinterpret_cast<uint8_t*>(own);
      h.length = static_cast<uint32_t>(m.eightBit ? barValues : barValues * 2);
    } else if (m.eightBit) {
      h.data = eight + barValues * o;
      h.length = static_cast<uint32_t>(barValues);
    } else {
      h.data = reinterpret_cast<uint8_t*>(s.output.data.get() + barValues * o);
      h.length = static_cast<uint32_t>(barValues * 2);
    }
    const mm::MmResult r = devices.outputs[o]->Write(h);
    if (r != mm::MmResult::Ok) {
      h.done.store(true);  // never queued: the entry must still be released
      char text[64];
      std::snprintf(text, sizeof text, "Error %d Writing Header", mm::ToInt(r));
      studio.user.ShowMessage(text, studio.appTitle, Icon::Stop);
    }
  }
  e.sent = true;
  const int before = m.sent++;
  m.sendIndex = (m.sendIndex + 1) % kRingEntries;
  if (m.onBarSent) m.onBarSent(before, e.bar);
  return 1;
}

void PlaybackTick(Studio& studio) {
  MixerState& m = MixerOf(studio);
  if (!m.playing || m.inTick) return;
  if (OutputFailed(studio)) return;
  m.inTick = true;
  Stream(studio);
  MixLiveVoices(studio);  // before a bar is rendered below, which may take a while
  CollectRecordBuffer(studio);
  if (m.rangeDone && !AnyEntryQueued(m)) {
    m.inTick = false;
    FinishRecording(studio, true);
    StopPlayback(studio);
    return;
  }
  m.inTick = false;
  if (!m.inFill) {
    m.inFill = true;
    // Bars found in the cache cost nothing: queue them on; stop after one rendered bar.
    while (m.playing && FillNextEntry(studio) && !m.lastFillRendered) {
    }
    m.inFill = false;
    if (!m.playing) return;
    Stream(studio);
  }
  MixLiveVoices(studio);
  ReadSamplesAhead(studio);
  UpdatePlayDisplay(studio);
}

void ReadSamplesAhead(Studio& studio) {
  MixerState& m = MixerOf(studio);
  while (m.playing && !m.loadDone && m.loadSequence < m.sent + kSamplesAheadBars) {
    if (!mixer::LoadBarSamples(studio, m.loadBar)) {
      // Out of sample slots: let go of the spanning samples' bars that are behind.
      const int from = m.display.bar;
      mixer::ReleaseUnneededSamples(studio, from, from + kSamplesAheadBars + 1);
      if (m.range.loop)
        mixer::ReleaseUnneededSamples(studio, m.range.first, m.range.first + kSamplesAheadBars);
      if (!mixer::LoadBarSamples(studio, m.loadBar)) return;
    }
    ++m.loadSequence;
    bool beyond = false;
    m.loadBar = NextBarAfter(m, m.loadBar, &beyond);
    m.loadDone = beyond;
  }
}

uint64_t PlayPosition(Studio& studio) {
  if (!studio.devices || studio.devices->outputs.empty()) return 0;
  const uint64_t pos = studio.devices->outputs[0]->Position();
  return MixerOf(studio).eightBit ? pos * 2 : pos;
}

namespace {

// Records that differ in nothing but volume and pan.
bool OnlyLevelsDiffer(const TrackRecord& a, const TrackRecord& b) {
  const auto* pa = reinterpret_cast<const uint8_t*>(&a);
  const auto* pb = reinterpret_cast<const uint8_t*>(&b);
  bool levels = false;
  for (size_t i = 0; i < sizeof(TrackRecord); ++i) {
    if (pa[i] == pb[i]) continue;
    if (i != offsetof(TrackRecord, volume) && i != offsetof(TrackRecord, pan)) return false;
    levels = true;
  }
  return levels;
}

void ForgetSlot(PlaybackSlot& s) {
  s.ready = 0;
  s.cache.Clear();
  s.stale.reset();
  s.partial = false;
  s.bar = kNoSlotBar;
}

// Forgets the renderings that hold `track` or what it acts on. `replaced`: the track number
// now holds another track, so its renderings cannot be swapped for new levels.
void Invalidate(Studio& studio, int track, bool replaced) {
  MixerState& m = MixerOf(studio);
  if (!m.allocated || track < 0 || track >= kMaxTracks) return;
  const Song& song = studio.song;
  ++m.generation;
  m.tails.Forget();
  RenderState& rs = RenderStateOf(studio);
  // An effects track or cutoff sequence changes its owner's sound; anything else (the master
  // effects, a section's effects) may change every track.
  int target = track;
  if (!IsAudioFileTrack(song, track)) {
    const int owner = IsSourceTrack(song, track) ? -1 : OwnerOf(song, track);
    target = owner >= 0 && IsAudioFileTrack(song, owner) ? owner : -1;
  }
  const bool swappable = target >= 0 && !replaced &&
                         !GetFlag(ConfigOf(studio), Flag::kBufferedRemix) &&
                         OnlyLevelsDiffer(m.renderedRecords[target], song.tracks[target]);
  for (int i = 0; i < m.slotCount; ++i) {
    PlaybackSlot& s = m.slots[i];
    // A rendering of whatever audio track had this number before is as outdated as the owner's.
    const bool holdsOwn = s.cache.renderKey[track] != kNoCacheValue;
    const bool holds =
        holdsOwn || (target < 0 ? s.bar != kNoSlotBar : s.cache.renderKey[target] != kNoCacheValue);
    if (!holds) continue;
    if (i == m.renderingSlot) rs.renderTarget = -1;  // cancels the render in progress
    const bool onlyTarget = track == target || !holdsOwn;
    if (swappable && onlyTarget && !s.stale[target] && (s.ready || s.stale.any())) {
      s.ready = 0;
      s.stale.set(target);
    } else {
      ForgetSlot(s);
    }
  }
  if (swappable) m.staleRecords[target] = m.renderedRecords[target];

  // Queue again from the first bar not yet sent.
  for (RingEntry& e : m.ring) {
    if (e.slot < 0 || e.sent) continue;
    --m.slots[e.slot].useCount;
    e.slot = -1;
  }
  if (!m.playing) return;
  m.fillIndex = m.sendIndex;
  m.filled = m.sent;
  if (m.sent > 0) {
    const RingEntry& last = m.ring[(m.sendIndex + kRingEntries - 1) % kRingEntries];
    bool beyond = false;
    m.nextBar = NextBarAfter(m, last.bar, &beyond);
    m.rangeDone = beyond;
  } else {
    m.nextBar = m.range.start;
    m.rangeDone = false;
  }
  m.loadSequence = m.sent;
  m.loadBar = m.nextBar;
  m.loadDone = m.rangeDone;
}

}  // namespace

void InvalidateTrack(Studio& studio, int track) {
  Invalidate(studio, track, false);
}

void InvalidateReplacedTrack(Studio& studio, int track) {
  if (track < 0 || track >= kMaxTracks) return;
  // A render in progress may be reading the sample let go here.
  if (studio.mixer && studio.mixer->renderingSlot >= 0) RenderStateOf(studio).renderTarget = -1;
  ReleaseTrackSample(studio, track);
  if (studio.mixer) studio.mixer->loadFailed[track] = false;
  // A pasted or restored track may name a sample that is not here.
  Song& song = studio.song;
  song.sampleMissing[track] =
      IsAudioFileTrack(song, track) && FindTrackSample(studio, track).empty();
  Invalidate(studio, track, true);
}

int MeterStep(int magnitude) {
  if (magnitude <= 0) return 0;
  // 3 dB a step: the top step lights from -3 dB of full scale, the first from -48 dB.
  const double db = 20 * std::log10(magnitude / 32768.0);
  return std::clamp(kMeterSteps + 1 + static_cast<int>(std::floor(db / 3)), 0, kMeterSteps);
}

void UpdatePlayDisplay(Studio& studio) {
  MixerState& m = MixerOf(studio);
  if (!m.allocated || m.samplesPerBar <= 0) return;
  const uint32_t now = DevicesOf(studio).system->clock().NowMillis();
  if (m.display.lastUpdateMs != 0 && now - m.display.lastUpdateMs < 50) return;
  m.display.lastUpdateMs = now == 0 ? 1 : now;
  const uint64_t pos = PlayPosition(studio);
  const uint64_t spb = static_cast<uint64_t>(m.samplesPerBar);
  const int index = static_cast<int>(pos / (spb * 4));
  const RingEntry* playing = nullptr;
  for (const RingEntry& e : m.ring)
    if (e.slot >= 0 && e.sent && e.sequence == static_cast<int16_t>(index)) playing = &e;
  if (!playing) return;
  m.display.bar = playing->bar;
  m.display.beat = static_cast<int>((pos / spb) % 4) + 1;
  const int tempo = std::max<int>(studio.song.settings.tempo, 1);
  m.display.seconds =
      static_cast<int>(((static_cast<uint64_t>(playing->bar) * 96 + (pos * 24 / spb) % 96) * 25) /
                       static_cast<uint64_t>(tempo));
  const size_t frame = static_cast<size_t>((pos / 4) % spb);
  const int16_t* out = m.slots[playing->slot].output.data.get();
  for (int o = 0; o < m.outputs; ++o) {
    for (int side = 0; side < 2; ++side) {
      const int v = std::abs(static_cast<int>(out[(o * spb + frame) * 2 + side]));
      const int target = MeterStep(v);
      int& meter = m.display.meters[o][side];
      meter += std::clamp(target - meter, -3, 3);
    }
  }
}

}  // namespace kv
