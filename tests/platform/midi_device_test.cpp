// The MIDI devices without hardware: the recording output's log (times from the clock, long
// messages, reset), the test-fed input reaching its callback, and the sequencer's absence.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/device_system.h"
#include "platform/offline_devices.h"

namespace kv::mm {
namespace {

TEST(RecordingMidiOutput, LogsEveryMessageWithItsSendTime) {
  // Log times read 5 and then 255, so the starting value 5000 is in microseconds while the log
  // keeps milliseconds.
  ManualClock clock(5000);
  DeviceSystem devices(Offline(&clock));
  std::unique_ptr<MidiOut> out;
  ASSERT_EQ(devices.OpenMidiOut(kMidiOutRecording, out), MmResult::Ok);
  // ShortMessage packs the status into the low byte and the data bytes above it: 0x90, 60 and 100
  // give 0x643C90.
  ASSERT_EQ(out->ShortMsg(ShortMessage(0x90, 60, 100)), MmResult::Ok);
  clock.AdvanceMillis(250);
  ASSERT_EQ(out->ShortMsg(ShortMessage(0xC3, 5)), MmResult::Ok);
  // 0x3C lacks the high bit, so it is no status byte, and the refused message adds no log entry.
  EXPECT_EQ(out->ShortMsg(0x3C), MmResult::InvalidParam);  // no status byte

  const uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  MidiLongHeader header;
  header.data = sysex;
  header.length = sizeof sysex;
  ASSERT_EQ(out->LongMsg(header), MmResult::Ok);
  // The output marks a long message's header done once it has been sent.
  EXPECT_TRUE(header.done);

  // A long message is logged with message 0 and its bytes, at 255 because the clock has not moved.
  std::vector<MidiLogEntry> expected = {
      {5, 0x643C90, {}},
      {255, 0x05C3, {}},
      {255, 0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
  };
  EXPECT_EQ(devices.midiLog().Entries(), expected);
}

// Reset logs controller 123 with value 0 once per channel, channels 0 to 15 in order.
TEST(RecordingMidiOutput, ResetSendsAllNotesOffOnEveryChannel) {
  ManualClock clock;
  DeviceSystem devices(Offline(&clock));
  std::unique_ptr<MidiOut> out;
  ASSERT_EQ(devices.OpenMidiOut(kMidiOutRecording, out), MmResult::Ok);
  ASSERT_EQ(out->Reset(), MmResult::Ok);
  std::vector<MidiLogEntry> log = devices.midiLog().Entries();
  ASSERT_EQ(log.size(), 16u);
  for (uint32_t channel = 0; channel < 16; ++channel)
    EXPECT_EQ(log[channel].message, ShortMessage(0xB0 | channel, 123, 0));
  devices.midiLog().Clear();
  EXPECT_EQ(devices.midiLog().Size(), 0u);

  // The null output accepts Reset but writes nothing to the shared log.
  std::unique_ptr<MidiOut> null;
  ASSERT_EQ(devices.OpenMidiOut(kMidiOutNull, null), MmResult::Ok);
  EXPECT_EQ(null->Reset(), MmResult::Ok);
  EXPECT_EQ(devices.midiLog().Size(), 0u);
}

// Data bytes and 0xF0 give length 0, channel messages 3 except 0xC_ and 0xD_ with 2, system common
// 2 or 3, and realtime 1.
TEST(ShortMessages, LengthFollowsTheStatusByte) {
  struct Case {
    uint8_t status;
    int length;
  } cases[] = {{0x3C, 0}, {0x80, 3}, {0x9F, 3}, {0xB0, 3}, {0xC0, 2}, {0xD5, 2}, {0xE0, 3},
               {0xF0, 0}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF8, 1}, {0xFA, 1}, {0xFC, 1}};
  for (const Case& c : cases) EXPECT_EQ(ShortMessageLength(c.status), c.length) << int(c.status);
}

TEST(FedMidiInput, DeliversMessagesOnlyWhileStarted) {
  // The clock starts at 1 ms, yet the first message reads 40, so input times count from Start.
  ManualClock clock(1000);
  DeviceSystem devices(Offline(&clock));
  struct Got {
    uint32_t message, timeMs;
  };
  std::vector<Got> got;
  std::unique_ptr<MidiIn> in;
  ASSERT_EQ(devices.OpenMidiIn(
                kMidiInFeed,
                [&](uint32_t m, uint32_t t) {
                  got.push_back({m, t});
                },
                in),
            MmResult::Ok);
  // A message fed before Start is dropped, not queued for later.
  devices.midiInFeed().Send(ShortMessage(0x90, 1, 1));  // not started: dropped
  in->Start();
  clock.AdvanceMillis(40);
  devices.midiInFeed().Send(ShortMessage(0x91, 64, 90));
  devices.midiInFeed().Send(ShortMessage(0xB0, 7, 100));
  in->Stop();
  // After Stop the feed still accepts messages but delivers none, so the count stays at 2.
  devices.midiInFeed().Send(ShortMessage(0x80, 64, 0));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, 0x5A4091u);
  EXPECT_EQ(got[0].timeMs, 40u);
  EXPECT_EQ(got[1].message, 0x6407B0u);
  in.reset();
  // Once the input is destroyed the feed can still be used and nothing reaches the freed callback.
  devices.midiInFeed().Send(ShortMessage(0x90, 2, 2));  // closed: nothing reaches it
  EXPECT_EQ(got.size(), 2u);
}

TEST(MidiHardware, NoSequencerMeansOnlyTheBuiltInPorts) {
  DeviceSystem devices;
  std::unique_ptr<MidiOut> out;
  int firstHardware = 2;
  // With only two MIDI outputs listed, no hardware was found, and index 2 lies past the list.
  if (devices.MidiOutDevices().size() == 2u) {
    EXPECT_EQ(devices.OpenMidiOut(firstHardware, out), MmResult::BadDeviceId);
    EXPECT_EQ(devices.MidiInDevices().size(), 1u);
  }
  EXPECT_EQ(MidiErrorText(2), "The MIDI device number is out of range.");
  EXPECT_EQ(MidiErrorText(4), "The MIDI device is already in use by another application.");
}

}  // namespace
}  // namespace kv::mm
