// devices: lists the audio outputs, audio inputs, MIDI outputs and MIDI inputs by the numbers
// the configuration stores, with their readable names. The built-in synth is MIDI output -1.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "midi/midi_synth.h"
#include "platform/device_system.h"

namespace kv::cli {

namespace {

// A family's devices with the numbers the configuration stores: -1 for the built-in entry
// (given for MIDI outputs only), then 0, 1, ... for the system's devices.
struct Numbered {
  int number;
  mm::DeviceInfo info;
};

std::vector<Numbered> NumberDevices(const std::vector<mm::DeviceInfo>& devices,
                                    const char* builtIn = nullptr) {
  std::vector<Numbered> list;
  if (builtIn != nullptr) list.push_back({-1, {builtIn, ""}});
  for (size_t i = 0; i < devices.size(); ++i) list.push_back({static_cast<int>(i), devices[i]});
  return list;
}

void PrintList(const char* title, const std::vector<Numbered>& devices) {
  std::printf("%s:\n", title);
  for (const Numbered& d : devices) {
    if (d.info.address.empty())
      std::printf("  %d: %s\n", d.number, d.info.name.c_str());
    else
      std::printf("  %d: %s [%s]\n", d.number, d.info.name.c_str(), d.info.address.c_str());
  }
}

// {"number": N, "name": "...", "address": "..."} for each device, as a JSON array.
std::string JsonList(const std::vector<Numbered>& devices) {
  std::string out = "[";
  for (size_t i = 0; i < devices.size(); ++i) {
    const Numbered& d = devices[i];
    out += (i ? ",\n    " : "\n    ");
    out += "{\"number\": " + std::to_string(d.number) + ", \"name\": \"" + JsonEscape(d.info.name) +
           "\", \"address\": \"" + JsonEscape(d.info.address) + "\"}";
  }
  return out + (devices.empty() ? "]" : "\n  ]");
}

int RunDevices(const Args& options) {
  Args args = options;
  const bool json = TakeFlag(args, "--json");
  if (!args.empty()) {
    std::fprintf(stderr, "usage: korvella-cli devices [--json]\n");
    return 2;
  }
  mm::DeviceSystem system;
  const std::vector<Numbered> waveOuts = NumberDevices(system.WaveOutDevices());
  const std::vector<Numbered> waveIns = NumberDevices(system.WaveInDevices());
  const std::vector<Numbered> midiOuts = NumberDevices(system.MidiOutDevices(), kSynthOutputName);
  const std::vector<Numbered> midiIns = NumberDevices(system.MidiInDevices());
  if (json) {
    std::printf(
        "{\n  \"audioOutputs\": %s,\n  \"audioInputs\": %s,\n  \"midiOutputs\": %s,\n"
        "  \"midiInputs\": %s\n}\n",
        JsonList(waveOuts).c_str(), JsonList(waveIns).c_str(), JsonList(midiOuts).c_str(),
        JsonList(midiIns).c_str());
    return 0;
  }
  PrintList("Audio outputs", waveOuts);
  PrintList("Audio inputs", waveIns);
  PrintList("MIDI outputs", midiOuts);
  PrintList("MIDI inputs", midiIns);
  return 0;
}

}  // namespace

constexpr const char* kHelp =
    "Lists the audio outputs and inputs and the MIDI outputs and inputs; MIDI output -1 is the\n"
    "built-in General MIDI synth.\n"
    "  --json  print the lists as JSON";

extern const Command kCommand_devices;
const Command kCommand_devices = {"devices", "[--json]", RunDevices, kHelp};

}  // namespace kv::cli
