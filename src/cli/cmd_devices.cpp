// devices: lists the audio outputs, audio inputs, MIDI outputs and MIDI inputs by the numbers
// the configuration stores, with their readable names.
#include <cstdio>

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

int RunDevices(const Args& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: korvella-cli devices\n");
    return 2;
  }
  mm::DeviceSystem devices;
  PrintList("Audio outputs", devices.WaveOutDevices());
  PrintList("Audio inputs", devices.WaveInDevices());
  PrintList("MIDI outputs", devices.MidiOutDevices());
  PrintList("MIDI inputs", devices.MidiInDevices());
  return 0;
}

}  // namespace

extern const Command kCommand_devices;
const Command kCommand_devices = {"devices", "", RunDevices};

}  // namespace kv::cli
