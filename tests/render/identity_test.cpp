// Taking a track's rendering out of a bar (sign 0) must leave exactly what the other tracks put
// in, whatever effects act on it: checked over random songs that use every processor, with
// "BufferedRemix" on and off.
#include <random>

#include "audio/effect_codes.h"
#include "render/render_fixture.h"

namespace kv::test {
namespace {

constexpr int kAudioTracks[] = {0, 8, 16, 24};
constexpr int kCodes[] = {
    effect::kAttack,      effect::kHiFilter, effect::kSlide,        effect::kReverse,
    effect::kDistortion,  effect::kVolume,   effect::kModulator,    effect::kPan,
    effect::kLowFilter,   effect::kFlanger,  effect::kCompressor,   effect::kReverb,
    effect::kGatedReverb, effect::kShuffle,  effect::kDelayShift,   effect::kNoteOffset,
    effect::kNoteLength,  effect::kDelay,    effect::kNoteVelocity, effect::kPitchShift};

class Identity : public RenderTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {
 protected:
  int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  void MakeSong() {
    const int rates[] = {11025, 22050, 8000};
    for (int n = 0; n < 4; ++n) {
      const int t = kAudioTracks[n];
      const bool stereo = Rand(0, 1);
      const int rate = rates[Rand(0, 2)];
      const int frames = Rand(rate / 8, rate);
      const std::string file =
          Sample("s" + std::to_string(t) + ".wav", frames, rate, stereo,
                 [&](int) { return static_cast<int16_t>(Rand(-20000, 20000)); });
      const bool barTrack = n == 0;
      TrackRecord& r = Audio(t, file, barTrack ? 33 : (Rand(0, 1) ? 8 : 16));
      r.volume = static_cast<uint8_t>(Rand(60, 127));
      r.pan = static_cast<int8_t>(Rand(0, 2) ? 0 : Rand(-127, 127));
      r.patternMode = static_cast<uint8_t>(Rand(0, 1));
      r.delay = static_cast<int16_t>(Rand(0, 3) ? 0 : Rand(1, 40));
      for (int b = 0; b < 4; ++b) {
        if (barTrack) {
          studio.song.cell(b, t) = static_cast<uint16_t>(Rand(0, 1));
          continue;
        }
        studio.song.cell(b, t) = static_cast<uint16_t>(Rand(0, 2));
        for (int nb = 0; nb < 2; ++nb)
          for (int row : {10, 12, 15})
            studio.song.noteBar(t, nb).rows[row] = static_cast<uint32_t>(rng()) & 0x88888888u;
      }
      RecomputeSequenceLength(studio, t);
      // Its effects tracks.
      const int effects = Rand(2, 6);
      for (int e = 1; e <= effects; ++e) {
        TrackRecord& fx = Effect(t + e, kCodes[Rand(0, std::size(kCodes) - 1)], 0);
        fx.delay = static_cast<int16_t>(Rand(1, 300));
        fx.flags169 = static_cast<uint8_t>(Rand(0, 1));
        fx.crossDelay = static_cast<uint16_t>(Rand(0, 1));
        fx.noteLength = static_cast<uint16_t>(32 + Rand(0, 3));
        fx.pitch = static_cast<int16_t>(Rand(-5, 5));
        for (int b = 0; b < 4; ++b)
          studio.song.cell(b, t + e) =
              static_cast<uint16_t>(Rand(0, 4) ? kLevelCellBase + Rand(0, 127) : kLevelOff);
      }
    }
  }

  std::mt19937 rng{static_cast<uint32_t>(std::get<0>(GetParam()))};
};

TEST_P(Identity, RemovingATrackLeavesTheOthersBitIdentical) {
  ConfigOf(studio).options.bufferedRemix = std::get<1>(GetParam());
  MakeSong();
  for (int bar = 1; bar <= 2; ++bar) {
    Mix all;
    for (int t : kAudioTracks) ASSERT_EQ(RenderInto(all, t, bar), 1);
    ASSERT_NE(Peaks(all).size(), 0u);
    for (int k : kAudioTracks) {
      Mix removed = all;
      ASSERT_EQ(RenderInto(removed, k, bar, 0), 1);
      Mix others;
      others.assign(2 * kSpb, 0);
      for (int t : kAudioTracks) {
        if (t == k) continue;
        ASSERT_EQ(RenderInto(others, t, bar), 1);
      }
      EXPECT_EQ(removed, others) << "track " << k << " bar " << bar;
    }
  }
}

// Echoes take the processed frames of the voice before them when their processors would get
// the same answers; that must never change a value.
TEST_P(Identity, ReusingProcessedFramesChangesNothing) {
  ConfigOf(studio).options.bufferedRemix = std::get<1>(GetParam());
  MakeSong();
  for (int bar = 0; bar <= 3; ++bar) {
    Mix reused, fresh;
    for (int t : kAudioTracks) ASSERT_EQ(RenderInto(reused, t, bar), 1);
    RenderStateOf(studio).shortcuts = false;
    for (int t : kAudioTracks) ASSERT_EQ(RenderInto(fresh, t, bar), 1);
    RenderStateOf(studio).shortcuts = true;
    EXPECT_EQ(reused, fresh) << "bar " << bar;
  }
}

// A bar track and a pattern whose two sounds take turns, through a filter, the Compressor and
// two echoes (and a Reverb on the pattern): later hits take the processed frames of the sound they
// repeat, and the hit of the bar before is not written where nothing reads it. Neither may change a
// value.
TEST_F(RenderTest, ShortcutsChangeNothing) {
  std::mt19937 rng(7);
  const auto noise = [&](int i) {
    return static_cast<int16_t>(std::uniform_int_distribution<int>(-1500, 1500)(rng) * 4000 /
                                (4000 + i));
  };
  Audio(0, Sample("loop.wav", 2 * kSpb, 11025, true, noise, noise), 34);
  for (int b = 0; b < 4; ++b) studio.song.cell(b, 0) = static_cast<uint16_t>(b % 2 + 1);
  RecomputeSequenceLength(studio, 0);
  Audio(8, Sample("hit.wav", 2000, 8000, false, noise), 8).patternMode = 0;
  for (int b = 0; b < 4; ++b) Hits(8, {3, 7, 11, 19, 27}, b, 12);
  Hits(8, {3, 11, 19, 27}, 0, 15);
  for (int t : {0, 8}) {
    Effect(t + 1, effect::kHiFilter, 5);
    Effect(t + 2, effect::kCompressor, 90);
    TrackRecord& delay = Effect(t + 3, effect::kDelay, 70);
    delay.delay = 8;
    delay.noteLength = 34;
    if (t == 8) Effect(t + 4, effect::kReverb, 60).delay = 150;
  }
  RenderState& state = RenderStateOf(studio);
  for (int bar = 0; bar <= 3; ++bar) {
    for (int t : {0, 8}) {
      state.shortcuts = true;
      const Mix quick = Render(t, bar);
      state.shortcuts = false;
      EXPECT_EQ(quick, Render(t, bar)) << "track " << t << " bar " << bar;
    }
  }
  state.shortcuts = true;
}

// The kept voices keep their memory; a voice longer than about 12 s only ever takes the first,
// so that a slow song's long notes at several pitches do not hold four times their length.
TEST_F(RenderTest, LongVoicesTakeOnlyTheFirstKeptVoice) {
  studio.song.settings.tempo = 40;  // 4 BPM: 661500 frames a bar, one note a bar
  const int frames = 700000;
  Audio(0,
        Sample("long.wav", frames, 11025, false,
               [](int i) { return static_cast<int16_t>(i % 997 - 500); }),
        1)
      .patternMode = 0;
  Hits(0, {0}, 0, 12);
  Hits(0, {0}, 0, 15);
  Effect(1, effect::kVolume, 100);
  RenderState& state = RenderStateOf(studio);
  Mix quick(2 * static_cast<size_t>(SamplesPerBar(studio.song)));
  ASSERT_EQ(RenderTrackBar(studio, -1, {quick.data(), static_cast<int>(quick.size() / 2)}, 0, 0, 1),
            1);
  EXPECT_GT(state.processed[0].frames.capacity(), 2u << 19);
  for (size_t k = 1; k < state.processed.size(); ++k)
    EXPECT_EQ(state.processed[k].frames.capacity(), 0u) << "kept voice " << k;
}

// The loops that use AVX2 where the processor has it compute the same values as without.
TEST_P(Identity, WiderRegistersChangeNothing) {
  ConfigOf(studio).options.bufferedRemix = std::get<1>(GetParam());
  MakeSong();
  RenderState& state = RenderStateOf(studio);
  if (!state.avx2) GTEST_SKIP() << "no AVX2 here";
  for (int bar = 0; bar <= 3; ++bar) {
    Mix wide, narrow;
    for (int t : kAudioTracks) ASSERT_EQ(RenderInto(wide, t, bar), 1);
    state.avx2 = false;
    for (int t : kAudioTracks) ASSERT_EQ(RenderInto(narrow, t, bar), 1);
    state.avx2 = true;
    EXPECT_EQ(wide, narrow) << "bar " << bar;
  }
}

// Hits without processors are added straight from the slot: scaled by the track gains (not
// buffered), by falling echo levels, sides exchanged by the cross switch, added and taken out.
TEST_F(RenderTest, DirectHitsGiveTheSameValuesOnAnyRegisters) {
  RenderState& state = RenderStateOf(studio);
  if (!state.avx2) GTEST_SKIP() << "no AVX2 here";
  std::mt19937 rng(11);
  const auto noise = [&](int) {
    return static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(rng));
  };
  Audio(0, Sample("hit.wav", 3001, 11025, true, noise, noise), 8).volume = 93;
  studio.song.track(0).pan = -41;
  Hits(0, {0, 3, 6});
  TrackRecord& tap = Effect(1, effect::kDelay, 77);
  tap.delay = 16;
  tap.noteLength = 32 + 5;
  tap.crossDelay = 1;
  for (bool buffered : {false, true}) {
    ConfigOf(studio).options.bufferedRemix = buffered;
    for (int sign : {1, 0}) {
      Mix wide, narrow;
      ASSERT_EQ(RenderInto(wide, 0, 0, sign), 1);
      state.avx2 = false;
      ASSERT_EQ(RenderInto(narrow, 0, 0, sign), 1);
      state.avx2 = true;
      ASSERT_NE(Peaks(wide).size(), 0u);
      EXPECT_EQ(wide, narrow) << "buffered " << buffered << " sign " << sign;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, Identity,
                         ::testing::Combine(::testing::Values(1, 2, 3), ::testing::Bool()));

}  // namespace
}  // namespace kv::test
