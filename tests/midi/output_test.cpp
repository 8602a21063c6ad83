// The MIDI output over a whole playback: a song played through the null audio output on a
// manual clock, its MIDI logged by the recording output with the start time in force at each
// send, and the due times worked out by hand.
#include "midi/midi_fixture.h"

namespace kv::test {

namespace {

struct Sent {
  int64_t micros;  // since the start time in force when it was sent
  uint32_t message;
};

}  // namespace

class PlaybackTest : public MidiTest {
 protected:
  PlaybackTest() {
    MidiOf(studio).dataDir = "/nonexistent";  // no lists: no default controllers
    InstallMidi(studio);
    MidiOf(studio).deviceOutOverride = mm::kMidiOutRecording;
    DevicesOf(studio).system->midiLog().SetListener([this](const mm::MidiLogEntry& e) {
      const MidiState& midi = MidiOf(studio);
      const uint32_t start = midi.out ? midi.out->startTime.load() : 0;
      sent.push_back({start == 0 ? -1 : e.timeMicros - int64_t{start} * 1000, e.message});
    });
    // Track 0: program 3, 1/16 notes at the quarters of bars 0..3.
    MidiTrack(0, 0, 3);
    for (int s : {0, 8, 16, 24}) Note(0, 0, 12, s);
    for (int b = 0; b < 4; ++b) studio.song.cell(b, 0) = 1;
  }
  ~PlaybackTest() override { DevicesOf(studio).system->midiLog().SetListener({}); }

  // Plays bars first..last, one clock millisecond at a time with the 50 ms tick, for at most
  // `ms` milliseconds; stops playback at the end.
  void Play(int first, int last, int ms) {
    ASSERT_EQ(StartPlayback(studio, PlayRange{first, last, first, false}), 1);
    for (int i = 1; i <= ms && IsPlaying(studio); ++i) {
      clock.AdvanceMillis(1);
      if (i % 50 == 0) PlaybackTick(studio);
    }
    StopPlayback(studio);
  }

  std::vector<Sent> sent;
};

TEST_F(PlaybackTest, NotesGoOutInTheMillisecondTheyAreDue) {
  Play(0, 3, 6000);
  std::vector<Queued> expected = {
      {0, Msg(0xC0, 3)}, {0, Msg(0xB0, 7, 100)}, {0, Msg(0xB0, 10, 64)}};
  for (uint32_t bar = 0; bar < 4; ++bar)
    for (uint32_t q : {0u, 250u, 500u, 750u}) {
      expected.push_back({bar * 1000 + q, Msg(0x90, 60, 64)});
      expected.push_back({bar * 1000 + q + 42, Msg(0x80, 60, 64)});
    }
  ASSERT_EQ(sent.size(), expected.size());  // no reset: nothing was pending at the end
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].micros, -1) << "sent when the output opened";
    EXPECT_EQ(sent[i].message, expected[i].message);
  }
  for (size_t i = 3; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].message, expected[i].message) << i;
    const int64_t error = sent[i].micros - int64_t{expected[i].time} * 1000;
    EXPECT_GE(error, 0) << i;
    EXPECT_LE(error, 1000) << i;  // the timer's resolution
  }
}

TEST_F(PlaybackTest, StopResetsWhenEventsWerePending) {
  Play(0, 3, 1200);  // stopped with bar 1's later notes queued
  ASSERT_GE(sent.size(), 16u);
  int resets = 0;
  for (const Sent& s : sent) resets += (s.message & 0xFFFFF0) == Msg(0xB0, 123, 0) ? 1 : 0;
  EXPECT_EQ(resets, 16);
}

TEST_F(PlaybackTest, ClockStartsWithTheSongAndStopsWithIt) {
  SetFlag(ConfigOf(studio), Flag::kClock, true);
  Play(0, 0, 3000);
  std::vector<Sent> clock;
  for (const Sent& s : sent)
    if ((s.message & 0xF0) == 0xF0) clock.push_back(s);
  ASSERT_EQ(clock.size(), 98u);  // Start, 95 clocks in the bar, one more at its end, Stop
  EXPECT_EQ(clock.front().message, 0xFAu);
  EXPECT_LE(clock.front().micros, 1000);
  EXPECT_EQ(clock.back().message, 0xFCu);
}

TEST_F(PlaybackTest, DisableMidiOpensNothing) {
  SetFlag(ConfigOf(studio), Flag::kMidiDisabled, true);
  Play(0, 1, 3000);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(IsMidiOutputOpen(studio));
}

TEST_F(PlaybackTest, AFailedOpenIsReportedAndPlaybackGoesOn) {
  MidiOf(studio).deviceOutOverride = 99;
  ASSERT_EQ(StartPlayback(studio, PlayRange{0, 1, 0, false}), 1);
  EXPECT_TRUE(IsPlaying(studio));
  ASSERT_FALSE(user.messages.empty());
  EXPECT_EQ(user.Last().title, kInitMidiOutput);
  EXPECT_FALSE(IsMidiOutputOpen(studio));
}

TEST_F(PlaybackTest, OnlyTheLowerTrackOfAChannelSendsItsProgramAtOpen) {
  MidiTrack(5, 0, 40);
  studio.song.track(0).effect = 3;
  Play(0, 0, 10);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].message, Msg(0xC0, 3));
  for (const Sent& s : sent) EXPECT_NE(s.message, Msg(0xC0, 40));
}

TEST_F(PlaybackTest, ControllerRecordingWritesTheSelectedBarsLevel) {
  EffectsTrack(1, 74, 10);
  studio.song.cell(0, 1) = 0;
  ASSERT_EQ(StartPlayback(studio, PlayRange{0, 3, 0, false}), 1);
  HandleMidiInput(studio, Msg(0xB0, 74, 33));  // no bar selected: ignored
  EXPECT_EQ(studio.song.cell(2, 1), 0);
  studio.song.firstSelectedBar = studio.song.lastSelectedBar = 2;
  HandleMidiInput(studio, Msg(0xB1, 74, 33));  // another channel: ignored
  HandleMidiInput(studio, Msg(0xB0, 75, 33));  // another controller: ignored
  EXPECT_EQ(studio.song.cell(2, 1), 0);
  HandleMidiInput(studio, Msg(0xB0, 74, 33));
  EXPECT_EQ(studio.song.cell(2, 1), kLevelCellBase + 33);
  StopPlayback(studio);
  HandleMidiInput(studio, Msg(0xB0, 74, 50));  // stopped: ignored
  EXPECT_EQ(studio.song.cell(2, 1), kLevelCellBase + 33);
}

TEST_F(PlaybackTest, ProgramChangedDuringPlaybackIsSentOnceAndCancelsAQueuedOne) {
  ASSERT_EQ(StartPlayback(studio, PlayRange{0, 3, 0, false}), 1);
  MidiOutState& o = *MidiOf(studio).out;
  QueueEvent(o, Msg(0xC0, 9), 900);
  SendProgramChange(studio, 0, 7);
  SendProgramChange(studio, 0, 7);  // already sounding: nothing
  int programs = 0;
  for (const Sent& s : sent) programs += s.message == Msg(0xC0, 7) ? 1 : 0;
  EXPECT_EQ(programs, 1);
  EXPECT_EQ(UnqueueEvent(o, Msg(0xC0, 9), 900), 0);  // cancelled by the immediate change
  StopPlayback(studio);
}

}  // namespace kv::test
