#pragma once
// The MIDI playback scheduler: turns one song bar of the MIDI tracks (program changes, the
// channels' controllers and pitch bends, notes with their note effects and echoes) into short
// messages queued in the slots with due times: milliseconds after `startTime` while playing,
// ticks at 384 per bar when `out.exporting` (the MIDI file export). Runs on the user-interface
// thread, half a bar ahead of the audio.
#include <cstdint>

#include "midi/midi_state.h"

namespace kv {

constexpr int kTicksPerBarExport = 384;
constexpr uint32_t kLateLimitMs = 100;

// A controller change, or for controller 127 a pitch bend with data 1 = 127.
uint32_t ControllerMessage(int channel, int controller, int value);
// The highest track in use, -1 when none.
int LastUsedTrack(const Song& song);

// Due time of the start of relative bar r (ms, or ticks when exporting).
uint32_t BarStart(const MidiOutState& out, int relativeBar);
// Integer length of one bar (ms, or ticks when exporting).
uint32_t BarLength(const MidiOutState& out);

// Queues all MIDI of `songBar` at relative bar `relativeBar` (bars since this playback began).
void ScheduleBar(Studio& studio, MidiOutState& out, int relativeBar, int songBar);
// Queues (add) or removes one note: noteOffset = pitch row - 12, noteBar 0-based.
void ScheduleNote(Studio& studio, MidiOutState& out, int track, int relativeBar, int noteOffset,
                  int step, bool add, int noteBar, int songBar);
// Queues (add, when the value changed) or removes a controller (127: pitch bend) at a position
// in 96ths of the bar.
void ScheduleController(Studio& studio, MidiOutState& out, int channel, int controller,
                        int relativeBar, int position, bool add, int value);
// Queues a program change at the bar's start when it differs from the channel's program.
void ScheduleProgramChange(Studio& studio, MidiOutState& out, int channel, int program,
                           int relativeBar);
// The channel's controllers of one bar from its effects tracks (defaults at position 0).
void ScheduleChannelControllers(Studio& studio, MidiOutState& out, int channel, int songBar,
                                int relativeBar);

// The playback's MIDI start time measured from the audio play position, plus
// "MidiStartOffset"; sent slots become free again.
void ResyncMidiTime(Studio& studio);
// System time (ms) at which audio position 0 played.
uint32_t MeasureAudioStartTime(Studio& studio);
// Bytes of 16-bit stereo audio that play in the time since system time t.
uint32_t ElapsedAudioBytes(Studio& studio, uint32_t t);

}  // namespace kv
