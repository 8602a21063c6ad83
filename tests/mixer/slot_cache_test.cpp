// The bar cache: exact reuse, derivation from a similar slot, changes of one track, and the
// conversion of the mix to 16 and 8 bits.
#include <algorithm>

#include "audio/mixer_internal.h"
#include "fake_track_render.h"
#include "mixer_fixture.h"

namespace kv::test {
namespace {

using SlotCacheTest = MixerTest;

std::vector<int16_t> Output(Studio& studio, int slot) {
  const MixerState& m = MixerOf(studio);
  const int16_t* p = m.slots[slot].output.data.get();
  return std::vector<int16_t>(p, p + static_cast<size_t>(m.samplesPerBar) * m.outputs * 2);
}

std::vector<int16_t> RenderFromScratch(Studio& studio, int bar, int slot) {
  EXPECT_TRUE(mixer::LoadBarSamples(studio, bar));
  TrackValues values;
  BuildTrackValues(studio, bar, values);
  EXPECT_EQ(RenderBarIntoSlot(studio, bar, slot, false, values), 1);
  return Output(studio, slot);
}

TEST_F(SlotCacheTest, FourBarLoopRendersEachBarOnce) {
  for (int t = 0; t < 3; ++t) AddTrack(t, {1, 2, static_cast<uint16_t>(3 + t), 4});
  ASSERT_EQ(StartPlayback(studio, PlayRange{0, 3, 0, true}), 1);
  for (int i = 0; i < 10 * 4 * 10; ++i) Tick();  // ten passes of four half-second bars
  const MixerState& m = MixerOf(studio);
  EXPECT_GE(m.sent, 40);
  EXPECT_EQ(m.barsRendered + m.barsDerived, 4);
  EXPECT_LE(m.trackRenders, 4 * 3 + 6);  // a derived bar renders fewer tracks than three
  EXPECT_GT(m.barsReused, 30);
}

TEST_F(SlotCacheTest, DerivedBarEqualsBarRenderedFromScratch) {
  // Bars 1 and 2 differ in track 1 only (the cells of the bars before them are the same too).
  AddTrack(0, {1, 1, 1}, 120);
  AddTrack(1, {2, 2, 3}, 90);
  AddTrack(2, {4, 4, 4}, 60, 10);
  SetUpSlots(3);
  RenderFromScratch(studio, 1, 0);
  const std::vector<int16_t> scratch = RenderFromScratch(studio, 2, 2);
  MixerOf(studio).slots[2].ready = 0;  // only bar 1 is cached now
  MixerOf(studio).slots[2].bar = kNoSlotBar;

  TrackValues values;
  BuildTrackValues(studio, 2, values);
  const long before = MixerOf(studio).trackRenders;
  const SlotChoice choice = FindSlotForBar(studio, 2, values);
  ASSERT_EQ(choice.how, SlotFind::kDerive);
  EXPECT_NE(choice.slot, 0);  // bar 1 stays cached
  ASSERT_EQ(RenderBarIntoSlot(studio, 2, choice.slot, true, values), 1);
  EXPECT_EQ(MixerOf(studio).trackRenders - before, 2);  // track 1 out, track 1 in
  EXPECT_EQ(Output(studio, choice.slot), scratch);
  EXPECT_EQ(FindSlotForBar(studio, 2, values).how, SlotFind::kReuse);
}

TEST_F(SlotCacheTest, VolumeChangeRerendersOnlyThatTrack) {
  AddTrack(0, {1, 2, 3});
  AddTrack(1, {2, 2, 2}, 80);
  ASSERT_EQ(StartPlayback(studio, PlayRange{0, 2, 0, false}), 1);
  MixerState& m = MixerOf(studio);
  ASSERT_EQ(m.sent, 1);
  studio.song.track(1).volume = 40;
  InvalidateTrack(studio, 1);
  const long before = m.trackRenders;
  Tick();
  // The first bar not yet sent was cached; only track 1 is taken out and put back in.
  EXPECT_EQ(m.trackRenders - before, 2);
  int slot = m.ring[1].slot;
  ASSERT_GE(slot, 0);
  EXPECT_EQ(m.ring[1].bar, 1);
  const std::vector<int16_t> derived = Output(studio, slot);
  StopPlayback(studio);
  SetUpSlots(1);
  EXPECT_EQ(RenderFromScratch(studio, 1, 0), derived);
}

TEST_F(SlotCacheTest, FailedTrackIsLeftOutAndTheBarStillPlays) {
  AddTrack(0, {1, 1}, 60);
  AddTrack(1, {2, 2}, 40);
  studio.song.track(1).delay = -1;  // its render fails half-way
  SetUpSlots(2);
  TrackValues values;
  BuildTrackValues(studio, 0, values);
  ASSERT_EQ(RenderBarIntoSlot(studio, 0, 0, false, values), 1);
  const PlaybackSlot& s = MixerOf(studio).slots[0];
  EXPECT_EQ(s.ready, 1);
  EXPECT_EQ(s.cache.gridCell[0], 1);
  EXPECT_EQ(s.cache.gridCell[1], kNoCacheValue);
  EXPECT_EQ(s.cache.renderKey[1], kNoCacheValue);
  const std::vector<int16_t> out = Output(studio, 0);
  const TrackRecord& r0 = studio.song.track(0);
  for (int frame : {0, 3000, kSpb - 1})
    EXPECT_EQ(out[frame * 2],
              FakeValue(r0, 1, frame) +
                  (frame < kSpb / 2 ? FakeValue(studio.song.track(1), 2, frame) : 0))
        << frame;
  // What the failed track left in the slot cannot be taken out: no bar is derived from it.
  BuildTrackValues(studio, 1, values);
  EXPECT_EQ(FindSlotForBar(studio, 1, values).how, SlotFind::kScratch);
}

TEST_F(SlotCacheTest, GainControlLowersMasterLevelToFitThePeak) {
  ConfigOf(studio).options.gainControl = true;
  AddTrack(0, {1}, 127);
  AddTrack(1, {1}, 127);  // in phase: peaks at 65534
  SetUpSlots(1);
  int shown = -1;
  MixerOf(studio).onMasterLevel = [&](int level) { shown = level; };
  const std::vector<int16_t> out = RenderFromScratch(studio, 0, 0);
  EXPECT_EQ(studio.song.settings.masterVolume, 126);
  EXPECT_EQ(shown, 126);
  EXPECT_EQ(out[0], 126 * 65534 / 256);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), -(126 * 65534 / 256));
}

TEST(MixConversionTest, PlainKeepsLowBitsAndEightBitOffsetsBy128) {
  const int32_t mix[] = {1, -1, 32768, -32769, 65536 + 5};
  int16_t out[5];
  ConvertMixPlain(mix, out, 5);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], -1);
  EXPECT_EQ(out[2], -32768);
  EXPECT_EQ(out[3], 32767);
  EXPECT_EQ(out[4], 5);
  EXPECT_EQ(GainControlLimit(0), 255);
  EXPECT_EQ(GainControlLimit(65534), 127);
  EXPECT_EQ(GainControlLimit(100), 255);
  const int16_t in[] = {-1, -256, 0, 32767, -32768, 255};
  uint8_t eight[6];
  ConvertTo8Bit(in, eight, 6);
  EXPECT_EQ(eight[0], 128);
  EXPECT_EQ(eight[1], 127);
  EXPECT_EQ(eight[2], 128);
  EXPECT_EQ(eight[3], 255);
  EXPECT_EQ(eight[4], 0);
  EXPECT_EQ(eight[5], 128);
}

}  // namespace
}  // namespace kv::test
