/*
 * Keeps the chosen MIDI output and input in the configuration's "MIDI" section as an index into
 * the device system's port list, with the port's name beside it, and mirrors both into MidiState.
 * ReadMidiDeviceSettings fills the state once and sets settingsRead. The Resolve functions call it
 * lazily when that flag is clear. They then turn the stored index and name into the index to open
 * against the current list, which may have changed order after a rescan. Menu builds the entries
 * the Midi menu shows, and Select writes a user's choice to the state and the configuration
 * together.
 */
#include "midi/midi_devices.h"

#include "audio/audio_devices.h"
#include "midi/midi_synth.h"
#include "song/config.h"

namespace kv {

namespace {

constexpr const char* kSection = "MIDI";
// Default passed to ConfigReadInt, so reading back exactly this value means the key was never
// written and a default device has to be chosen.
constexpr int kUnset = 1000;
// Upper bound on the stored port name's length when it is read back.
constexpr size_t kMaxNameChars = 127;

// The returned reference points into the device system's own list. It reflects the last scan, so
// indices into it can move after RescanMidiDevices.
const std::vector<mm::DeviceInfo>& List(Studio& studio, bool outputs) {
  mm::DeviceSystem& system = *DevicesOf(studio).system;
  return outputs ? system.MidiOutDevices() : system.MidiInDevices();
}

// Only entries marked hardware count. Returns -1 when the list has none.
int FirstHardware(const std::vector<mm::DeviceInfo>& list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].hardware) return static_cast<int>(i);
  return -1;
}

// Fallback when a stored port cannot be found: the null output for outputs, the feed input for
// inputs.
int BuiltIn(bool outputs) {
  return outputs ? mm::kMidiOutNull : mm::kMidiInFeed;
}

struct Keys {
  const char* index;
  const char* name;
};

Keys KeysOf(bool outputs) {
  return outputs ? Keys{"DeviceOut", "DeviceOutName"} : Keys{"DeviceIn", "DeviceInName"};
}

// Fills one direction's index and name from the configuration. When the index was never stored, a
// default is chosen and written back, so later reads take the normal path. For an unset output,
// first stays -1: the device becomes kMidiOutSynth and the name stays empty. For an unset input,
// the first hardware port and its name are used; when there is none, the feed input is used with
// an empty name.
void Read(Studio& studio, bool outputs, int& device, std::string& name) {
  const Config& config = ConfigOf(studio);
  const Keys keys = KeysOf(outputs);
  const auto& list = List(studio, outputs);
  device = ConfigReadInt(config, kSection, keys.index, kUnset);
  name = ConfigReadString(config, kSection, keys.name, "", kMaxNameChars);
  if (device == kUnset) {
    // Outputs default to the built-in synth, which every machine has.
    const int first = outputs ? -1 : FirstHardware(list);
    device = outputs ? kMidiOutSynth : first >= 0 ? first : BuiltIn(outputs);
    name = first >= 0 ? list[first].name : std::string();
    ConfigWriteInt(config, kSection, keys.index, device);
    ConfigWriteString(config, kSection, keys.name, name);
  }
}

// The name decides when one is stored. Example: stored index 2 with name "X", and after a rescan
// "X" sits at 0. The index check at 2 fails, the loop finds "X" at 0, and 0 is returned. With no
// stored name, -1 means the built-in synth for outputs or the feed input for inputs. Any other
// index is returned as stored.
int Resolve(Studio& studio, bool outputs, int device, const std::string& name) {
  const auto& list = List(studio, outputs);
  const int count = static_cast<int>(list.size());
  if (!name.empty()) {
    if (device >= 0 && device < count && list[device].name == name) return device;
    for (int i = 0; i < count; ++i)
      if (list[i].name == name) return i;
    return BuiltIn(outputs);  // that port has gone: stay silent rather than use another synth
  }
  if (device == -1) return outputs ? kMidiOutSynth : BuiltIn(outputs);
  return device;  // an index outside the list fails to open with the device's message
}

// Outputs list the built-in synth first. The size check counts that entry, so at most 15 hardware
// outputs but 16 hardware inputs are listed. Each entry keeps the port's index in the full list,
// not its position in the menu.
std::vector<MidiMenuEntry> Menu(Studio& studio, bool outputs) {
  std::vector<MidiMenuEntry> entries;
  if (outputs) entries.push_back({kSynthOutputName, kMidiOutSynth});
  const auto& list = List(studio, outputs);
  for (size_t i = 0; i < list.size() && entries.size() < kMaxMidiMenuDevices; ++i)
    if (list[i].hardware) entries.push_back({list[i].name, static_cast<int>(i)});
  return entries;
}

// A name is stored only for an in-range hardware port. Any other index, such as the synth or a
// built-in device, gets an empty name, so Resolve later returns that index as stored.
void Select(Studio& studio, bool outputs, int device) {
  MidiState& midi = MidiOf(studio);
  const auto& list = List(studio, outputs);
  const std::string name =
      device >= 0 && device < static_cast<int>(list.size()) && list[device].hardware
          ? list[device].name
          : std::string();
  (outputs ? midi.deviceOut : midi.deviceIn) = device;
  (outputs ? midi.deviceOutName : midi.deviceInName) = name;
  const Keys keys = KeysOf(outputs);
  ConfigWriteInt(ConfigOf(studio), kSection, keys.index, device);
  ConfigWriteString(ConfigOf(studio), kSection, keys.name, name);
}

}  // namespace

// Reads outputs then inputs. Setting settingsRead stops the Resolve functions from reading again
// and overwriting choices made since.
void ReadMidiDeviceSettings(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  Read(studio, true, midi.deviceOut, midi.deviceOutName);
  Read(studio, false, midi.deviceIn, midi.deviceInName);
  midi.settingsRead = true;
}

int ResolveMidiOutput(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  if (!midi.settingsRead) ReadMidiDeviceSettings(studio);
  // A set override replaces the stored output choice without any name lookup or change to the
  // configuration. Inputs have no such override.
  if (midi.deviceOutOverride != kNoDeviceOverride) return midi.deviceOutOverride;
  return Resolve(studio, true, midi.deviceOut, midi.deviceOutName);
}

int ResolveMidiInput(Studio& studio) {
  MidiState& midi = MidiOf(studio);
  if (!midi.settingsRead) ReadMidiDeviceSettings(studio);
  return Resolve(studio, false, midi.deviceIn, midi.deviceInName);
}

std::vector<MidiMenuEntry> MidiOutputMenu(Studio& studio) {
  return Menu(studio, true);
}

std::vector<MidiMenuEntry> MidiInputMenu(Studio& studio) {
  return Menu(studio, false);
}

// Refreshes the lists that List returns. Stored indices are not touched; Resolve finds moved ports
// by name.
void RescanMidiDevices(Studio& studio) {
  DevicesOf(studio).system->Rescan();
}

void SelectMidiOutput(Studio& studio, int device) {
  Select(studio, true, device);
}

void SelectMidiInput(Studio& studio, int device) {
  Select(studio, false, device);
}

}  // namespace kv
