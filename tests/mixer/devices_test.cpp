// Device choice, output and slot counts, and the sound card error.
#include "mixer_fixture.h"

namespace kv::test {
namespace {

using DevicesTest = MixerTest;

TEST_F(DevicesTest, SlotCountFollowsMemoryPerOutput) {
  EXPECT_EQ(PlaybackSlotCount(24 * 1024, 2), 6);
  EXPECT_EQ(PlaybackSlotCount(24 * 1024, 1), 10);
  EXPECT_EQ(PlaybackSlotCount(32002, 2), 10);
}

TEST_F(DevicesTest, UnsetChoiceIsTheNullOutputWithoutSoundCard) {
  AudioDevices& d = DevicesOf(studio);
  EXPECT_EQ(d.outputIds[0], mm::kWaveOutNull);
  EXPECT_EQ(d.outputIds[1], kUnassignedOutput);
  EXPECT_EQ(OutputCount(studio), 1);
}

TEST_F(DevicesTest, ChoosingAnOutputTakesItOutOfTheFurtherOutputs) {
  AudioDevices& d = DevicesOf(studio);
  int asked = 0;
  d.assignFurtherOutputs = [&] { ++asked; };
  AssignOutputDevice(studio, 2, mm::kWaveOutCapture);
  EXPECT_EQ(OutputCount(studio), 2);
  ChooseOutputDevice(studio, mm::kWaveOutCapture);
  EXPECT_EQ(d.outputIds[0], mm::kWaveOutCapture);
  EXPECT_EQ(d.outputIds[1], kUnassignedOutput);
  EXPECT_EQ(OutputCount(studio), 1);
  // The null and capture outputs are no sound cards: nothing more to assign.
  EXPECT_EQ(InstalledSoundCardCount(studio), 0);
  EXPECT_EQ(asked, 0);
}

// Outputs 2..4 are read, and offered after a choice, only on a machine with several cards.
TEST_F(DevicesTest, FurtherOutputsNeedSeveralSoundCards) {
  InstallConfig(studio, Path("korvella.ini"));
  for (int cards : {0, 1, 2}) {
    SCOPED_TRACE(cards);
    ConfigWriteInt(ConfigOf(studio), "Audio", "DeviceOut", 2);
    ConfigWriteInt(ConfigOf(studio), "Audio", "DeviceOut2", 3);
    mm::DeviceSystemOptions options;
    options.clock = &clock;
    options.hardware = false;
    for (int i = 0; i < cards; ++i) options.simulatedSoundCards.push_back("Card");
    InstallDeviceSystem(studio, options);
    AudioDevices& d = DevicesOf(studio);
    int asked = 0;
    d.assignFurtherOutputs = [&] { ++asked; };
    EXPECT_EQ(InstalledSoundCardCount(studio), cards);
    EXPECT_EQ(d.outputIds[1], cards > 1 ? 3 : kUnassignedOutput);
    ChooseOutputDevice(studio, 2);
    EXPECT_EQ(asked, cards > 1 ? 1 : 0);
  }
  // A simulated card plays like the null output.
  EXPECT_EQ(OpenAudio(studio, 2, 2, 11025, false, 16), 1);
  EXPECT_EQ(DevicesOf(studio).outputs.size(), 2u);
  CloseAudio(studio);
}

TEST_F(DevicesTest, MissingSecondOutputClosesTheFirstAndReportsTheReason) {
  AudioDevices& d = DevicesOf(studio);
  d.outputIds[1] = 7;  // no such device
  EXPECT_EQ(OpenAudio(studio, 2, 2, 44100, false, 16), 0);
  EXPECT_TRUE(d.outputs.empty());
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().title, "Error initialising sound card");
  EXPECT_EQ(user.Last().text,
            "Please check that the Sound Card is correctly installed and configured on this "
            "system, and that it is a compatible 16 bit stereo device.\n\n"
            "(Specified Device ID is out of range)");
  EXPECT_EQ(SoundCardErrorText(99).substr(SoundCardErrorText(99).size() - 18),
            "(Unknown error 99)");
}

TEST_F(DevicesTest, OpenStartPauseClose) {
  ASSERT_EQ(OpenAudio(studio, 2, 2, 11025, false, 16), 1);
  AudioDevices& d = DevicesOf(studio);
  ASSERT_EQ(d.outputs.size(), 1u);
  std::vector<uint8_t> bytes(11025 * 4);
  mm::WaveHeader h;
  h.data = bytes.data();
  h.length = static_cast<uint32_t>(bytes.size());
  ASSERT_EQ(d.outputs[0]->Write(h), mm::MmResult::Ok);
  clock.AdvanceMillis(500);
  EXPECT_EQ(d.outputs[0]->Position(), 0u);  // opened paused
  StartAudio(studio);
  clock.AdvanceMillis(500);
  EXPECT_EQ(d.outputs[0]->Position(), 22048u /* 5512 whole frames */);
  PauseAudio(studio);
  clock.AdvanceMillis(500);
  EXPECT_EQ(d.outputs[0]->Position(), 22048u);
  CloseAudio(studio);
  EXPECT_TRUE(d.outputs.empty());
  EXPECT_TRUE(h.done.load());
}

// A card that fails while playing (unplugged, a write error that cannot be recovered) stops
// playback cleanly and is reported once; before the fault it played like any card.
TEST_F(DevicesTest, SoundCardFaultStopsPlaybackAndIsReportedOnce) {
  mm::DeviceSystemOptions options;
  options.clock = &clock;
  options.hardware = false;
  options.simulatedSoundCards = {"Card"};
  options.simulatedFaultAfterBytes = kSpb * 4 * 3 / 2;  // half way through the second bar
  InstallDeviceSystem(studio, options);
  DevicesOf(studio).outputIds[0] = 2;
  AddTrack(0, {1, 1, 1, 1, 1, 1});
  ASSERT_EQ(StartPlayback(studio, PlayRange{0, 5, 0, false}), 1);
  int ticks = 0;
  while (IsPlaying(studio) && ticks++ < 200) Tick();
  EXPECT_FALSE(IsPlaying(studio));
  EXPECT_LT(ticks, 40) << "stalled instead of stopping";
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, "The sound card stopped: Input/output error");
  EXPECT_EQ(user.Last().icon, Icon::Stop);
  EXPECT_EQ(MixerOf(studio).deviceFault, "Input/output error");
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(user.messages.size(), 1u);
  EXPECT_TRUE(DevicesOf(studio).outputs.empty());
}

// A gap is counted when the output ran dry while playing and was fed again; the end of the song
// running out is no gap.
TEST_F(DevicesTest, UnderrunsAreCountedWhenTheOutputRanDry) {
  AddTrack(0, {1, 1, 1, 1, 1, 1, 1, 1});
  for (bool stall : {false, true}) {
    SCOPED_TRACE(stall);
    ASSERT_EQ(StartPlayback(studio, PlayRange{0, 7, 0, false}), 1);
    for (int i = 0; i < 5; ++i) Tick();
    // The machine did not get to the tick for three bars: everything queued has played.
    if (stall) clock.AdvanceMillis(3 * 500);
    int ticks = 0;
    while (IsPlaying(studio) && ticks++ < 400) Tick();
    EXPECT_FALSE(IsPlaying(studio));
    EXPECT_EQ(MixerOf(studio).underruns > 0, stall) << MixerOf(studio).underruns;
  }
}

}  // namespace
}  // namespace kv::test
