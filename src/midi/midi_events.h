#pragma once
// The 256 timed slots of short messages: finding a slot for a due time, queueing and removing
// a message, and moving an earlier note's note-off ahead of a new note of the same pitch. Run
// on the user-interface thread (or by the MIDI file export); the timer thread only reads.
#include <array>
#include <cstdint>

#include "midi/midi_state.h"

namespace kv {

// A slot whose stored due time is time + 1 and which has room (the first such), else with
// `create` the first free slot claimed for that time, else -1.
int FindEventSlot(MidiOutState& out, uint32_t time, bool create);
// Appends the message to a slot of its due time; dropped when every slot is taken.
void QueueEvent(MidiOutState& out, uint32_t message, uint32_t time);
// Cancels the first queued entry equal to the message at that time; 1 when one was found.
int UnqueueEvent(MidiOutState& out, uint32_t message, uint32_t time);
// Moves every note-off equal to `noteOff` due strictly between start and end to start - 20.
void RetimeNoteOffs(MidiOutState& out, uint32_t noteOff, uint32_t start, uint32_t end);

// Frees the slots already sent (the timer, or a consumer ahead of it, is done with them).
void FreeSentSlots(MidiOutState& out);

// The pending slots (queued, not sent, holding messages) in due-time order, slot order within
// one time, for a consumer that takes them ahead of the timer (the built-in synth); how many.
int PendingSlotsInOrder(const MidiOutState& out, std::array<uint8_t, kEventSlots>& order);

}  // namespace kv
