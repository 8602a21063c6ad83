// The timer's work on a manual clock, one tick per millisecond, into the recording output:
// slots go out in the millisecond they are due, clock 96 times a bar from Start, and time code
// quarter frames that encode the song time and restart with the play range.
#include "midi/midi_fixture.h"
#include "midi/midi_timer.h"

namespace kv::test {

class TimerTest : public MidiTest {
 protected:
  TimerTest() {
    EXPECT_EQ(DevicesOf(studio).system->OpenMidiOut(mm::kMidiOutRecording, device),
              mm::MmResult::Ok);
    out.device = device.get();
  }
  // Starts song position 0 now and ticks every millisecond for `ms` milliseconds.
  void Run(int ms) {
    if (out.startTime.load() == 0) out.startTime.store(clock.NowMillis());
    for (int i = 0; i < ms; ++i) {
      MidiTimerTick(reinterpret_cast<uintptr_t>(&out));
      clock.AdvanceMillis(1);
    }
  }
  // (ms after the start, message) of everything sent.
  std::vector<Queued> Sent() const {
    std::vector<Queued> sent;
    for (const mm::MidiLogEntry& e :
         DevicesOf(const_cast<Studio&>(studio)).system->midiLog().Entries())
      sent.push_back({e.timeMs - out.startTime.load(), e.message});
    return sent;
  }

  std::unique_ptr<mm::MidiOut> device;
};

TEST_F(TimerTest, SlotsGoOutInTheirMillisecondInTimeOrder) {
  QueueEvent(out, Msg(0x90, 60, 1), 7);
  QueueEvent(out, Msg(0x90, 62, 1), 3);
  QueueEvent(out, Msg(0x90, 64, 1), 3);
  UnqueueEvent(out, Msg(0x90, 64, 1), 3);
  Run(20);
  EXPECT_EQ(Sent(), (std::vector<Queued>{{3, Msg(0x90, 62, 1)}, {7, Msg(0x90, 60, 1)}}));
  EXPECT_EQ(out.eventSlots[0].dueTime.load(), kSlotSent);
}

TEST_F(TimerTest, NothingGoesOutBeforeTheStartTimeIsSet) {
  QueueEvent(out, Msg(0x90, 60, 1), 0);
  for (int i = 0; i < 5; ++i) {
    MidiTimerTick(reinterpret_cast<uintptr_t>(&out));
    clock.AdvanceMillis(1);
  }
  EXPECT_TRUE(Sent().empty());
}

TEST_F(TimerTest, ClockRuns96TimesABarFromStart) {
  out.clockOn = 1;
  out.msPerBar = 1000.0f;
  Run(2000);
  const std::vector<Queued> sent = Sent();
  ASSERT_EQ(sent.size(), 192u);
  EXPECT_EQ(sent[0], (Queued{0, 0xFA}));
  for (size_t k = 1; k < sent.size(); ++k)
    EXPECT_EQ(sent[k], (Queued{static_cast<uint32_t>(k * 1000 / 96), 0xF8})) << k;
}

// Decodes the song time (seconds) and frame from eight quarter frames starting at piece 0.
std::pair<int, int> DecodeTimeCode(const std::vector<Queued>& frames, size_t first) {
  int nibble[8];
  for (int i = 0; i < 8; ++i) {
    const int data = (frames[first + i].message >> 8) & 0xFF;
    EXPECT_EQ(data >> 4, i);
    nibble[i] = data & 15;
  }
  const int frame = nibble[0] | (nibble[1] << 4);
  const int seconds = nibble[2] | (nibble[3] << 4);
  const int minutes = nibble[4] | (nibble[5] << 4);
  const int hours = nibble[6] | ((nibble[7] & 1) << 4);
  return {hours * 3600 + minutes * 60 + seconds, frame};
}

TEST_F(TimerTest, TimeCodeAt25FpsFromOneAndAHalfSecondsAndItsLoop) {
  out.msPerBar = 500.0f;
  out.firstBar = 3;  // 1.5 s
  out.lastBar = 4;   // a play range of 1 s
  out.mtcType = 2;
  StartTimeCode(out);
  Run(2600);
  const std::vector<Queued> sent = Sent();
  ASSERT_GE(sent.size(), 16u);
  EXPECT_EQ(sent[0].time, 500u);  // waits for the next whole second of song time
  EXPECT_EQ(sent[1].time, 510u);  // a quarter frame every 10 ms
  EXPECT_EQ(sent[0].message & 0xFF, 0xF1u);
  EXPECT_EQ(DecodeTimeCode(sent, 0), std::make_pair(2, 0));
  EXPECT_EQ((sent[7].message >> 8) & 0xFF, 0x72u);  // piece 7: the 25 fps rate bits
  EXPECT_EQ(DecodeTimeCode(sent, 8), std::make_pair(2, 2));
  // One pass of the play range is 1 s: 100 quarter frames, then it restarts at 2 s.
  ASSERT_GE(sent.size(), 108u);
  EXPECT_EQ(sent[99].time, 1490u);
  EXPECT_EQ(sent[100].time, 1500u);
  EXPECT_EQ(DecodeTimeCode(sent, 100), std::make_pair(2, 0));
}

}  // namespace kv::test
