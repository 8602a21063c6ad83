/*
 * Turns song bars into timed MIDI events in MidiOutState's slots. ScheduleBar first picks each
 * channel's program, then the channel's controllers at up to 96 positions, then each note bit of
 * each playing MIDI track. ScheduleNote applies the note effects and queues note-on and note-off
 * pairs. Times are milliseconds from startTime on the device clock, or kTicksPerBarExport ticks
 * per bar when exporting. ResyncMidiTime sets startTime from the mixer's play position, and until
 * it is nonzero every time counts as in time.
 */
#include "midi/midi_scheduler.h"

#include <algorithm>
#include <array>

#include "audio/audio_devices.h"
#include "audio/effect_codes.h"
#include "audio/mixer.h"
#include "audio/track_hits.h"
#include "midi/midi_events.h"
#include "sequences/channel_controllers.h"
#include "sequences/effect_level_lookup.h"
#include "sequences/sequence_eval.h"
#include "song/config.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Milliseconds taken off each live (not exported) note, so a note that fills its step ends 20 ms
// before the next step begins.
constexpr uint32_t kNoteOffGuard = 20;
constexpr uint8_t kNoProgram = 0xFF;

// 96ths of a bar per step: 3 for 32 steps, 4 for 24.
int PositionsPerStep(int steps) {
  // Worked: 16 steps give 6; a count of zero or less falls back to 3.
  return steps > 0 ? 96 / steps : 3;
}

bool PlaysMidi(const Song& song, int t) {
  const TrackRecord& r = song.track(t);
  if (r.type != kTypeMidi || !r.active) return false;
  // In selected-tracks mode only selected tracks play.
  return !song.selectedTracksMode || song.trackSelected[t];
}

int SignedCell(const Song& song, int track, int bar) {
  // The cell is read as signed 16-bit, and callers treat zero or negative as no note bar in that
  // bar.
  return static_cast<int16_t>(CellAt(song, track, bar));
}

bool IsPlaying(const MidiOutState& out) {
  return !out.exporting && out.startTime.load(std::memory_order_acquire) != 0;
}

// False for a time already too late to send (less than 100 ms ahead while playing).
bool InTime(const MidiOutState& out, int64_t time) {
  if (time < 0) return false;
  if (!IsPlaying(out) || out.clock == nullptr) return true;
  // Casting the difference to int32 keeps the elapsed time small and correct even if the
  // millisecond clock wrapped past startTime.
  const int64_t now = static_cast<int32_t>(out.clock->NowMillis() - out.startTime.load());
  return time >= now + kLateLimitMs;
}

// What the note effects give a note at its position.
struct NoteEffects {
  int velocity = -1;   // -1: the channel's default
  int fineOffset = 0;  // 128ths of a step
  int swing = 0;       // 8192ths of a bar
  int lengthLevel = 255;
  int echoSets = 0;
  std::array<DelayTap, kMaxDelayTaps> taps{};
  double delayShift = 1.0;
};

int Level(const Studio& studio, int track, int bar, int position, int code) {
  return EffectLevelLookup(studio, track, bar, position, code).level;
}

// The grid of the first Shuffle effects track acting on the track (its own noteLength).
int ShuffleGrid(const Song& song, int track) {
  int grid = 0;
  ForEachEffectTrack(song, track, [&](int t, bool) {
    const TrackRecord& r = song.track(t);
    if (grid == 0 && r.type == kTypeEffects && r.effect == effect::kShuffle) grid = r.noteLength;
  });
  return grid;
}

NoteEffects ReadNoteEffects(const Studio& studio, int track, int songBar, int step, int steps) {
  const Song& song = studio.song;
  const TrackRecord& r = song.track(track);
  NoteEffects fx;
  const int position = step * PositionsPerStep(steps);
  const int velocity = Level(studio, track, songBar, position, effect::kNoteVelocity);
  if (velocity != 255) fx.velocity = velocity;
  const int offset = Level(studio, track, songBar, position, effect::kNoteOffset);
  // 64 is the neutral offset. A negative offset on step 0 is ignored, so the first step is never
  // pulled before the bar. Worked: level 80 gives +16, which is 16/128 of a step late.
  if (offset != 255 && offset != 64 && !(offset < 64 && step == 0)) fx.fineOffset = offset - 64;
  if (r.noteLength >= 2 && r.noteLength <= 32) {
    const int n = ShuffleGrid(song, track);
    if (n > 0 && n <= 192) {
      const int span = 192 / n;
      // Only the position halfway through each shuffle span swings. Worked: grid 8 gives a span of
      // 24, so positions 12, 36 and so on swing, and level 96 gives (192-128)*2 = 128 8192ths of a
      // bar.
      const int shuffle = position % span == span / 2
                              ? Level(studio, track, songBar, position, effect::kShuffle)
                              : 255;
      if (shuffle != 255 && shuffle != 64) fx.swing = (shuffle * 2 - 128) * (n == 8 ? 2 : 1);
    }
  }
  fx.lengthLevel = Level(studio, track, songBar, position, effect::kNoteLength);
  fx.echoSets = CollectDelayTaps(studio, track, songBar, position, fx.taps);
  if (fx.echoSets > 0)
    fx.delayShift = DelayShiftFactor(Level(studio, track, songBar, position, effect::kDelayShift));
  return fx;
}

void QueueNote(MidiOutState& out, uint32_t on, uint32_t off, int64_t time, int64_t length,
               bool add) {
  if (!InTime(out, time)) return;
  const uint32_t start = static_cast<uint32_t>(time);
  // A negative length ends the note at its start.
  const uint32_t end = static_cast<uint32_t>(time + std::max<int64_t>(length, 0));
  if (add) {
    QueueEvent(out, on, start);
    RetimeNoteOffs(out, off, start, end);
    QueueEvent(out, off, end);
  } else {
    // With add false the same on/off pair is removed, matched by message and time.
    UnqueueEvent(out, on, start);
    UnqueueEvent(out, off, end);
  }
}

uint32_t NoteMessage(int channel, int note, int velocity) {
  return static_cast<uint32_t>((0x90 + channel) | (note << 8) | (velocity << 16));
}

}  // namespace

uint32_t ControllerMessage(int channel, int controller, int value) {
  // Controller 127 goes out as a pitch bend (0xEn), with 127 as the low data byte and the value as
  // the high one.
  return controller == 127
             ? static_cast<uint32_t>((0xE0 + channel) | (127 << 8) | (value << 16))
             : static_cast<uint32_t>((0xB0 + channel) | (controller << 8) | (value << 16));
}

int LastUsedTrack(const Song& song) {
  // Scans down from the top, so the first used track found is the highest; -1 for an empty song.
  for (int t = kMaxTracks - 1; t >= 0; --t)
    if (IsTrackUsed(song, t)) return t;
  return -1;
}

uint32_t BarStart(const MidiOutState& out, int relativeBar) {
  // Export times are ticks, live times milliseconds. Worked: 88200 frames per bar at 44100 Hz puts
  // relative bar 3 at 6000 ms.
  if (out.exporting) return static_cast<uint32_t>(relativeBar * kTicksPerBarExport);
  if (out.sampleRate <= 0) return 0;
  return static_cast<uint32_t>(static_cast<double>(out.framesPerBar) * relativeBar * 1000.0 /
                               out.sampleRate);
}

uint32_t BarLength(const MidiOutState& out) {
  if (out.exporting) return kTicksPerBarExport;
  if (out.sampleRate <= 0) return 0;
  return static_cast<uint32_t>(static_cast<double>(out.framesPerBar) * 1000.0 / out.sampleRate);
}

void ScheduleProgramChange(Studio& studio, MidiOutState& out, int channel, int program,
                           int relativeBar) {
  MidiState& midi = MidiOf(studio);
  // A repeat of the channel's current program is not queued; currentProgram is shared with the
  // immediate sends in SendProgramChange.
  if (program < 0 || program > 127 || program == midi.currentProgram[channel]) return;
  midi.currentProgram[channel] = static_cast<uint8_t>(program);
  QueueEvent(out, static_cast<uint32_t>(0xC0 + channel + program * 256),
             BarStart(out, relativeBar));
}

void ScheduleController(Studio& studio, MidiOutState& out, int channel, int controller,
                        int relativeBar, int position, bool add, int value) {
  if (controller < 0 || controller > 127 || value < 0 || value > 127) return;
  const uint32_t message = ControllerMessage(channel, controller, value);
  int64_t time = 0;
  // position is in 96ths of a bar. Worked: position 48 in a 2000 ms bar lands 1000 ms after the
  // bar start.
  if (out.exporting)
    time = int64_t{relativeBar} * kTicksPerBarExport + position * kTicksPerBarExport / 96;
  else
    time = BarStart(out, relativeBar) + int64_t{BarLength(out)} * position / 96;
  if (!InTime(out, time)) return;
  MidiChannelSettings& ch = MidiOf(studio).channels[channel];
  if (add) {
    // A value equal to the last one sent or queued is skipped; removal (add false) leaves
    // lastController unchanged.
    if (ch.lastController[controller] == value) return;
    QueueEvent(out, message, static_cast<uint32_t>(time));
    ch.lastController[controller] = static_cast<uint8_t>(value);
  } else {
    UnqueueEvent(out, message, static_cast<uint32_t>(time));
  }
}

void ScheduleChannelControllers(Studio& studio, MidiOutState& out, int channel, int songBar,
                                int relativeBar) {
  const Song& song = studio.song;
  const uint16_t owner = MidiOf(studio).channels[channel].ownerTrack;
  const int ownerTrack = owner == kNoOwner ? -1 : owner;
  int16_t values[kControllerCount];
  // Position 0 is evaluated with the owner track, and later positions pass -1.
  ChannelControllersAt(studio, channel, songBar, 0, ownerTrack, values);
  for (int n = 0; n < kControllerCount; ++n)
    if (values[n] >= 0)
      ScheduleController(studio, out, channel, n, relativeBar, 0, true, values[n]);

  // Later positions only matter when some effects track of the channel has an envelope.
  bool envelopes = false;
  // The scan stops at the first active effects track with a sequence whose owner is a MIDI track
  // on this channel.
  for (int t = 0; t < kMaxTracks && !envelopes; ++t) {
    const TrackRecord& r = song.track(t);
    if (r.type != kTypeEffects || !r.active || !HasSequence(song, t)) continue;
    const int o = OwnerOf(song, t);
    envelopes = o >= 0 && IsMidiTrack(song, o) && song.track(o).midiChannel == channel;
  }
  if (!envelopes) return;
  for (int position = 1; position < 96; ++position) {
    // Each position's values go through ScheduleController, whose lastController check drops
    // values that have not changed.
    if (ChannelControllersAt(studio, channel, songBar, position, -1, values) == 0) continue;
    for (int n = 0; n < kControllerCount; ++n)
      if (values[n] >= 0)
        ScheduleController(studio, out, channel, n, relativeBar, position, true, values[n]);
  }
}

void ScheduleNote(Studio& studio, MidiOutState& out, int track, int relativeBar, int noteOffset,
                  int step, bool add, int noteBar, int songBar) {
  (void)noteBar;
  const Song& song = studio.song;
  const TrackRecord& r = song.track(track);
  const int channel = r.midiChannel & 15;
  const int steps = StepsPerBar(song, track);
  const NoteEffects fx = ReadNoteEffects(studio, track, songBar, step, steps);
  // Without a velocity effect, the channel's default velocity from its settings is used.
  int velocity = fx.velocity >= 0 ? fx.velocity : MidiOf(studio).channels[channel].defaultVelocity;
  velocity = std::clamp(velocity, 0, 127);
  // Worked: pitch 0, noteOffset 0 (row 12) and baseNote 0 give note 60.
  int note = 60 + r.pitch + noteOffset - song.settings.baseNote;
  const int multiplier = r.multiplier == 0 ? 1 : r.multiplier;

  int64_t time = 0, length = 0;
  if (out.exporting) {
    const int64_t bar = kTicksPerBarExport;
    time = int64_t{fx.fineOffset} * bar / (steps * 128) + int64_t{step} * bar / steps +
           int64_t{relativeBar} * bar + static_cast<int64_t>(fx.swing * 0.046875);
    if (r.noteLength == 1)
      length = multiplier * bar - 1;
    else if (r.noteLength <= 32)
      length = bar / std::max<int>(r.noteLength, 1) - 1;
    else
      length = (r.noteLength - 32) * bar - 1;
  } else {
    const int64_t L = BarLength(out);
    const int64_t barTime = int64_t{BarStart(out, relativeBar)} + r.delay;
    // noteLength 1 lasts multiplier bars, 2..32 last 1/noteLength of a bar, and 33 and up last
    // noteLength-32 bars. Worked: a 2000 ms bar at noteLength 8 gives 250 - 20 = 230 ms.
    if (r.noteLength == 1)
      length = multiplier * L;
    else if (r.noteLength <= 32)
      length = L / std::max<int>(r.noteLength, 1);
    else
      length = (r.noteLength - 32) * L;
    length -= kNoteOffGuard;
    // Worked: a 2000 ms bar, 16 steps and step 4 give 500 ms; fineOffset 16 adds 16*2000/2048 = 15
    // ms, and swing 128 adds 31 ms.
    time = barTime + fx.fineOffset * L / (steps * 128) + step * L / steps + fx.swing * L / 8192;
  }
  // In pattern mode, with noteLength below 33 and flags169 at zero, the length grows by half.
  if (r.patternMode && r.noteLength < 33 && r.flags169 == 0) length = length * 3 / 2;
  // Levels 127 and 255 keep the length; other levels scale it by level/128 but never lengthen it.
  // Worked: 230 at level 64 gives 115.
  if (fx.lengthLevel < 255 && fx.lengthLevel != 127)
    length = std::min(length, length * fx.lengthLevel / 128);

  if (note >= 0 && note <= 127) {
    const uint32_t on = NoteMessage(channel, note, velocity);
    // on - 0x10 turns status 0x9n into the note-off 0x8n with the same note and velocity bytes.
    QueueNote(out, on, on - 0x10, time, length, add);
  }

  // Echoes: each Delay tap repeats the note at its interval, its velocity and pitch
  // compounding from the note's.
  for (int i = 0; i < fx.echoSets; ++i) {
    const DelayTap& tap = fx.taps[i];
    const double frames = static_cast<double>(tap.delayFrames) * fx.delayShift;
    int64_t interval = 0;
    if (out.exporting)
      interval = out.framesPerBar > 0
                     ? static_cast<int64_t>(frames * kTicksPerBarExport / out.framesPerBar)
                     : 0;
    else
      interval = out.sampleRate > 0 ? static_cast<int64_t>(frames * 1000.0 / out.sampleRate) : 0;
    // The interval is at least 1, so an echo never lands at the same time as the note it repeats.
    interval = std::max<int64_t>(interval, 1);
    int64_t echoTime = time;
    int echoVelocity = velocity;
    int echoNote = note;
    for (int k = 0; k < tap.repeats; ++k) {
      echoTime += interval;
      // Worked: velocity 100 with tap level 64 and 3 repeats gives echoes at 50, 25 and 12; a tap
      // pitch of 12 puts each echo an octave above the one before.
      echoVelocity = echoVelocity * tap.level / 128;
      echoNote += tap.pitch;
      // An out-of-range echo is skipped, but later echoes keep compounding and may come back into
      // range.
      if (echoNote < 0 || echoNote > 127) continue;
      const uint32_t on = NoteMessage(channel, echoNote, std::clamp(echoVelocity, 0, 127));
      QueueNote(out, on, on - 0x10, echoTime, length, add);
    }
  }
}

void ScheduleBar(Studio& studio, MidiOutState& out, int relativeBar, int songBar) {
  MidiState& midi = MidiOf(studio);
  const Song& song = studio.song;
  const int last = LastUsedTrack(song);

  // Programs: per channel, the topmost playing track that brings a new program.
  std::array<bool, kMidiChannels> inUse{};
  for (int c = 0; c < kMidiChannels; ++c) {
    MidiChannelSettings& ch = midi.channels[c];
    for (int t = last; t >= 0; --t) {
      // Any playing track on the channel marks it in use. Tracks with no program, the current
      // owner, and tracks with no note bar here are passed over in favour of lower tracks.
      if (!PlaysMidi(song, t) || song.track(t).midiChannel != c) continue;
      inUse[c] = true;
      const uint8_t program = song.track(t).effect;
      if (program == kNoProgram || t == ch.ownerTrack || SignedCell(song, t, songBar) <= 0)
        continue;
      ScheduleProgramChange(studio, out, c, program, relativeBar);
      ch.ownerTrack = static_cast<uint16_t>(t);
      break;
    }
  }

  // Controllers are scheduled only for channels that some playing track uses.
  for (int c = 0; c < kMidiChannels; ++c)
    if (inUse[c]) ScheduleChannelControllers(studio, out, c, songBar, relativeBar);

  for (int t = 0; t <= last; ++t) {
    if (!PlaysMidi(song, t)) continue;
    const int n = SignedCell(song, t, songBar);
    if (n <= 0) continue;
    const TrackRecord& r = song.track(t);
    // Tracks with noteLength 33 and up play one note at step 0, and only when the cell is exactly
    // 1.
    if (r.noteLength >= 33) {
      if (n == 1) ScheduleNote(studio, out, t, relativeBar, 0, 0, true, 1, songBar);
      continue;
    }
    // Cell n selects note bar n-1; values above kNoteBarsPerTrack are ignored.
    if (n > kNoteBarsPerTrack) continue;
    const int steps = StepsPerBar(song, t);
    const NoteBar& bar = PlayedNoteBar(studio, t, n - 1);
    for (int row = 0; row < kPitchRows; ++row) {
      const uint32_t bits = bar.rows[row];
      if (bits == 0) continue;
      // Step s is bit 31-s, so step 0 is the highest bit; row 12 is passed as offset 0.
      for (int s = 0; s < steps; ++s)
        if (bits & (1u << (31 - s)))
          ScheduleNote(studio, out, t, relativeBar, row - 12, s, true, n - 1, songBar);
    }
  }
}

uint32_t MeasureAudioStartTime(Studio& studio) {
  const mm::Clock& clock = DevicesOf(studio).system->clock();
  const MixerState& m = MixerOf(studio);
  const uint32_t t0 = clock.NowMillis();
  float sum = 0;
  // Ten position reads are averaged, and the middle of the clock readings before and after is
  // taken as their moment. 250/rate turns position units into milliseconds at four units per
  // frame. Worked: an average of 441000 at 44100 Hz puts the start 2500 ms before that middle.
  for (int i = 0; i < 10; ++i) sum += static_cast<float>(PlayPosition(studio));
  const uint32_t t1 = clock.NowMillis();
  const double average = sum / 10.0;
  const uint32_t middle = static_cast<uint32_t>((uint64_t{t0} + t1) / 2);
  return middle - static_cast<uint32_t>(average * 250.0 / std::max(m.rate, 1));
}

uint32_t ElapsedAudioBytes(Studio& studio, uint32_t t) {
  const uint32_t now = DevicesOf(studio).system->clock().NowMillis();
  // 0.004 is the inverse of MeasureAudioStartTime's scaling: elapsed ms times rate gives position
  // units at four per frame.
  return static_cast<uint32_t>(MixerOf(studio).rate * static_cast<double>(now - t) * 0.004);
}

void ResyncMidiTime(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  if (!midi.outputOpen || !midi.out) return;
  MidiOutState& out = *midi.out;
  uint32_t start =
      MeasureAudioStartTime(studio) + static_cast<uint32_t>(studio.defaults.midiStartOffset);
  if (start == 0) start = 1;  // 0 means not started
  out.startTime.store(start, std::memory_order_release);
  // Slots are freed only after the new start is stored.
  FreeSentSlots(out);
}

}  // namespace kv
