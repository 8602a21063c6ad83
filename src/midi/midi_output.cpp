/*
 * Owns the MIDI side of playback. InstallMidi hooks the mixer: onStart opens the output, queues
 * relative bar 0 and starts the timer or clock driver. onStarted and onBarSent resync the time and
 * queue each later bar once, and onStop stops and closes. MidiState::currentProgram and each
 * channel's ownerTrack and lastController are shared with the scheduler, so immediate and queued
 * sends both skip repeats. A separate path without playback (OpenNoteOutput, SendNoteNow,
 * ReleaseNoteOutput) plays single notes through the same device pointer.
 */
#include "midi/midi_output.h"

#include <algorithm>

#include "audio/audio_devices.h"
#include "audio/live_stream.h"
#include "audio/mixer.h"
#include "midi/midi_devices.h"
#include "midi/midi_events.h"
#include "midi/midi_lists.h"
#include "midi/midi_scheduler.h"
#include "midi/midi_synth.h"
#include "midi/midi_timer.h"
#include "platform/mm_result.h"
#include "sequences/sequence_store.h"
#include "song/config.h"
#include "song/song_model.h"
#include "synth/sound_font.h"

namespace kv {

// Runs the timer's work at every advance of a manual clock, so that tests and offline runs
// see the timer tick in step with the time they make.
class MidiClockDriver final : public mm::ClockListener {
 public:
  // Subscribes for its whole lifetime and the destructor unsubscribes, so resetting clockDriver in
  // Stop or Close ends the ticks.
  MidiClockDriver(mm::Clock& clock, MidiOutState& out) : clock_(clock), out_(out) {
    clock_.Subscribe(this);
  }
  ~MidiClockDriver() { clock_.Unsubscribe(this); }
  // Passes the MidiOutState address as the same uintptr_t argument the periodic timer gets, so
  // MidiTimerTick behaves the same on both kinds of clock.
  void OnClockAdvanced() override { MidiTimerTick(reinterpret_cast<uintptr_t>(&out_)); }

 private:
  mm::Clock& clock_;
  MidiOutState& out_;
};

// 0xFF lies outside 0..127, so no channel starts with a known program and the first program change
// is never skipped as a repeat.
MidiState::MidiState() : soundFontFallbacks{synth::kFluidGmSoundFont, synth::kTimGmSoundFont} {
  currentProgram.fill(0xFF);
  for (MidiChannelSettings& ch : channels) {
    ch.defaultControllers.fill(kNoValue);
    ch.lastController.fill(kNoValue);
  }
}

MidiState::~MidiState() = default;

MidiState& MidiOf(Studio& studio) {
  // Created on first use, so every function here can call it before InstallMidi has run.
  if (!studio.midi) studio.midi = MakeOwned<MidiState>();
  return *studio.midi;
}

namespace {

void ShowDeviceError(Studio& studio, mm::MmResult result, const char* caption) {
  studio.user.ShowMessage(mm::MidiErrorText(mm::ToInt(result)).substr(0, 256), caption,
                          Icon::Warning);
}

void OpenMidiInput(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  if (midi.input) return;
  mm::DeviceSystem& system = *DevicesOf(studio).system;
  Studio* s = &studio;
  // The callback captures the studio pointer and looks the state up on each message; it forwards
  // the message only while postInput is set.
  const mm::MmResult r = system.OpenMidiIn(
      ResolveMidiInput(studio),
      [s](uint32_t message, uint32_t) {
        MidiState& m = MidiOf(*s);
        if (m.postInput) m.postInput(message);
      },
      midi.input);
  if (r != mm::MmResult::Ok) ShowDeviceError(studio, r, kInitMidiInput);
}

bool Disabled(Studio& studio) {
  return GetFlag(ConfigOf(studio), Flag::kMidiDisabled);
}

void Send(MidiState& midi, uint32_t message) {
  if (midi.device) midi.device->ShortMsg(message);
}

}  // namespace

bool IsMidiOutputOpen(Studio& studio) {
  return studio.midi && studio.midi->outputOpen;
}

void OpenMidiOutput(Studio& studio) {
  if (Disabled(studio)) return;
  MidiState& midi = MidiOf(studio);
  const Options& options = ConfigOf(studio).options;
  // Input is opened before the open-output check, so enabling controller recording or keyboard
  // note recording takes effect even when the output is already open.
  if (options.recordControls || (midi.noteRecording && options.keyboard)) OpenMidiInput(studio);
  if (midi.outputOpen) return;

  mm::DeviceSystem& system = *DevicesOf(studio).system;
  const int index = ResolveMidiOutput(studio);
  mm::MmResult r = mm::MmResult::Ok;
  midi.synthPlaying = false;
  // The built-in synth returns no MmResult, so only a system device can make this open fail.
  if (index == kMidiOutSynth)
    OpenSynthOutput(studio, midi.device);
  else
    r = system.OpenMidiOut(index, midi.device);
  if (r != mm::MmResult::Ok) {
    midi.device.reset();
    ShowDeviceError(studio, r, kInitMidiOutput);
    return;
  }
  midi.out = std::make_unique<MidiOutState>();
  MidiOutState& out = *midi.out;
  out.device = midi.device.get();
  out.clock = &system.clock();
  const MixerState& m = MixerOf(studio);
  out.framesPerBar = m.samplesPerBar;
  out.sampleRate = m.rate;
  // Worked: 88200 frames per bar at 44100 Hz gives 2000 ms per bar; a zero rate gives 0 instead of
  // a division by zero.
  out.msPerBar = m.rate > 0 ? static_cast<float>(m.samplesPerBar * 1000.0 / m.rate) : 0.0f;
  out.clockOn = GetFlag(ConfigOf(studio), Flag::kClock) ? 1 : 0;
  // 0xFA is the MIDI Start real-time byte.
  out.clockByte = 0xFA;
  // The play range as heard: relative bar 0 is the bar playback starts at.
  out.firstBar = static_cast<uint16_t>(std::max(m.range.start, 0));
  // lastBar is never below firstBar, even when the range's last bar is before its start.
  out.lastBar = static_cast<uint16_t>(std::max(m.range.last, m.range.start));
  out.mtcType = static_cast<uint16_t>(std::clamp(options.mtc, 0, 3));
  if (out.mtcType != 0) StartTimeCode(out);
  // Slots are emptied before outputOpen is set, since scheduling may queue into them right after
  // this.
  ClearEventSlots(out);
  midi.outputOpen = true;
  midi.barsScheduled = 0;
  // Sent directly to the device before onStart queues bar 0, so the programs go out ahead of the
  // first notes.
  SendOpeningPrograms(studio);
}

void SendOpeningPrograms(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  // Forgetting every program, controller and owner keeps the sends below from being skipped as
  // repeats of an earlier playback.
  midi.currentProgram.fill(0xFF);
  for (MidiChannelSettings& ch : midi.channels) {
    ch.lastController.fill(kNoValue);
    ch.controllersSent = 0;
    ch.ownerTrack = kNoOwner;
  }
  const Song& song = studio.song;
  const int last = LastUsedTrack(song);
  for (int c = 0; c < kMidiChannels; ++c) {
    for (int t = 0; t <= last; ++t) {
      const TrackRecord& tr = song.track(t);
      // effect holds the track's program, with 255 meaning none. Only the lowest-numbered
      // qualifying track on each channel sends; the break then moves on to the next channel.
      if (tr.type != kTypeMidi || !tr.active || tr.midiChannel != c || tr.effect >= 255) continue;
      SendProgramChange(studio, t, tr.effect);
      SendInitialControllers(studio, c);
      break;
    }
  }
}

void StartMidiOutput(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  if (midi.input && !midi.inputStarted) {
    midi.input->Start();
    midi.inputStarted = true;
  }
  if (!midi.outputOpen) return;
  MidiOutState& out = *midi.out;
  // A startTime of 0 counts as not playing: InTime accepts any time until ResyncMidiTime stores a
  // real start.
  out.startTime.store(0);
  if (midi.synthPlaying) return;  // the stream takes the synth's events: no timer
  mm::Clock& clock = DevicesOf(studio).system->clock();
  // A manual clock has no real-time timer, so the driver runs the tick on each clock advance
  // instead.
  if (!clock.IsRealTime()) {
    midi.clockDriver = std::make_unique<MidiClockDriver>(clock, out);
    return;
  }
  midi.timer = mm::PeriodicTimer::Start(mm::GetTimerCaps().periodMin, MidiTimerTick,
                                        reinterpret_cast<uintptr_t>(&out));
  // When the timer cannot start, the output is torn down so IsMidiOutputOpen reports false; an
  // input opened earlier stays open.
  if (!midi.timer) {
    studio.user.ShowMessage("Timer error", kStartMidiOutput, Icon::Warning);
    midi.device.reset();
    midi.out.reset();
    midi.outputOpen = false;
  }
}

void StopMidiOutput(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  if (!midi.outputOpen) return;
  midi.timer.reset();  // no tick runs after this
  midi.clockDriver.reset();
  MidiOutState& out = *midi.out;
  // 0xFC is MIDI Stop, sent only when clock messages were on.
  if (out.clockOn) Send(midi, 0xFC);
  bool pending = false;
  for (EventSlot& s : out.eventSlots) {
    const uint32_t due = s.dueTime.load();
    // A slot is pending when its due time is neither 0 nor kSlotSent and it still holds messages.
    // Zeroing dueTime drops it, and only then (or for the synth) is the device reset.
    if (due == 0 || due == kSlotSent || s.count.load() == 0) continue;
    s.dueTime.store(0);
    pending = true;
  }
  // The synth stops at once, whatever was pending.
  if ((pending || midi.synthPlaying) && midi.device) midi.device->Reset();
}

void CloseMidiOutput(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  // The input is closed even when no output is open.
  if (midi.input) {
    midi.input->Stop();
    midi.input->Reset();
    midi.input.reset();
    midi.inputStarted = false;
  }
  if (!midi.outputOpen) return;
  midi.timer.reset();
  midi.clockDriver.reset();
  MixerOf(studio).mixEntry = nullptr;
  midi.synthPlaying = false;
  midi.out.reset();
  midi.device.reset();
  midi.outputOpen = false;
  midi.barsScheduled = 0;
}

void SendProgramChange(Studio& studio, int track, int program) {
  MidiState& midi = MidiOf(studio);
  if (!midi.outputOpen || track < 0 || track >= kMaxTracks) return;
  const TrackRecord& r = studio.song.track(track);
  // & 15 keeps the channel within 0..15 whatever byte is stored.
  const int channel = r.midiChannel & 15;
  // A repeat of the current program returns here, so volume and pan are not resent either.
  if (program < 0 || program > 127 || program == midi.currentProgram[channel]) return;
  midi.currentProgram[channel] = static_cast<uint8_t>(program);
  // A program change queued for later must not undo this one.
  const uint32_t status = 0xC0 + channel;
  // Only messages whose low byte is this channel's program-change status are zeroed; the slot's
  // count and other messages stay.
  for (EventSlot& s : midi.out->eventSlots) {
    const uint32_t n = s.count.load(std::memory_order_acquire);
    for (uint32_t k = 0; k < n; ++k)
      if ((s.messages[k].load(std::memory_order_relaxed) & 0xFF) == status)
        s.messages[k].store(0, std::memory_order_release);
  }
  Send(midi, status | (static_cast<uint32_t>(program) << 8));
  // The track becomes the channel's owner, which SendTrackController requires for the volume and
  // pan that follow. Volume is capped at 127, and pan 0 becomes the centre value 64.
  midi.channels[channel].ownerTrack = static_cast<uint16_t>(track);
  SendTrackController(studio, track, 7, std::min<int>(r.volume, 127));
  SendTrackController(studio, track, 10, r.pan / 2 + 64);
}

void SendTrackController(Studio& studio, int track, int controller, int value) {
  MidiState& midi = MidiOf(studio);
  if (!midi.outputOpen || track < 0 || track >= kMaxTracks) return;
  const int channel = studio.song.track(track).midiChannel & 15;
  MidiChannelSettings& ch = midi.channels[channel];
  // Only the owning track may change a channel's controllers, so two tracks on one channel cannot
  // override each other here.
  if (ch.ownerTrack != track || controller < 0 || controller > 127) return;
  value = std::clamp(value, 0, 127);
  const uint32_t message = ControllerMessage(channel, controller, value);
  // Recording the value lets ScheduleController skip queuing the same value again.
  ch.lastController[controller] = static_cast<uint8_t>(value);
  Send(midi, message);
}

void SendInitialControllers(Studio& studio, int channel) {
  MidiState& midi = MidiOf(studio);
  if (!midi.outputOpen || channel < 0 || channel >= kMidiChannels) return;
  MidiChannelSettings& ch = midi.channels[channel];
  if (ch.controllersSent) return;
  for (int n = 0; n < 128; ++n) {
    // Volume (7) and pan (10) come from the track in SendProgramChange, and 121 and above are MIDI
    // channel mode messages, so defaults for these are not sent. Values of 128 and above mean no
    // default.
    if (n == 7 || n == 10 || n >= 121) continue;
    const uint8_t value = ch.defaultControllers[n];
    if (value >= 128) continue;
    Send(midi, static_cast<uint32_t>((0xB0 + channel) | (n << 8) | (value << 16)));
  }
  // Sent once per channel until SendOpeningPrograms clears the flag again.
  ch.controllersSent = 1;
}

bool OpenNoteOutput(Studio& studio) {
  if (Disabled(studio)) return false;
  MidiState& midi = MidiOf(studio);
  // An existing device is reused, whether it was opened for playback or for an earlier note.
  if (midi.device) return true;
  // Without playback the built-in synth sounds through the live stream.
  const int index = ResolveMidiOutput(studio);
  if (index == kMidiOutSynth) {
    OpenLiveSynth(studio, midi.device);
  } else {
    const mm::MmResult result = DevicesOf(studio).system->OpenMidiOut(index, midi.device);
    if (result != mm::MmResult::Ok) {
      midi.device.reset();
      ShowDeviceError(studio, result, kInitMidiOutput);
      return false;
    }
  }
  // Reached only for a newly opened device, so forgetting the programs makes SendNoteNow send the
  // track's program to it.
  midi.currentProgram.fill(0xFF);
  return true;
}

void SendNoteNow(Studio& studio, int track, int row, int velocity) {
  if (Disabled(studio) || !IsMidiTrack(studio.song, track)) return;
  MidiState& midi = MidiOf(studio);
  const Song& song = studio.song;
  const TrackRecord& r = song.track(track);
  const int channel = r.midiChannel & 15;
  if (!OpenNoteOutput(studio)) return;
  // Without playback nobody else chose the channel's sound.
  if (!midi.outputOpen && r.effect < 128 && midi.currentProgram[channel] != r.effect) {
    midi.currentProgram[channel] = r.effect;
    Send(midi, static_cast<uint32_t>(0xC0 + channel) | (uint32_t{r.effect} << 8));
  }
  // Worked: pitch 0, row 12 and baseNote 0 give note 60; each row higher is one semitone up.
  const int note = 60 + r.pitch + row - 12 - song.settings.baseNote;
  if (note < 0 || note > 127) return;
  velocity = std::clamp(velocity, 0, 127);
  // Velocity 0 sends a note-off (0x8n) rather than a note-on with velocity 0.
  const uint32_t status = velocity > 0 ? 0x90u + channel : 0x80u + channel;
  Send(midi, status | (static_cast<uint32_t>(note) << 8) | (static_cast<uint32_t>(velocity) << 16));
}

void ReleaseNoteOutput(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  // During playback the device belongs to the open output and is left alone.
  if (midi.outputOpen) return;
  midi.device.reset();
  // The live stream stays only for the prepared sounds of a recording run.
  const LiveStream* live = LiveStreamOf(studio);
  if (live != nullptr && live->hasSynth()) CloseLiveStream(studio);
}

void OpenNoteInput(Studio& studio) {
  if (Disabled(studio)) return;
  MidiState& midi = MidiOf(studio);
  OpenMidiInput(studio);
  if (midi.input && !midi.inputStarted) {
    midi.input->Start();
    midi.inputStarted = true;
  }
}

void CloseNoteInput(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  // Playback with controller recording keeps its input.
  if (!midi.input || (midi.outputOpen && ConfigOf(studio).options.recordControls)) return;
  midi.input->Stop();
  midi.input->Reset();
  midi.input.reset();
  midi.inputStarted = false;
}

void HandleMidiInput(Studio& studio, uint32_t message) {
  MidiState& midi = MidiOf(studio);
  const int status = message & 0xFF;
  // Data bytes are masked to 7 bits, so a stray high bit cannot push a note or value past 127.
  const int data1 = (message >> 8) & 0x7F;
  const int data2 = (message >> 16) & 0x7F;
  Song& song = studio.song;
  if (midi.noteRecording) {
    // Only note-off and note-on (0x80..0x9F) reach noteInput, and a note-on with velocity 0 counts
    // as a release. Worked: key 60 with baseNote 0 is passed as 12.
    if (status < 0x80 || status > 0x9F || !midi.noteInput) return;
    const bool pressed = status >= 0x90 && data2 > 0;
    midi.noteInput(data1 - 48 + song.settings.baseNote, pressed, data2);
    return;
  }
  // Outside note recording, only control changes during playback with exactly one bar selected are
  // recorded.
  if (status < 0xB0 || status > 0xBF || !IsPlaying(studio)) return;
  if (song.firstSelectedBar < 0 || song.firstSelectedBar != song.lastSelectedBar) return;
  const int channel = status & 15;
  const int last = LastUsedTrack(song);
  for (int t = 0; t <= last; ++t) {
    const TrackRecord& r = song.track(t);
    // The first matching track takes the value: an effects track, without a sequence, whose effect
    // equals the controller number and whose owner is a MIDI track on the message's channel. Later
    // matches are ignored.
    if (r.type != kTypeEffects || r.effect != data1 || HasSequence(song, t)) continue;
    const int owner = OwnerOf(song, t);
    if (owner < 0 || !IsMidiTrack(song, owner) || song.track(owner).midiChannel != channel)
      continue;
    WriteEffectLevel(studio, t, song.firstSelectedBar, data2);
    CallHook(studio.hooks.repaintTrack, t);
    return;
  }
}

void ScheduleBarOnce(Studio& studio, int relativeBar, int songBar) {
  MidiState& s = MidiOf(studio);
  // Bars below barsScheduled are already queued, so each relative bar is scheduled only once per
  // playback.
  if (!s.outputOpen || relativeBar < s.barsScheduled) return;
  // The start time is measured again first, so the bar's times follow where the audio actually
  // plays.
  ResyncMidiTime(studio);
  ScheduleBar(studio, *s.out, relativeBar, songBar);
  s.barsScheduled = relativeBar + 1;
}

void InstallMidi(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  ReadMidiDeviceSettings(studio);
  LoadChannelSettings(studio);
  (void)midi;
  SongHooks& h = studio.hooks;
  // Each hook captures the studio by reference, so the studio must outlive the hooks.
  h.controllerDefault = [&studio](int channel, int controller) {
    return ControllerDefault(studio, channel, controller);
  };
  h.firstProgram = [&studio](int channel) { return FirstDefined(studio, channel, kSoundList); };
  h.firstController = [&studio](int channel) {
    return FirstDefined(studio, channel, kEffectsList);
  };
  h.trackBecameMidi = [&studio](int track) {
    const TrackRecord& r = studio.song.track(track);
    SendProgramChange(studio, track, r.effect);
  };

  MixerState& m = MixerOf(studio);
  m.onStart = [&studio] {
    OpenMidiOutput(studio);
    MidiState& s = MidiOf(studio);
    if (s.outputOpen) {
      // Bar 0 is queued before StartMidiOutput sets startTime to 0, so its events are accepted and
      // wait until onStarted resyncs the time.
      ScheduleBar(studio, *s.out, 0, MixerOf(studio).range.start);
      s.barsScheduled = 1;
    }
    StartMidiOutput(studio);
  };
  m.onStarted = [&studio] { ResyncMidiTime(studio); };
  m.onBarSent = [&studio](int barsSentBefore, int songBar) {
    ScheduleBarOnce(studio, barsSentBefore, songBar);
  };
  m.openOfflineMidi = [&studio](int first, int last) {
    return OpenOfflineSynth(studio, first, last);
  };
  // Stopping first drops pending events and resets the device while it still exists; closing then
  // destroys it.
  m.onStop = [&studio] {
    StopMidiOutput(studio);
    CloseMidiOutput(studio);
  };
}

}  // namespace kv
