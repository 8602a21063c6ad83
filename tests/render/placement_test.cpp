// Where hits land: bar tracks, pattern steps (32 and 24 to a bar), the track delay, note
// effects that move hits, hits of the bar before, transposed rows and percussion set blocks.
#include "audio/effect_codes.h"
#include "render/render_fixture.h"

namespace kv::test {
namespace {

using Peak = std::array<int32_t, 3>;

TEST_F(RenderTest, PatternHitsLandAtTheirSteps) {
  Audio(0, Impulse(), 8);
  Hits(0, {0, 4, 12});
  EXPECT_EQ(Peaks(Render(0, 0)),
            (std::vector<Peak>{{0, 10000, 10000}, {1378, 10000, 10000}, {4134, 10000, 10000}}));

  // A positive track delay starts every hit later (10 ms = 110 frames).
  studio.song.track(0).delay = 10;
  FreeTrackSlots(studio, 0);
  EXPECT_EQ(Peaks(Render(0, 0)),
            (std::vector<Peak>{{110, 10000, 10000}, {1488, 10000, 10000}, {4244, 10000, 10000}}));
}

TEST_F(RenderTest, TripletTracksHaveTwentyFourSteps) {
  TrackRecord& r = Audio(0, Impulse(), 6);
  r.threeFourMode = 1;
  Hits(0, {0, 4, 20});
  EXPECT_EQ(Peaks(Render(0, 0)),
            (std::vector<Peak>{{0, 10000, 10000}, {1837, 10000, 10000}, {9187, 10000, 10000}}));
}

TEST_F(RenderTest, BarTrackPlaysTheBarOfItsSpanningSample) {
  // Three bars of a sample whose value tells the bar: 100, 200, 300.
  const std::string file =
      Sample("long.wav", 3 * kSpb, 11025, false, [](int i) { return 100 * (i / kSpb + 1); });
  TrackRecord& r = Audio(0, file);
  EXPECT_EQ(r.noteLength, 35);  // measured: three bars
  studio.song.cell(2, 0) = 1;
  studio.song.cell(3, 0) = 2;
  studio.song.cell(4, 0) = 3;
  EXPECT_EQ(L(Render(0, 2), 500), 100);
  EXPECT_EQ(L(Render(0, 3), 500), 200);
  EXPECT_EQ(R(Render(0, 4), 500), 300);
  EXPECT_EQ(Peaks(Render(0, 5)), std::vector<Peak>{});  // the last bar does not ring on
}

TEST_F(RenderTest, HitsOfTheBarBeforeRingOn) {
  // A constant sample a whole bar long (pattern mode without the short-note switch).
  TrackRecord& r = Audio(0, Sample("dc.wav", 2 * kSpb, 11025, false, [](int) { return 1000; }), 32);
  r.flags169 = 0;
  r.release = 0;
  Hits(0, {31}, 1);
  const Mix next = Render(0, 2);
  EXPECT_EQ(L(next, 0), 1000);
  EXPECT_EQ(L(next, kSpb * 31 / 32 - 1), 1000);  // a whole bar after the hit
  EXPECT_EQ(L(next, kSpb * 31 / 32), 0);
}

TEST_F(RenderTest, NoteOffsetAndShuffleMoveHits) {
  Audio(0, Impulse(), 8);
  Hits(0, {0, 4, 8});
  Effect(1, effect::kShuffle, 64);  // off-beats (step 4) later by 64/256 of a note
  EXPECT_EQ(
      Peaks(Render(0, 0)),
      (std::vector<Peak>{{0, 10000, 10000}, {1378 + 344, 10000, 10000}, {2756, 10000, 10000}}));
  Effect(1, effect::kNoteOffset, 67);  // every hit 3/96 bar later
  EXPECT_EQ(Peaks(Render(0, 0)),
            (std::vector<Peak>{{344, 10000, 10000}, {1722, 10000, 10000}, {3100, 10000, 10000}}));
}

TEST_F(RenderTest, RowsTransposeAPlainSampleButNotAPercussionSet) {
  // A ramp: a row an octave up reads it twice as fast.
  TrackRecord& r = Audio(0, Sample("ramp.wav", 4000, 11025, false, [](int i) { return i; }), 8);
  r.patternMode = 0;
  r.release = 0;
  Hits(0, {0}, 0, 24);
  Hits(0, {16}, 0, 12);
  const Mix m = Render(0, 0);
  EXPECT_EQ(L(m, 10), 20);             // row 24 at double speed
  EXPECT_EQ(L(m, kSpb / 2 + 10), 10);  // row 12 as recorded
  EXPECT_EQ(L(m, kSpb / 2 - 1), 0);    // row 24's hit has ended (half the block long)

  // A set plays each row's own sample, untransposed.
  Sample("a.wav", 2000, 11025, false, [](int) { return 111; });
  Sample(
      "b.wav", 2000, 11025, true, [](int) { return 222; }, [](int) { return -222; });
  WriteBytes(dir / "kit.set",
             std::string(12, '\n') + "a.wav\n" + std::string(11, '\n') + "b.wav\n");
  TrackRecord& s = Audio(1, dir / "kit.set", 8);
  s.patternMode = 0;
  s.release = 0;
  Hits(1, {0}, 0, 12);
  Hits(1, {16}, 0, 24);
  const Mix set = Render(1, 0);
  EXPECT_EQ(L(set, 10), 111);
  EXPECT_EQ(L(set, kSpb / 2 + 1000), 222);
  EXPECT_EQ(R(set, kSpb / 2 + 1000), -222);
}

}  // namespace
}  // namespace kv::test
