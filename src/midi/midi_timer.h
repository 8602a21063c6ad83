#pragma once
// The MIDI timer's work: every period it sends MIDI clock, one time-code quarter frame and the
// earliest due slot. Runs on the timer thread with the `MidiOutState` block as its user word;
// it allocates nothing and takes no lock.
#include <cstdint>

#include "midi/midi_state.h"

namespace kv {

// The periodic callback (user = the MidiOutState block).
void MidiTimerTick(uintptr_t user);

// Sets the time code's start from the play range: the first quarter frame waits for the next
// whole second of song time.
void StartTimeCode(MidiOutState& out);
// The quarter-frame message (0xF1 and its data byte) for the current counter; advances the
// counter and the next due time, restarting at the play range's start after each pass.
uint32_t NextQuarterFrame(MidiOutState& out);

// Frames per second of a time-code type (1 = 24, 2 = 25, 3 = 30 non-drop).
int TimeCodeFps(int mtcType);

}  // namespace kv
