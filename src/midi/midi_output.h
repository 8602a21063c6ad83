#pragma once
// The MIDI devices for the time of one playback: opening the output with its slots and
// real-time state, starting the timer, the immediate sends (programs, controllers), stopping
// (with a reset only when events were pending) and closing; MIDI input for controller
// recording; and the hooks that tie all of it to the audio playback's start, bars and stop.
#include <cstdint>

#include "midi/midi_state.h"

namespace kv {

inline constexpr const char* kInitMidiOutput = "init midi output";
inline constexpr const char* kInitMidiInput = "init midi input";
inline constexpr const char* kStartMidiOutput = "start midi output";

// Sets the studio up for MIDI: the song hooks the MIDI lists answer, the playback hooks, the
// device choices and the channel settings (with their list files).
void InstallMidi(Studio& studio);

void OpenMidiOutput(Studio& studio);
void StartMidiOutput(Studio& studio);
void StopMidiOutput(Studio& studio);
void CloseMidiOutput(Studio& studio);
bool IsMidiOutputOpen(Studio& studio);

void SendProgramChange(Studio& studio, int track, int program);
void SendTrackController(Studio& studio, int track, int controller, int value);
void SendInitialControllers(Studio& studio, int channel);
// What opening does on an open output: no program, controller or owner known on any channel,
// then each channel's first MIDI track sends its program and the initial controllers.
void SendOpeningPrograms(Studio& studio);
// After a resync, queues the MIDI of relative bar `relativeBar` unless it is queued already.
void ScheduleBarOnce(Studio& studio, int relativeBar, int songBar);

// A note of a MIDI track heard at once (note recording, a note switched on in the note
// window): velocity 1..127 starts it, 0 ends it. Without playback the output is opened for it
// (the built-in synth plays through the live stream) and stays open until ReleaseNoteOutput.
void SendNoteNow(Studio& studio, int track, int row, int velocity);
// Opens the output SendNoteNow plays through ahead of the first note; false when it cannot.
bool OpenNoteOutput(Studio& studio);
void ReleaseNoteOutput(Studio& studio);
// Note recording's MIDI keyboard: the input opened and started, and closed again.
void OpenNoteInput(Studio& studio);
void CloseNoteInput(Studio& studio);

// A short message from the MIDI input, on the user-interface thread.
void HandleMidiInput(Studio& studio, uint32_t message);

}  // namespace kv
