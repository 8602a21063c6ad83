// Streaming driven tick by tick against the null and capture outputs on a manual clock: the
// order bars are sent in, looping, stopping at the end, timing, the display and 8-bit playback.
#include <cstring>

#include "fake_track_render.h"
#include "mixer_fixture.h"

namespace kv::test {
namespace {

struct Sent {
  int before;
  int bar;
  int64_t millis;
};

class StreamingTest : public MixerTest {
 protected:
  // Stops while the hooks' captures still exist.
  ~StreamingTest() override { StopPlayback(studio); }

  void Record() {
    MixerState& m = MixerOf(studio);
    m.onBarSent = [this](int before, int bar) {
      sent.push_back({before, bar, clock.NowMicros() / 1000});
    };
    m.onStart = [this] { ++starts; };
    m.onStop = [this] { ++stops; };
  }
  std::vector<Sent> sent;
  int starts = 0;
  int stops = 0;
};

TEST_F(StreamingTest, PlaysTheRangeOnceInTimeAndStopsAtItsEnd) {
  AddTrack(0, {1, 2, 3, 4});
  Record();
  ASSERT_EQ(StartPlayback(studio, PlayRange{0, 2, 0, false}), 1);
  int64_t stoppedAt = -1;
  for (int i = 0; i < 100 && stoppedAt < 0; ++i) {
    Tick();
    if (!IsPlaying(studio)) stoppedAt = clock.NowMicros() / 1000;
  }
  ASSERT_EQ(sent.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(sent[k].before, k);
    EXPECT_EQ(sent[k].bar, k);
  }
  // A bar is sent once the device is past the middle of the bar before it.
  EXPECT_EQ(sent[0].millis, 0);
  for (int k = 1; k < 3; ++k) {
    EXPECT_GE(sent[k].millis, k * 500 - 250);
    EXPECT_LT(sent[k].millis, k * 500 - 250 + 50);
  }
  // Stops on the first tick after the last bar has played (three bars of 499.95 ms).
  EXPECT_GE(stoppedAt, 1500);
  EXPECT_LT(stoppedAt, 1550);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 1);
  int sampleSlots = 0;
  for (const SampleBufferSlot& slot : Samples(studio).slots) sampleSlots += slot.track != kFreeSlot;
  EXPECT_EQ(studio.blocks.allocated - studio.blocks.released, sampleSlots);  // all but samples
}

TEST_F(StreamingTest, LoopReturnsToTheFirstBarOfTheRange) {
  AddTrack(0, {1, 2, 3, 4});
  Record();
  ASSERT_EQ(StartPlayback(studio, PlayRange{1, 2, 2, true}), 1);
  for (int i = 0; i < 60; ++i) Tick();
  ASSERT_GE(sent.size(), 6u);
  const int expected[] = {2, 1, 2, 1, 2, 1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(sent[k].bar, expected[k]) << k;
  EXPECT_TRUE(IsPlaying(studio));
  // The ring never holds more than its 16 entries and the device at most two bars.
  const MixerState& m = MixerOf(studio);
  EXPECT_LE(m.filled - m.sent, kRingEntries);
  EXPECT_LE(m.sent - m.barsPlayed, 2);
}

TEST_F(StreamingTest, PositionAndDisplayFollowTheClock) {
  AddTrack(0, {1, 2, 3, 4}, 127);
  ASSERT_EQ(StartPlayback(studio, PlayRange{0, 3, 0, false}), 1);
  for (int i = 0; i < 15; ++i) Tick();  // 750 ms
  const uint64_t pos = PlayPosition(studio);
  EXPECT_NEAR(static_cast<double>(pos), 0.75 * 11025 * 4, 8);
  const PlayDisplay& d = MixerOf(studio).display;
  EXPECT_EQ(d.bar, 1);
  EXPECT_EQ(d.beat, 3);
  EXPECT_EQ(d.seconds, 0);
  EXPECT_GT(d.meters[0][0], 0);
  EXPECT_LE(d.meters[0][0], 3 * 15);
}

// The meters read in decibels, so that a quiet mix still moves them.
TEST(MeterStepTest, ThreeDecibelsAStep) {
  const std::pair<int, int> cases[] = {{0, 0},      {1, 0},      {32767, 16},
                                       {32768, 16}, {23198, 16}, {23197, 15},
                                       {16384, 14}, {131, 1},    {130, 0}};
  for (auto [magnitude, step] : cases) EXPECT_EQ(MeterStep(magnitude), step) << magnitude;
}

TEST_F(StreamingTest, EightBitPlaybackSendsUnsignedBytes) {
  ChooseOutputDevice(studio, mm::kWaveOutCapture);
  AddTrack(0, {1}, 100);  // +-25600
  PlayRange range{0, 0, 0, false};
  range.eightBit = true;
  ASSERT_EQ(StartPlayback(studio, range), 1);
  for (int i = 0; i < 40 && IsPlaying(studio); ++i) Tick();
  ASSERT_FALSE(IsPlaying(studio));
  const std::string wav = ReadAll(Path("capture.wav"));
  ASSERT_EQ(wav.size(), 44u + kSpb * 2);
  EXPECT_EQ(static_cast<uint8_t>(wav[44]), 228);  // 25600 / 256 + 128
  EXPECT_EQ(static_cast<uint8_t>(wav[44 + 2 * 50]), 28);
}

TEST_F(StreamingTest, EightBitBarsStayRightWhenSlotsAreRenderedAgain) {
  ChooseOutputDevice(studio, mm::kWaveOutCapture);
  std::vector<uint16_t> cells;
  for (int b = 0; b < 14; ++b) cells.push_back(static_cast<uint16_t>(1 + b));
  AddTrack(0, cells, 100);
  PlayRange range{0, 13, 0, false};
  range.eightBit = true;
  ASSERT_EQ(StartPlayback(studio, range), 1);
  ASSERT_LT(MixerOf(studio).slotCount, 14);  // later bars go into slots used before
  for (int i = 0; i < 400 && IsPlaying(studio); ++i) Tick();
  ASSERT_FALSE(IsPlaying(studio));
  const std::string wav = ReadAll(Path("capture.wav"));
  ASSERT_EQ(wav.size(), 44u + 14 * kSpb * 2);
  const TrackRecord& r = studio.song.track(0);
  for (int b = 0; b < 14; ++b) {
    for (int frame : {0, 75, 150, 4000}) {
      const auto sent = static_cast<uint8_t>(wav[44 + (b * kSpb + frame) * 2]);
      EXPECT_EQ(sent, static_cast<uint8_t>(FakeValue(r, cells[b], frame) / 256 + 128))
          << "bar " << b << " frame " << frame;
    }
  }
}

TEST_F(StreamingTest, EachOutputPlaysTheTracksRoutedToIt) {
  AssignOutputDevice(studio, 2, mm::kWaveOutCapture);  // output 2 captures; output 1 is null
  AddTrack(0, {1}, 100);
  AddTrack(1, {2}, 60);
  studio.song.track(1).audioOutput = 1;
  Record();
  ASSERT_EQ(StartPlayback(studio, PlayRange{0, 0, 0, false}), 1);
  EXPECT_EQ(MixerOf(studio).outputs, 2);
  for (int i = 0; i < 40 && IsPlaying(studio); ++i) Tick();
  ASSERT_FALSE(IsPlaying(studio));
  ASSERT_EQ(sent.size(), 1u);
  const std::string wav = ReadAll(Path("capture.wav"));
  ASSERT_EQ(wav.size(), 44u + kSpb * 4);
  for (int frame : {0, 59, 60, 3000}) {
    int16_t v;
    std::memcpy(&v, wav.data() + 44 + frame * 4, 2);
    EXPECT_EQ(v, FakeValue(studio.song.track(1), 2, frame)) << frame;
  }
}

}  // namespace
}  // namespace kv::test
