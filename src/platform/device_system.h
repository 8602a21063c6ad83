#pragma once
// The sound and MIDI devices of the machine, in one object the caller owns (the studio holds
// one; tests make their own with a ManualClock). It lists the devices once (again on Rescan),
// opens them by index, and owns what the devices without hardware need: the clock they are
// paced by, the capture file path, the input file, the MIDI log and the MIDI input feed.
//
// Device numbering. Every list starts with the devices that always exist, so their indices
// never move; the machine's hardware follows in the order ALSA reports it:
//   wave outputs: 0 null output, 1 capture to WAV file, 2.. simulated sound cards (tests),
//                 then ALSA playback PCMs
//   wave inputs:  0 null input (silence), 1 WAV file input, 2.. ALSA capture PCMs
//   MIDI outputs: 0 null MIDI output, 1 recording MIDI output, 2.. sequencer ports
//   MIDI inputs:  0 test-fed MIDI input, 1.. sequencer ports
// A machine without a sound card or sequencer simply has no hardware entries.
//
// Every device opened must be destroyed before the DeviceSystem.
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/midi_device.h"
#include "platform/mm_clock.h"
#include "platform/wave_device.h"

namespace kv::mm {

class SeqClient;

constexpr int kWaveOutNull = 0;
constexpr int kWaveOutCapture = 1;
constexpr int kWaveInNull = 0;
constexpr int kWaveInFile = 1;
constexpr int kMidiOutNull = 0;
constexpr int kMidiOutRecording = 1;
constexpr int kMidiInFeed = 0;

struct DeviceInfo {
  std::string name;       // readable, for menus and listings
  std::string address;    // ALSA PCM name or "client:port"; empty for the built-in devices
  bool hardware = false;  // false for the built-in devices
};

struct DeviceSystemOptions {
  // The clock the built-in devices are paced by and MIDI times are taken from; null = a steady
  // clock owned by the system. Must outlive the system.
  Clock* clock = nullptr;
  // False: list no ALSA devices at all (tests that must see only the built-in ones).
  bool hardware = true;
  std::string capturePath = "korvella-capture.wav";
  std::string inputFilePath;
  // Output devices listed as sound cards that play like the null output: a machine with
  // several cards, for tests.
  std::vector<std::string> simulatedSoundCards;
  // Nonzero: the simulated sound cards fail ("Input/output error") once this many bytes have
  // played, as an unplugged card does, for tests of the fault paths.
  uint64_t simulatedFaultAfterBytes = 0;
};

class DeviceSystem {
 public:
  explicit DeviceSystem(DeviceSystemOptions options = {});
  ~DeviceSystem();
  DeviceSystem(const DeviceSystem&) = delete;
  DeviceSystem& operator=(const DeviceSystem&) = delete;

  Clock& clock() { return *clock_; }
  // Lists the hardware again (indices of hardware devices may change; built-in ones do not).
  void Rescan();

  const std::vector<DeviceInfo>& WaveOutDevices() const { return waveOuts_; }
  const std::vector<DeviceInfo>& WaveInDevices() const { return waveIns_; }
  const std::vector<DeviceInfo>& MidiOutDevices() const { return midiOuts_; }
  const std::vector<DeviceInfo>& MidiInDevices() const { return midiIns_; }

  // Opening returns Ok and fills `device`, or an error and leaves it empty: BadDeviceId for an
  // index outside the list (or hardware that has gone), Allocated when busy (the capture output
  // takes one user at a time), BadFormat for a format the device cannot take, NoMem.
  // Outputs open paused.
  MmResult OpenWaveOut(int index, const WaveFormat& format, std::unique_ptr<WaveOut>& device);
  MmResult OpenWaveIn(int index, const WaveFormat& format, std::unique_ptr<WaveIn>& device);
  MmResult OpenMidiOut(int index, std::unique_ptr<MidiOut>& device);
  MmResult OpenMidiIn(int index, MidiInCallback callback, std::unique_ptr<MidiIn>& device);

  // Restarts paused outputs so that they start in step (one clock instant for all).
  // An input given too is started at the same instant, so that it records in step with them.
  MmResult RestartTogether(std::span<WaveOut* const> outputs, WaveIn* input = nullptr);

  // Where the capture output writes (taken at open).
  void SetCapturePath(std::string path) { options_.capturePath = std::move(path); }
  const std::string& capturePath() const { return options_.capturePath; }
  // The PCM WAV file the file input plays (taken at open).
  void SetInputFile(std::string path) { options_.inputFilePath = std::move(path); }

  // Everything the recording MIDI outputs sent.
  MidiLog& midiLog() { return midiLog_; }
  // Messages sent here reach the started test-fed MIDI inputs.
  MidiInFeed& midiInFeed() { return midiInFeed_; }

 private:
  DeviceSystemOptions options_;
  std::unique_ptr<Clock> ownClock_;
  Clock* clock_;
  std::vector<DeviceInfo> waveOuts_, waveIns_, midiOuts_, midiIns_;
  std::shared_ptr<std::atomic<bool>> captureBusy_;
  MidiLog midiLog_;
  MidiInFeed midiInFeed_;
  // Korvella's own sequencer client (none without a sequencer or hardware).
  std::shared_ptr<SeqClient> seqClient_;
};

}  // namespace kv::mm
