/*
 * Keeps the studio's sound device choices and its open devices in one lazily created AudioDevices,
 * which owns the device system, the chosen output and input identifiers and the open streams.
 * DevicesOf creates it and reads the configured choices once. The Choose and Assign functions
 * change a choice and write it to the "Audio" section at once. OpenAudio opens either the input
 * for recording or each chosen output paused; StartAudio then restarts them together, while
 * PauseAudio and CloseAudio stop them. Counts of installed outputs and sound cards are capped at
 * four.
 */
#include "audio/audio_devices.h"

#include <unistd.h>

#include <algorithm>

#include "platform/mm_result.h"
#include "song/config.h"

namespace kv {

namespace {

constexpr const char* kAudioSection = "Audio";
// Sentinel default for config reads: a stored 1000 means no choice was ever made, so a default
// device is picked and written back.
constexpr int kUnsetDevice = 1000;

// Output 1 uses the bare key; for example n = 3 gives "DeviceOut3".
std::string OutputKey(int n) {
  return n == 1 ? "DeviceOut" : "DeviceOut" + std::to_string(n);
}

// The first sound card when there is one, else the null output.
int DefaultOutputDevice(const mm::DeviceSystem& system) {
  // The device index is the position in the list, so the first entry marked hardware wins.
  const auto& list = system.WaveOutDevices();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].hardware) return static_cast<int>(i);
  return mm::kWaveOutNull;
}

int DefaultInputDevice(const mm::DeviceSystem& system) {
  const auto& list = system.WaveInDevices();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].hardware) return static_cast<int>(i);
  return mm::kWaveInNull;
}

// Opens one output device paused; on failure runs `beforeReport`, then shows the sound card
// error.
template <class BeforeReport>
int OpenOutputDevice(Studio& studio, int id, const mm::WaveFormat& format,
                     std::unique_ptr<mm::WaveOut>& out, BeforeReport beforeReport) {
  AudioDevices& d = *studio.devices;
  // An unassigned slot is treated as a bad device id, so it fails and reports like any other open
  // failure.
  const mm::MmResult r =
      id == kUnassignedOutput ? mm::MmResult::BadDeviceId : d.system->OpenWaveOut(id, format, out);
  if (r == mm::MmResult::Ok) return 1;
  // The handle is cleared before reporting so the caller never keeps a half-opened device.
  out.reset();
  beforeReport();
  studio.user.ShowMessage(SoundCardErrorText(mm::ToInt(r)), kSoundCardErrorTitle, Icon::Stop);
  return 0;
}

// Creates the devices and the device system if needed but does not read the settings. The count
// functions use this, since ReadDeviceSettings calls them itself.
AudioDevices& Raw(Studio& studio) {
  if (!studio.devices) studio.devices = MakeOwned<AudioDevices>();
  AudioDevices& d = *studio.devices;
  if (!d.system) d.system = std::make_unique<mm::DeviceSystem>();
  return d;
}

}  // namespace

AudioDevices::~AudioDevices() = default;

AudioDevices& DevicesOf(Studio& studio) {
  AudioDevices& d = Raw(studio);
  // ReadDeviceSettings sets the flag first, so this happens once until InstallDeviceSystem clears
  // it.
  if (!d.settingsRead) ReadDeviceSettings(studio);
  return d;
}

void InstallDeviceSystem(Studio& studio, mm::DeviceSystemOptions options) {
  if (!studio.devices) studio.devices = MakeOwned<AudioDevices>();
  AudioDevices& d = *studio.devices;
  // The live stream goes before the outputs, input and system it plays through.
  d.liveStream.reset();
  d.outputs.clear();
  d.input.reset();
  d.system = std::make_unique<mm::DeviceSystem>(std::move(options));
  // The next DevicesOf re-reads the choices against the new system's device list.
  d.settingsRead = false;
}

void ReadDeviceSettings(Studio& studio) {
  AudioDevices& d = Raw(studio);
  const Config& config = ConfigOf(studio);
  d.settingsRead = true;
  int out = ConfigReadInt(config, kAudioSection, "DeviceOut", kUnsetDevice);
  if (out == kUnsetDevice) {
    out = DefaultOutputDevice(*d.system);
    ConfigWriteInt(config, kAudioSection, "DeviceOut", out);
  }
  int in = ConfigReadInt(config, kAudioSection, "DeviceIn", kUnsetDevice);
  if (in == kUnsetDevice) {
    in = DefaultInputDevice(*d.system);
    ConfigWriteInt(config, kAudioSection, "DeviceIn", in);
  }
  // Outputs 2..4 start unassigned and are filled from the configuration only when more than one
  // sound card is installed.
  d.outputIds = {out, kUnassignedOutput, kUnassignedOutput, kUnassignedOutput};
  d.inputId = in;
  const int cards = InstalledSoundCardCount(studio);
  for (int n = 2; n <= cards; ++n)
    d.outputIds[n - 1] =
        ConfigReadInt(config, kAudioSection, OutputKey(n).c_str(), kUnassignedOutput);
}

void ChooseOutputDevice(Studio& studio, int id) {
  AudioDevices& d = DevicesOf(studio);
  const Config& config = ConfigOf(studio);
  d.outputIds[0] = id;
  ConfigWriteInt(config, kAudioSection, "DeviceOut", id);
  const int installed = InstalledOutputCount(studio);
  // With one output installed there is nothing for outputs 2..4 to hold, so they are not touched.
  if (installed <= 1) return;
  // The chosen device leaves outputs 2..4; the later ones move up.
  auto begin = d.outputIds.begin() + 1;
  // Example: ids {3, 1, 3, 2} choosing 3 become {3, 1, 2, 999}. The duplicate is removed, the
  // later ones shift up and the freed tail is unassigned.
  auto end = std::remove(begin, d.outputIds.end(), id);
  std::fill(end, d.outputIds.end(), kUnassignedOutput);
  for (int n = 2; n <= installed; ++n)
    ConfigWriteInt(config, kAudioSection, OutputKey(n).c_str(), d.outputIds[n - 1]);
  // The follow-up dialog is offered only when several sound cards exist and a handler was
  // installed.
  if (InstalledSoundCardCount(studio) > 1 && d.assignFurtherOutputs) d.assignFurtherOutputs();
}

void ChooseInputDevice(Studio& studio, int id) {
  AudioDevices& d = DevicesOf(studio);
  d.inputId = id;
  ConfigWriteInt(ConfigOf(studio), kAudioSection, "DeviceIn", id);
}

void AssignOutputDevice(Studio& studio, int n, int id) {
  // Output 1 is changed only through ChooseOutputDevice; any other n is ignored.
  if (n < 2 || n > kMaxOutputDevices) return;
  AudioDevices& d = DevicesOf(studio);
  d.outputIds[n - 1] = id;
  ConfigWriteInt(ConfigOf(studio), kAudioSection, OutputKey(n).c_str(), id);
}

int InstalledOutputCount(Studio& studio) {
  const int n = static_cast<int>(Raw(studio).system->WaveOutDevices().size());
  return std::min(n, kMaxOutputDevices);
}

int InstalledSoundCardCount(Studio& studio) {
  const auto& list = Raw(studio).system->WaveOutDevices();
  const int cards = static_cast<int>(
      std::count_if(list.begin(), list.end(), [](const mm::DeviceInfo& d) { return d.hardware; }));
  return std::min(cards, kMaxOutputDevices);
}

int OutputCount(Studio& studio) {
  AudioDevices& d = DevicesOf(studio);
  const int installed = InstalledOutputCount(studio);
  int count = 1;
  for (int i = 0; i < installed; ++i)
    if (d.outputIds[i] != kUnassignedOutput) count = i + 1;
  return count;
}

int PlaybackSlotCount(uint64_t physicalMemoryKb, int outputs) {
  // Example: 32000000 KB over 2 outputs is 16000000, not below 16001, so 10 slots; 24000 KB over 2
  // is 12000, so 6. Zero outputs are counted as one.
  return physicalMemoryKb / static_cast<uint64_t>(std::max(outputs, 1)) < 16001 ? 6 : 10;
}

uint64_t PhysicalMemoryKb(Studio& studio) {
  AudioDevices& d = Raw(studio);
  // A nonzero field is returned as is; otherwise the system is asked on every call and the result
  // is not stored.
  if (d.physicalMemoryKb != 0) return d.physicalMemoryKb;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  // 0 when the system cannot report its memory, which PlaybackSlotCount turns into 6 slots.
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 1024;
}

int PlaybackSlotCount(Studio& studio) {
  return PlaybackSlotCount(PhysicalMemoryKb(studio), OutputCount(studio));
}

std::string SoundCardErrorText(int code) {
  return "Please check that the Sound Card is correctly installed and configured on this "
         "system, and that it is a compatible 16 bit stereo device.\n\n" +
         mm::WaveOpenErrorReason(code);
}

int OpenAudio(Studio& studio, int channels, int bytesPerSample, int rate, bool recording,
              int ringBars, int outputs) {
  (void)ringBars;  // the ring's bars are queued one header each; no device buffer is sized
  AudioDevices& d = DevicesOf(studio);
  d.format.channels = static_cast<uint16_t>(channels);
  d.format.bitsPerSample = static_cast<uint16_t>(bytesPerSample * 8);
  d.format.samplesPerSec = static_cast<uint32_t>(rate);
  // Recording opens only the input with the same format and leaves any open outputs as they are.
  if (recording) {
    std::unique_ptr<mm::WaveIn> in;
    mm::MmResult r = d.system->OpenWaveIn(d.inputId, d.format, in);
    if (r != mm::MmResult::Ok) {
      studio.user.ShowMessage(SoundCardErrorText(mm::ToInt(r)), kSoundCardErrorTitle, Icon::Stop);
      return 0;
    }
    d.input = std::move(in);
    d.recordingOpen = true;
    return 1;
  }
  // Any outputs from an earlier run are reset and dropped first, so the list holds exactly the
  // outputs opened now.
  CloseAudio(studio);
  // Slot i of outputIds feeds output stream i, so an unassigned slot below the count makes the
  // whole open fail.
  const int count = outputs > 0 ? outputs : OutputCount(studio);
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<mm::WaveOut> out;
    const int id = d.outputIds[i];
    // The outputs already opened are closed before the failure is reported.
    if (!OpenOutputDevice(studio, id, d.format, out, [&d] { d.outputs.clear(); })) return 0;
    d.outputs.push_back(std::move(out));
  }
  return 1;
}

int OpenOutputDevice(Studio& studio, int id, const mm::WaveFormat& format,
                     std::unique_ptr<mm::WaveOut>& out) {
  // A single open has nothing to undo before the error is shown.
  return OpenOutputDevice(studio, id, format, out, [] {});
}

void StartAudio(Studio& studio) {
  AudioDevices& d = DevicesOf(studio);
  std::vector<mm::WaveOut*> outs;
  for (auto& o : d.outputs) outs.push_back(o.get());
  // The input joins the same restart only while a recording is open, so it starts at the same
  // instant as the outputs.
  d.system->RestartTogether(outs, d.recordingOpen ? d.input.get() : nullptr);
}

void PauseAudio(Studio& studio) {
  for (auto& o : DevicesOf(studio).outputs) o->Pause();
}

void CloseAudio(Studio& studio) {
  // Does nothing before any device was ever used, and never creates the devices.
  if (!studio.devices) return;
  AudioDevices& d = *studio.devices;
  for (auto& o : d.outputs) o->Reset();
  d.outputs.clear();
  if (d.input) {
    d.input->Reset();
    d.input.reset();
  }
  d.recordingOpen = false;
}

}  // namespace kv
