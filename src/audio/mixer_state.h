#pragma once
// The mixer's records: the playback slots that cache rendered bars, the ring of bars queued to
// the output devices in playing order, the mix buffer, the streaming counters and what the play
// display shows. Everything here is allocated when playback starts and released when it stops.
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/hit_tails.h"
#include "audio/record_state.h"
#include "audio/render_pool.h"
#include "platform/wave_device.h"
#include "song/song_records.h"
#include "song/studio.h"

namespace kv {

constexpr int kMaxPlaybackSlots = 18;
constexpr int kRingEntries = 16;
constexpr int kMaxAudioOutputs = 4;
constexpr uint16_t kNoCacheValue = 65535;  // a track that the slot's rendering does not hold
constexpr uint16_t kNoSlotBar = 65535;
constexpr int kSamplesAheadBars = 10;
constexpr int kMeterSteps = 16;
// How far ahead of the play position the notes played live are mixed into the bars sent: past
// what a device may already have taken from them, and one tick (plus slack) further.
constexpr int kLiveLeadMs = 120;
constexpr int kLiveReachMs = 80;

// A block of audio memory taken once and counted in studio.blocks.
template <class T>
struct AudioBlock {
  std::unique_ptr<T[]> data;
  size_t count = 0;
};

// The values a track's rendering of one bar depends on; a track is rendered again only when
// one of them differs from what the slot holds.
struct TrackValues {
  std::array<uint16_t, kMaxTracks> gridCell;  // kNoCacheValue: not rendered
  std::array<uint16_t, kMaxTracks> pattern;   // the cell of the bar before (its hits sound on)
  std::array<uint16_t, kMaxTracks> renderKey;
  std::array<uint8_t, kMaxTracks> effectKey;
  uint16_t masterKey = 0;
  void Clear() {
    gridCell.fill(kNoCacheValue);
    pattern.fill(kNoCacheValue);
    renderKey.fill(kNoCacheValue);
    effectKey.fill(0);
    masterKey = 0;
  }
};
bool operator==(const TrackValues& a, const TrackValues& b);

struct PlaybackSlot {
  // Rendered bar: frames of two i16 per output, outputs one after the other; with 8-bit
  // playback the unsigned 8-bit copy follows (samplesPerBar x outputs x 2 bytes).
  AudioBlock<int16_t> output;
  // The last second (at most a bar) of the mix before the master Reverb, per output: the part
  // of the bar whose effect tails run on past it.
  AudioBlock<int16_t> tail;
  int tailFrames = 0;
  uint16_t reserved = 0;
  uint16_t useCount = 0;  // ring entries that reference this slot
  uint16_t ready = 0;     // 1 when output holds a complete rendering
  TrackValues cache;      // what the last rendering used, per track
  std::array<float, kMaxTracks> modPhase{};
  std::array<float, kMaxAudioOutputs> masterModPhase{};
  uint16_t bar = kNoSlotBar;  // song bar held
  // Master level the output was converted with (automatic gain control scales by it).
  int masterLevel = 255;
  // Tracks whose rendering here is still right except for a change of their own volume or pan:
  // the old rendering is taken out with the track record it was made with, not from scratch.
  std::bitset<kMaxTracks> stale;
  uint64_t lastUsed = 0;       // fill count when last queued, to reuse the oldest slot first
  bool eightBitReady = false;  // the 8-bit copy matches the output
  // A track's render failed part-way: the output may hold some of it, so the slot is played
  // and reused as it is but never updated incrementally.
  bool partial = false;
};

struct RingEntry {
  int16_t slot = -1;  // -1 = free
  int16_t bar = 0;
  int16_t sequence = 0;  // running number since playback started
  bool sent = false;
  mm::WaveHeader* headers = nullptr;  // one per output
};

// The bars to play: first..last (song bars, inclusive), starting at `start`; with looping on
// playback returns to `first` after `last`.
struct PlayRange {
  int first = 0;
  int last = 0;
  int start = 0;
  bool loop = false;
  bool eightBit = false;  // 8-bit playback (while recording with "8BitRecord" on)
};

// What the play position display shows, updated from the tick.
struct PlayDisplay {
  int bar = 0;   // song bar being heard
  int beat = 1;  // 1..4
  int seconds = 0;
  std::array<std::array<int, 2>, kMaxAudioOutputs> meters{};  // 0..kMeterSteps per side
  uint32_t lastUpdateMs = 0;
};

struct SamplePreview;
class LiveVoices;

// Adds the MIDI tracks' sound to an offline rendering (the built-in synth): once per bar, in
// playing order, into the bar's 32-bit mix before it is converted to 16 bits.
class OfflineMidi {
 public:
  virtual ~OfflineMidi() = default;
  virtual void MixBar(int32_t* mix, int frames, int songBar) = 0;
};

struct MixerState {
  MixerState();
  ~MixerState();

  // Set when playback starts.
  int samplesPerBar = 0;
  int rate = 44100;
  int outputs = 1;
  bool eightBit = false;  // 8-bit playback while recording
  int slotCount = 0;

  std::array<PlaybackSlot, kMaxPlaybackSlots> slots;
  std::array<RingEntry, kRingEntries> ring;
  AudioBlock<mm::WaveHeader> headers;  // kRingEntries x outputs
  AudioBlock<int32_t> mix;             // samplesPerBar x outputs frames of two i32
  bool allocated = false;
  // What each track's rendering of a bar kept for the next bar (forgotten at every change of
  // a track, given back with the buffers).
  HitTails tails;

  // Streaming counters.
  int filled = 0;     // entries filled since playback started
  int sent = 0;       // entries sent to the devices
  int fillIndex = 0;  // next ring position to fill
  int sendIndex = 0;  // next ring position to send
  int nextBar = 0;    // next song bar to render
  int barsPlayed = 0;
  bool rangeDone = false;  // every bar of a range without looping has been filled
  bool lastFillRendered = false;
  int generation = 0;  // counts track changes, so a fill that a change overtook is dropped
  PlayRange range;
  bool playing = false;
  bool inTick = false;
  bool inFill = false;
  bool offline = false;  // export or level detect renders without devices
  int renderingSlot = -1;
  uint64_t useClock = 0;  // counts slot uses, for lastUsed

  // Samples read ahead of the bars sent.
  int loadSequence = 0;  // play-order number of the next bar whose samples are read
  int loadBar = 0;
  bool loadDone = false;
  std::bitset<kMaxTracks> loadFailed;             // tracks whose sample could not be read this time
  std::array<uint32_t, kMaxTracks> loadMillis{};  // time each track's sample took to read
  // Time each track's last rendering into a bar took, in microseconds (-1: not rendered yet).
  std::array<int32_t, kMaxTracks> renderMicros = [] {
    std::array<int32_t, kMaxTracks> none;
    none.fill(-1);
    return none;
  }();

  // Track records as the slots' renderings of each track were made (volume and pan changes are
  // taken out with them); staleRecords: the ones the stale renderings were made with.
  std::array<TrackRecord, kMaxTracks> renderedRecords{};
  std::array<TrackRecord, kMaxTracks> staleRecords{};
  // The track renderings of the bar being rendered that workers share out, and the tracks
  // they belong to.
  std::vector<TrackJob> trackJobs;
  std::vector<int> waitingTracks;

  // Counts, for tests and benchmarks.
  long barsRendered = 0;  // bars rendered from scratch
  long barsDerived = 0;   // bars updated from a similar slot
  long trackRenders = 0;  // RenderTrackBar calls
  long barsReused = 0;    // bars queued again without rendering

  // Gaps heard since playback started (the outputs ran dry); kept after a stop for the caller.
  uint32_t underruns = 0;
  // Why an output stopped playback for good (empty: it did not).
  std::string deviceFault;

  PlayDisplay display;
  std::unique_ptr<SamplePreview> preview;
  // Recording the input into a sample file while playing.
  RecordState record;

  // The MIDI side: told when playback starts and stops and of every bar sent
  // (barsSentBefore = entries sent before it, songBar = its song bar).
  std::function<void()> onStart;
  std::function<void()> onStarted;  // right after the outputs started
  std::function<void()> onStop;
  std::function<void(int barsSentBefore, int songBar)> onBarSent;
  // A sound source of the MIDI side that plays into the stream (the built-in synth), set while
  // its output is open: it adds its frames to output 0 of each entry as the entry is sent,
  // after the bar cache (the cached bar stays as rendered); sequence = the entry's play-order
  // number. The entries then play from entryMix, one bar of output 0 per ring entry.
  std::function<void(int16_t* frames, int count, int sequence, int songBar)> mixEntry;
  AudioBlock<int16_t> entryMix;
  // The prepared sounds of the audio-file track being note-recorded and the voices playing them
  // (note_sounds.h): while playing, each tick adds them to output 0's copies of the entries
  // sent, from `liveCursor` (a frame of the stream since playback started) on.
  std::unique_ptr<LiveVoices> liveVoices;
  int64_t liveCursor = 0;
  // Most frames the prepared sounds may take together (all 25 rows).
  size_t preparedFrameLimit = size_t{24} << 20;
  // For exports and level detect that include the MIDI tracks: the MIDI tracks' sound for the
  // bars first..last, or null when there is none.
  std::function<std::unique_ptr<OfflineMidi>(int first, int last)> openOfflineMidi;
  // The master level display changed (automatic gain control or level detect).
  std::function<void(int level)> onMasterLevel;
  // A WAV export finished (a window that registered for it is told).
  std::function<void()> onExported;
};

// The studio's mixer state, created on first use.
MixerState& MixerOf(Studio& studio);

}  // namespace kv
