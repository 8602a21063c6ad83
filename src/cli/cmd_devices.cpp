// devices: lists the audio outputs, audio inputs, MIDI outputs and MIDI inputs by the numbers
// the configuration stores, with their readable names.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "platform/device_system.h"

namespace kv::cli {

namespace {

void PrintList(const char* title, const std::vector<mm::DeviceInfo>& devices) {
  std::printf("%s:\n", title);
  for (size_t i = 0; i < devices.size(); ++i) {
    const mm::DeviceInfo& d = devices[i];
    if (d.address.empty())
      std::printf("  %zu: %s\n", i, d.name.c_str());
    else
      std::printf("  %zu: %s [%s]\n", i, d.name.c_str(), d.address.c_str());
  }
}

// {"number": N, "name": "...", "address": "..."} for each device, as a JSON array.
std::string JsonList(const std::vector<mm::DeviceInfo>& devices) {
  std::string out = "[";
  for (size_t i = 0; i < devices.size(); ++i) {
    out += (i ? ",\n    " : "\n    ");
    out += "{\"number\": " + std::to_string(i) + ", \"name\": \"" + JsonEscape(devices[i].name) +
           "\", \"address\": \"" + JsonEscape(devices[i].address) + "\"}";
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
  mm::DeviceSystem devices;
  if (json) {
    std::printf(
        "{\n  \"audioOutputs\": %s,\n  \"audioInputs\": %s,\n  \"midiOutputs\": %s,\n"
        "  \"midiInputs\": %s\n}\n",
        JsonList(devices.WaveOutDevices()).c_str(), JsonList(devices.WaveInDevices()).c_str(),
        JsonList(devices.MidiOutDevices()).c_str(), JsonList(devices.MidiInDevices()).c_str());
    return 0;
  }
  PrintList("Audio outputs", devices.WaveOutDevices());
  PrintList("Audio inputs", devices.WaveInDevices());
  PrintList("MIDI outputs", devices.MidiOutDevices());
  PrintList("MIDI inputs", devices.MidiInDevices());
  return 0;
}

}  // namespace

constexpr const char* kHelp =
    "Lists the audio outputs and inputs and the MIDI outputs and inputs.\n"
    "  --json  print the lists as JSON";

extern const Command kCommand_devices;
const Command kCommand_devices = {"devices", "[--json]", RunDevices, kHelp};

}  // namespace kv::cli
