#pragma once
// The sound devices the engine plays through: which outputs (one to four) and which input the
// user chose, stored in the configuration ("Audio": "DeviceOut", "DeviceOut2".."DeviceOut4",
// "DeviceIn"), opening them paused with the stream format, starting them together, pausing and
// closing them. The device system (and the clock its devices without hardware are paced by)
// is owned here, so tests can put in one driven by a manual clock.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/live_stream.h"
#include "platform/device_system.h"
#include "song/studio.h"

namespace kv {

constexpr int kUnassignedOutput = 999;
constexpr int kMaxOutputDevices = 4;

inline constexpr const char* kSoundCardErrorTitle = "Error initialising sound card";

struct AudioDevices {
  ~AudioDevices();

  std::unique_ptr<mm::DeviceSystem> system;
  // Device identifiers of outputs 1..4 (kUnassignedOutput: none) and of the input.
  std::array<int, kMaxOutputDevices> outputIds{0, kUnassignedOutput, kUnassignedOutput,
                                               kUnassignedOutput};
  int inputId = 0;
  bool settingsRead = false;

  // Open devices (while playing, recording or previewing).
  std::vector<std::unique_ptr<mm::WaveOut>> outputs;
  std::unique_ptr<mm::WaveIn> input;
  mm::WaveFormat format;
  bool recordingOpen = false;

  // Opened after an output was chosen while several are installed, so the user can assign the
  // further outputs ("Audio Output Devices").
  std::function<void()> assignFurtherOutputs;
  // Total physical memory in kilobytes; 0 = ask the system (tests set it).
  uint64_t physicalMemoryKb = 0;

  // The stream of the notes played while nothing plays (live_stream.h); last, so that it stops
  // before the devices and the system go.
  std::unique_ptr<LiveStream> liveStream;
};

// The studio's devices; on first use a device system over the machine's hardware with a steady
// clock. The configured choices are read on first use too.
AudioDevices& DevicesOf(Studio& studio);
// Replaces the device system (tests: a manual clock and no hardware). Closes open devices.
void InstallDeviceSystem(Studio& studio, mm::DeviceSystemOptions options);

// Reads "DeviceOut", "DeviceIn" and "DeviceOut2".. from the configuration. An unset choice
// (1000) becomes the first sound card when there is one, else the null output, and is written
// back.
void ReadDeviceSettings(Studio& studio);
// The user chose output device `id` as output 1 / input device `id`; stored at once.
void ChooseOutputDevice(Studio& studio, int id);
void ChooseInputDevice(Studio& studio, int id);
// Sets output 2..4 (n = 2..4) to `id` (kUnassignedOutput: none) and stores it.
void AssignOutputDevice(Studio& studio, int n, int id);

// Installed output devices, counting at most four.
int InstalledOutputCount(Studio& studio);
// Installed sound cards (outputs other than the null and capture ones), at most four: outputs
// 2..4 are read from the configuration, and offered after a choice, only with more than one.
int InstalledSoundCardCount(Studio& studio);
// Position of the last assigned output + 1, looking at the installed outputs only.
int OutputCount(Studio& studio);
// Playback slots to cache rendered bars in: 6 when physical memory (KB) / outputs < 16001,
// else 10.
int PlaybackSlotCount(uint64_t physicalMemoryKb, int outputs);
int PlaybackSlotCount(Studio& studio);
uint64_t PhysicalMemoryKb(Studio& studio);

// The reason text of a waveform open error, and the whole message shown for it.
std::string SoundCardErrorText(int code);

// Opens the stream format: `recording` opens the input device, otherwise every chosen output
// (`outputs` of them, 0 = OutputCount), paused. On failure the outputs already open are
// closed again and the error is shown; returns 1 on success, 0 after showing an error.
int OpenAudio(Studio& studio, int channels, int bytesPerSample, int rate, bool recording,
              int ringBars, int outputs = 0);
// Opens output device `id` (kUnassignedOutput: none) paused with `format`; on failure shows
// the sound card error and returns 0.
int OpenOutputDevice(Studio& studio, int id, const mm::WaveFormat& format,
                     std::unique_ptr<mm::WaveOut>& out);
// Restarts every output together, and the recording input (when open) at the same instant.
void StartAudio(Studio& studio);
// Pauses every output.
void PauseAudio(Studio& studio);
// Resets and closes every output (and the input when open).
void CloseAudio(Studio& studio);

}  // namespace kv
