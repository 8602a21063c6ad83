// How a render ends: cancelled by playback stopping (but never offline), cancelled by the
// user, out of scratch memory; the fast path for hits without effects; "BufferedRemix"; Reverb
// carrying the bar before into the bar; and a golden checksum of a fixed song.
#include "audio/effect_codes.h"
#include "render/render_fixture.h"

namespace kv::test {
namespace {

TEST_F(RenderTest, PlaybackStoppingCancelsOnlyPlaybackRenders) {
  Audio(0, Impulse(5000), 4);
  Hits(0, {0, 8, 16, 24});
  Effect(1, effect::kCompressor, 100);  // steps pump the message queue
  RenderState& state = RenderStateOf(studio);
  state.playing = true;
  state.renderTarget = 3;
  user.cancelAt = user.pumps + 5;
  Mix mix(2 * kSpb, 0);
  EXPECT_EQ(RenderTrackBar(studio, 3, {mix.data(), kSpb}, 0, 0, 1), 0);
  EXPECT_EQ(state.renderTarget, -1);
  EXPECT_EQ(state.renderTrack, -1);

  // Offline the same stop does nothing; the user's cancel request does.
  user.cancelAt = user.pumps + 5;
  EXPECT_EQ(RenderTrackBar(studio, -1, {mix.data(), kSpb}, 0, 0, 1), 1);
  EXPECT_FALSE(state.offline);
  user.RequestCancel();
  EXPECT_EQ(RenderTrackBar(studio, -1, {mix.data(), kSpb}, 0, 0, 1), 0);
}

TEST_F(RenderTest, ScratchMemoryShortageFailsTheRender) {
  Audio(0, Impulse(5000), 4);
  Hits(0, {0});
  Effect(1, effect::kDistortion, 10);
  RenderStateOf(studio).scratchFrameLimit = 100;
  Mix mix(2 * kSpb, 0);
  EXPECT_EQ(RenderTrackBar(studio, -1, {mix.data(), kSpb}, 0, 0, 1), 0);
  RenderStateOf(studio).scratchFrameLimit = 0;
  EXPECT_EQ(RenderTrackBar(studio, -1, {mix.data(), kSpb}, 0, 0, 1), 1);
}

TEST_F(RenderTest, EffectsThatChangeNothingGiveTheFastPathsValues) {
  const std::string noise = Sample(
      "noise.wav", 6000, 22050, true, [](int i) { return (i * 7919) % 30000 - 15000; },
      [](int i) { return (i * 104729) % 20000 - 10000; });
  for (bool buffered : {false, true}) {
    ConfigOf(studio).options.bufferedRemix = buffered;
    TrackRecord& r = Audio(0, noise, 8);
    r.volume = 90;
    r.pan = -30;
    Hits(0, {0, 12});
    FreeTrackSlots(studio, 0);
    const Mix plain = Render(0, 0);
    Effect(1, effect::kVolume, 64);  // unity: runs the filter and gain stage
    FreeTrackSlots(studio, 0);
    EXPECT_EQ(Render(0, 0), plain) << buffered;
    ResetTrack(studio, 1);
  }
}

TEST_F(RenderTest, BufferedRemixScalesInTheSlotInsteadOfPerHit) {
  const std::string noise =
      Sample("noise.wav", 6000, 11025, false, [](int i) { return (i * 7919) % 30000 - 15000; });
  TrackRecord& r = Audio(0, noise, 8);
  r.volume = 64;
  r.pan = 64;
  Hits(0, {0});
  const Mix perHit = Render(0, 0);
  ConfigOf(studio).options.bufferedRemix = true;
  FreeTrackSlots(studio, 0);
  const Mix inSlot = Render(0, 0);
  for (int i = 0; i < 1378; ++i) {
    ASSERT_NEAR(L(perHit, i), L(inSlot, i), 1) << i;
    ASSERT_NEAR(R(perHit, i), R(inSlot, i), 1) << i;
  }
  EXPECT_EQ(L(perHit, 100), static_cast<int32_t>(((100 * 7919) % 30000 - 15000) * 0.5 * 0.5));
}

TEST_F(RenderTest, ReverbCarriesTheBarBeforeIntoTheBar) {
  Audio(0, Impulse(1000), 8);
  Hits(0, {28}, 0);                                 // 9646, silent again by 10646
  Effect(1, effect::kReverb, 128 - 1).delay = 300;  // 3307 frames
  const Mix next = Render(0, 1);
  EXPECT_EQ(L(next, 9646 + 3307 - kSpb), 10000 * 127 / 256);
  // Removing it again leaves nothing behind.
  Mix again = next;
  ASSERT_EQ(RenderInto(again, 0, 1, 0), 1);
  EXPECT_EQ(Peaks(again), (std::vector<std::array<int32_t, 3>>{}));
}

// A fixed song exercising every kind of track and most processors; its bar is summarised by a
// checksum, so that any change in the sound shows. (When a change is intended, the new value
// is printed by the failure.)
TEST_F(RenderTest, GoldenBar) {
  Audio(0,
        Sample("kick.wav", 4000, 22050, false,
               [](int i) { return (i % 50 < 25 ? 12000 : -12000) * (4000 - i) / 4000; }),
        8);
  Hits(0, {0, 8, 16, 24}, 1);
  Effect(1, effect::kCompressor, 90);
  Effect(2, effect::kHiFilter, 60);
  TrackRecord& delay = Effect(3, effect::kDelay, 80);
  delay.delay = 8;
  delay.noteLength = 34;
  Audio(4, Sample(
               "pad.wav", 20000, 8000, true, [](int i) { return (i * 37) % 16000 - 8000; },
               [](int i) { return (i * 53) % 12000 - 6000; }));
  studio.song.cell(0, 4) = 1;
  studio.song.cell(1, 4) = 2;
  Effect(5, effect::kReverb, 70).delay = 120;
  Effect(6, effect::kFlanger, 80).delay = 20;
  TrackRecord& lead = Audio(
      8, Sample("lead.wav", 3000, 11025, false, [](int i) { return (i % 40) * 500 - 10000; }), 16);
  lead.patternMode = 0;
  lead.pan = -40;
  Hits(8, {0, 4, 10}, 1, 14);
  Hits(8, {20, 28}, 1, 7);
  Effect(9, effect::kSlide, 100);
  Effect(10, effect::kDistortion, 40);
  Effect(11, effect::kPitchShift, 70);
  Effect(12, effect::kPan, 30);

  Mix mix;
  for (int t : {0, 4, 8}) ASSERT_EQ(RenderInto(mix, t, 1), 1);
  uint64_t sum = 1469598103934665603u;
  for (int32_t v : mix) sum = (sum ^ static_cast<uint32_t>(v)) * 1099511628211u;
  EXPECT_EQ(sum, 13326721241590378451u);
}

}  // namespace
}  // namespace kv::test
