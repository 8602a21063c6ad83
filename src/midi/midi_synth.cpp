#include "midi/midi_synth.h"

#include <array>

#include "audio/audio_devices.h"
#include "audio/live_stream.h"
#include "audio/mixer.h"
#include "midi/midi_events.h"
#include "midi/midi_output.h"
#include "midi/midi_scheduler.h"
#include "song/config.h"
#include "song/song_model.h"
#include "synth/sound_font.h"

namespace kv {

namespace {

constexpr size_t kMaxPathChars = 1024;

// The synth as a MIDI output: immediate sends act at the next frame rendered. Without a synth
// (no SoundFont) it stays silent.
class SynthMidiOut final : public mm::MidiOut {
 public:
  explicit SynthMidiOut(synth::GmSynth* synth) : synth_(synth) {}
  mm::MmResult ShortMsg(uint32_t message) override {
    if ((message & 0x80) == 0) return mm::MmResult::InvalidParam;
    if (synth_ != nullptr) synth_->Message(message);
    return mm::MmResult::Ok;
  }
  mm::MmResult LongMsg(mm::MidiLongHeader& header) override {
    header.done.store(true);
    return mm::MmResult::Ok;
  }
  mm::MmResult Reset() override {
    if (synth_ != nullptr) synth_->SilenceAll();
    return mm::MmResult::Ok;
  }

 private:
  synth::GmSynth* synth_;
};

// Renders frames first..first + count of the synth's stream into `buffer`, giving it each
// pending slot's messages at the frame of the slot's due time (a late one at the first frame).
// The slots taken are marked sent.
template <class T, class ToFrame>
void RenderWithEvents(synth::GmSynth& synth, MidiOutState& out, T* buffer, int64_t first, int count,
                      ToFrame toFrame) {
  std::array<uint8_t, kEventSlots> order;
  const int pending = PendingSlotsInOrder(out, order);
  int done = 0;
  for (int k = 0; k < pending; ++k) {
    EventSlot& s = out.eventSlots[order[k]];
    const int64_t frame = toFrame(s.dueTime.load(std::memory_order_relaxed) - 1);
    if (frame >= first + count) break;
    const int at = static_cast<int>(std::clamp<int64_t>(frame - first, done, count));
    if (at > done) {
      synth.RenderAdd(buffer + 2 * done, at - done);
      done = at;
    }
    const uint32_t n = s.count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t message = s.messages[i].load(std::memory_order_acquire);
      if (message != 0) synth.Message(message);
    }
    s.dueTime.store(kSlotSent, std::memory_order_release);
    out.nextEventTime.store(kRescan, std::memory_order_release);
  }
  if (done < count) synth.RenderAdd(buffer + 2 * done, count - done);
}

// The synth as the live stream plays it; it holds the synth, so that the stream can outlive
// the MIDI state.
class LiveSynthSource final : public LiveSource {
 public:
  explicit LiveSynthSource(std::shared_ptr<synth::GmSynth> synth) : synth_(std::move(synth)) {}
  void Message(uint32_t message) override { synth_->Message(message); }
  void RenderAdd(int16_t* frames, int count) override { synth_->RenderAdd(frames, count); }

 private:
  std::shared_ptr<synth::GmSynth> synth_;
};

// The MIDI output while the synth plays through the live stream: messages are handed to the
// stream's thread.
class LiveSynthMidiOut final : public mm::MidiOut {
 public:
  explicit LiveSynthMidiOut(Studio& studio) : studio_(studio) {}
  mm::MmResult ShortMsg(uint32_t message) override {
    if ((message & 0x80) == 0) return mm::MmResult::InvalidParam;
    if (LiveStream* live = LiveStreamOf(studio_)) live->PostMidi(message);
    return mm::MmResult::Ok;
  }
  mm::MmResult LongMsg(mm::MidiLongHeader& header) override {
    header.done.store(true);
    return mm::MmResult::Ok;
  }
  mm::MmResult Reset() override {
    for (uint32_t channel = 0; channel < 16; ++channel)
      ShortMsg((0xB0 + channel) | (120u << 8));  // all sound off
    return mm::MmResult::Ok;
  }

 private:
  Studio& studio_;
};

bool AnyMidiInBars(const Song& song, int first, int last) {
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!IsMidiTrack(song, t) || !song.track(t).active) continue;
    for (int b = first; b <= last; ++b)
      if (static_cast<int16_t>(song.cell(b, t)) > 0) return true;
  }
  return false;
}

// One offline run's MIDI: the scheduler in export mode on the studio's MIDI output state,
// with a fresh synth as its device, so that the same song always gives the same samples.
class OfflineSynth final : public OfflineMidi {
 public:
  OfflineSynth(Studio& studio, std::unique_ptr<synth::GmSynth> synth)
      : studio_(studio), synth_(std::move(synth)) {
    synth_->Reset();  // as a playback starts it
    MidiState& midi = MidiOf(studio);
    const MixerState& m = MixerOf(studio);
    midi.out = std::make_unique<MidiOutState>();
    midi.out->exporting = true;
    midi.out->framesPerBar = m.samplesPerBar;
    midi.out->sampleRate = m.rate;
    ClearEventSlots(*midi.out);
    midi.device = std::make_unique<SynthMidiOut>(synth_.get());
    midi.out->device = midi.device.get();
    midi.outputOpen = true;
    midi.barsScheduled = 0;
    SendOpeningPrograms(studio);
  }
  ~OfflineSynth() override {
    MidiState& midi = MidiOf(studio_);
    midi.outputOpen = false;
    midi.out.reset();
    midi.device.reset();
    midi.barsScheduled = 0;
  }
  OfflineSynth(const OfflineSynth&) = delete;
  OfflineSynth& operator=(const OfflineSynth&) = delete;

  void MixBar(int32_t* mix, int frames, int songBar) override {
    MidiState& midi = MidiOf(studio_);
    if (!midi.out) return;
    MidiOutState& out = *midi.out;
    const int bar = bars_++;
    FreeSentSlots(out);  // as a playback's resync does before each bar
    ScheduleBar(studio_, out, bar, songBar);
    const int64_t spb = out.framesPerBar;
    RenderWithEvents(*synth_, out, mix, spb * bar, frames, [spb](uint32_t tick) {
      return static_cast<int64_t>(tick) * spb / kTicksPerBarExport;
    });
  }

 private:
  Studio& studio_;
  std::unique_ptr<synth::GmSynth> synth_;
  int bars_ = 0;
};

}  // namespace

std::unique_ptr<synth::GmSynth> LoadGmSynth(Studio& studio, int sampleRate) {
  MidiState& midi = MidiOf(studio);
  const std::string configured =
      ConfigReadString(ConfigOf(studio), "MIDI", kSoundFontKey, "", kMaxPathChars);
  const std::vector<std::string> files =
      synth::SoundFontCandidates(configured, midi.soundFontFallbacks);
  for (const std::string& file : files)
    if (auto s = synth::GmSynth::Create(file, sampleRate)) return s;
  if (!midi.soundFontReported) {
    midi.soundFontReported = true;
    studio.user.ShowMessage(synth::NoSoundFontMessage(files), studio.appTitle, Icon::Warning);
  }
  return nullptr;
}

void OpenSynthOutput(Studio& studio, std::unique_ptr<mm::MidiOut>& device) {
  MidiState& midi = MidiOf(studio);
  MixerState& m = MixerOf(studio);
  if (midi.synth && midi.synth->sampleRate() != m.rate) midi.synth.reset();
  // Said once: without a SoundFont, later playbacks do not try again.
  if (!midi.synth && !midi.soundFontReported) midi.synth = LoadGmSynth(studio, m.rate);
  midi.synthPlaying = midi.synth != nullptr;
  device = std::make_unique<SynthMidiOut>(midi.synth.get());
  if (!midi.synthPlaying) return;
  midi.synth->Reset();
  m.mixEntry = [&studio](int16_t* frames, int count, int sequence, int songBar) {
    MixSynthEntry(studio, frames, count, sequence, songBar);
  };
}

bool OpenLiveSynth(Studio& studio, std::unique_ptr<mm::MidiOut>& device) {
  // The device is given even when nothing can sound, so that later notes do not try again.
  device = std::make_unique<LiveSynthMidiOut>(studio);
  MidiState& midi = MidiOf(studio);
  LiveStream* live = LiveStreamOf(studio);
  if (live != nullptr && live->hasSynth()) return true;
  const int rate = static_cast<int>(PlaybackRate(studio.song.settings.frequency));
  if (midi.synth && midi.synth->sampleRate() != rate) midi.synth.reset();
  if (!midi.synth && !midi.soundFontReported) midi.synth = LoadGmSynth(studio, rate);
  if (!midi.synth) return false;
  midi.synth->Reset();
  LiveVoices* voices = live != nullptr ? live->voices() : nullptr;
  return OpenLiveStream(studio, voices, std::make_unique<LiveSynthSource>(midi.synth)) != 0;
}

void MixSynthEntry(Studio& studio, int16_t* frames, int count, int sequence, int songBar) {
  MidiState& midi = MidiOf(studio);
  if (!midi.outputOpen || !midi.synthPlaying || !midi.synth || !midi.out) return;
  ScheduleBarOnce(studio, sequence, songBar);
  const int64_t rate = midi.synth->sampleRate();
  const int64_t first = int64_t{sequence} * MixerOf(studio).samplesPerBar;
  RenderWithEvents(*midi.synth, *midi.out, frames, first, count,
                   [rate](uint32_t ms) { return static_cast<int64_t>(ms) * rate / 1000; });
}

std::unique_ptr<OfflineMidi> OpenOfflineSynth(Studio& studio, int first, int last) {
  if (!AnyMidiInBars(studio.song, first, last)) return nullptr;
  std::unique_ptr<synth::GmSynth> synth = LoadGmSynth(studio, MixerOf(studio).rate);
  if (!synth) return nullptr;
  return std::make_unique<OfflineSynth>(studio, std::move(synth));
}

}  // namespace kv
