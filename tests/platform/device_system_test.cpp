// Listing and opening by index: built-in devices at fixed indices, errors for indices and formats
// that cannot be opened, and the reason texts the open-failure message shows.
#include "platform/device_system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/alsa_pcm.h"
#include "platform/offline_devices.h"

namespace kv::mm {
namespace {

const WaveFormat kCd{2, 16, 44100};

TEST(DeviceSystem, ListsBuiltInDevicesFirstAndSurvivesMissingHardware) {
  // Built without options, the system probes the real hardware, so the list sizes below depend on
  // the machine and only the built-in entries at their fixed indices are checked.
  DeviceSystem devices;  // probes ALSA: no card and no sequencer here must not be an error
  // At least two entries must exist before the fixed-index lookups, since the built-in devices are
  // present even when the probe finds no card.
  ASSERT_GE(devices.WaveOutDevices().size(), 2u);
  EXPECT_EQ(devices.WaveOutDevices()[kWaveOutNull].name, "Null output");
  EXPECT_EQ(devices.WaveOutDevices()[kWaveOutCapture].name, "Capture to WAV file");
  ASSERT_GE(devices.WaveInDevices().size(), 2u);
  EXPECT_FALSE(devices.WaveInDevices()[kWaveInFile].hardware);
  ASSERT_GE(devices.MidiOutDevices().size(), 2u);
  EXPECT_EQ(devices.MidiOutDevices()[kMidiOutRecording].name, "Recording MIDI output");
  ASSERT_GE(devices.MidiInDevices().size(), 1u);
  // Every entry of all four families, hardware ones included, must carry a non-empty name.
  for (const auto* list : {&devices.WaveOutDevices(), &devices.WaveInDevices(),
                           &devices.MidiOutDevices(), &devices.MidiInDevices()})
    for (const DeviceInfo& d : *list) EXPECT_FALSE(d.name.empty());
  // A rescan must list the built-in devices again at their fixed indices.
  devices.Rescan();
  EXPECT_EQ(devices.MidiInDevices()[kMidiInFeed].name, "Test MIDI input");
}

// Both a negative index and one far past the end are refused with BadDeviceId by each of the four
// open calls.
TEST(DeviceSystem, IndicesOutsideTheListsAreBadDeviceIds) {
  DeviceSystem devices;
  std::unique_ptr<WaveOut> out;
  std::unique_ptr<WaveIn> in;
  std::unique_ptr<MidiOut> midiOut;
  std::unique_ptr<MidiIn> midiIn;
  for (int index : {-1, 1000}) {
    EXPECT_EQ(devices.OpenWaveOut(index, kCd, out), MmResult::BadDeviceId);
    EXPECT_EQ(devices.OpenWaveIn(index, kCd, in), MmResult::BadDeviceId);
    EXPECT_EQ(devices.OpenMidiOut(index, midiOut), MmResult::BadDeviceId);
    EXPECT_EQ(devices.OpenMidiIn(index, nullptr, midiIn), MmResult::BadDeviceId);
  }
  // This is one past the last wave-out entry, the first index that does not exist.
  int past = static_cast<int>(devices.WaveOutDevices().size());
  EXPECT_EQ(devices.OpenWaveOut(past, kCd, out), MmResult::BadDeviceId);
  // A refused open leaves the out pointer empty, so a caller can test it instead of the result.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(in, nullptr);
  EXPECT_EQ(midiOut, nullptr);
  EXPECT_EQ(midiIn, nullptr);
}

TEST(DeviceSystem, PcmsThatDoNotExistOrCannotTakeTheFormatAreRefused) {
  SteadyClock clock;
  // The result starts as Ok, so the checks below show that the call itself wrote BadDeviceId.
  MmResult result = MmResult::Ok;
  // These opens take an ALSA PCM name rather than a list index, and an unknown name gives nullptr.
  EXPECT_EQ(OpenAlsaWaveOut(clock, "no_such_pcm_here", kCd, result), nullptr);
  EXPECT_EQ(result, MmResult::BadDeviceId);
  EXPECT_EQ(OpenAlsaWaveIn(clock, "no_such_pcm_here", kCd, result), nullptr);
  EXPECT_EQ(result, MmResult::BadDeviceId);

  // Offline() turns hardware off, so the lists hold only the built-in devices.
  DeviceSystem devices(Offline());
  std::unique_ptr<WaveOut> out;
  // Zero channels, 12-bit samples and a 10 Hz rate are each refused as BadFormat, even by the null
  // output.
  for (WaveFormat bad : {WaveFormat{0, 16, 44100}, WaveFormat{2, 12, 44100}, WaveFormat{2, 16, 10}})
    EXPECT_EQ(devices.OpenWaveOut(kWaveOutNull, bad, out), MmResult::BadFormat);
}

// The capture output is exclusive: a second open while the first is alive gets Allocated, and
// resetting the first unique_ptr frees it.
TEST(DeviceSystem, CaptureOutputServesOneUserAtATime) {
  std::string path = testing::TempDir() + "capture_busy.wav";
  DeviceSystem devices(Offline());
  devices.SetCapturePath(path);
  std::unique_ptr<WaveOut> first, second;
  ASSERT_EQ(devices.OpenWaveOut(kWaveOutCapture, kCd, first), MmResult::Ok);
  EXPECT_EQ(devices.OpenWaveOut(kWaveOutCapture, kCd, second), MmResult::Allocated);
  first.reset();
  EXPECT_EQ(devices.OpenWaveOut(kWaveOutCapture, kCd, second), MmResult::Ok);
  second.reset();
  // An unwritable path makes the open fail with some non-Ok code and leaves the pointer empty.
  devices.SetCapturePath(testing::TempDir() + "no/such/folder/x.wav");
  EXPECT_NE(devices.OpenWaveOut(kWaveOutCapture, kCd, second), MmResult::Ok);
  EXPECT_EQ(second, nullptr);
  std::remove(path.c_str());
}

// WaveOpenErrorReason takes the integer code, so ToInt converts each enum value first.
TEST(DeviceSystem, OpenFailureReasonsFollowTheErrorNumbers) {
  struct Case {
    MmResult code;
    const char* reason;
  } cases[] = {
      {MmResult::BadDeviceId, "(Specified Device ID is out of range)"},
      {MmResult::Allocated, "(Specified resource is already allocated)"},
      {MmResult::NoMem, "(Unable to allocate or lock memory)"},
      {MmResult::BadFormat, "(Attempted to open device with unsupported wave format)"},
      {MmResult::Sync, "(Attempted to open synchronous driver without ALLOWSYNC)"},
      {MmResult::Error, "(Unknown error 1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(WaveOpenErrorReason(ToInt(c.code)), c.reason);
  // A code with no text of its own reads as the number in "(Unknown error N)", as Error's row
  // shows with 1.
  EXPECT_EQ(WaveOpenErrorReason(99), "(Unknown error 99)");
  EXPECT_EQ(ToInt(MmResult::BadFormat), 32);
}

TEST(DevicesCommand, ListsTheFourFamiliesByNumber) {
  // This runs the built command-line program through a shell pipe and collects everything it
  // prints.
  std::FILE* pipe = popen(KORVELLA_CLI " devices", "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe)) text += buf;
  // pclose gives the program's exit status, and 0 means the command succeeded.
  EXPECT_EQ(pclose(pipe), 0);
  // Each family's block is searched as one string, so its entries must follow the heading directly
  // and in this order.
  for (const char* line :
       {"Audio outputs:\n  0: Null output\n  1: Capture to WAV file\n",
        "Audio inputs:\n  0: Null input (silence)\n  1: WAV file input\n",
        "MIDI outputs:\n  -1: Korvella Synth (General MIDI)\n  0: Null MIDI output\n"
        "  1: Recording MIDI output\n",
        "MIDI inputs:\n  0: Test MIDI input\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace kv::mm
