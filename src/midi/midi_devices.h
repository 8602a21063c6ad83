#pragma once
// Which MIDI output and input the user chose, kept in the configuration ("MIDI": "DeviceOut" /
// "DeviceIn" as the device list's index, with "DeviceOutName" / "DeviceInName" beside them so
// that a port list that changed order does not silently pick another synth), and the lists the
// Midi menu shows: the sequencer ports of other programs, at most 16 of each.
#include <string>
#include <vector>

#include "midi/midi_state.h"

namespace kv {

constexpr int kMaxMidiMenuDevices = 16;

struct MidiMenuEntry {
  std::string name;
  int device = 0;  // index in the device system's list
};

// Reads the choices; an unset output (1000) becomes the built-in synth (-1), an unset input
// the first sequencer port when there is one, else the test-fed input; written back.
void ReadMidiDeviceSettings(Studio& studio);
// The device index to open now: the port of the stored name wherever it moved to; the null
// output (first input) when that port has gone.
int ResolveMidiOutput(Studio& studio);
int ResolveMidiInput(Studio& studio);
// Menu entries: the outputs start with the built-in synth; no inputs: "None Available".
std::vector<MidiMenuEntry> MidiOutputMenu(Studio& studio);
std::vector<MidiMenuEntry> MidiInputMenu(Studio& studio);
// Lists the ports again (when the menu opens).
void RescanMidiDevices(Studio& studio);
// Stores a choice at once; it takes effect at the next playback.
void SelectMidiOutput(Studio& studio, int device);
void SelectMidiInput(Studio& studio, int device);

}  // namespace kv
