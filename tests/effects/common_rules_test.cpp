// Rules every processor shares: the mono shortcut, cancelling between steps, one query per step.
#include <functional>
#include <string>

#include "audio/effect_codes.h"
#include "effects/effects_test_support.h"

namespace kv::test {
namespace {

using Processor = std::function<int(Studio&, const EffectRegion&, StepQuery&)>;

// One row per processor: the effect code to script, the step value it will read, and a closure
// that supplies that processor's extra arguments, so each test can loop over every processor the
// same way.
struct Case {
  std::string name;
  int effect;
  EffectStepValue value;
  Processor run;
};

std::vector<Case> Cases() {
  return {
      {"Compressor", effect::kCompressor, Level(127),
       [](Studio& s, const EffectRegion& r, StepQuery& q) {
         // The factor 40 puts the first target at 127 x 40 x 5000 / 7680000, about 3.3: above 1,
         // so the gain really moves, yet below the mono cap of 4, so mono and stereo stay equal.
         return ApplyCompressor(s, r, q, 40.0);
       }},
      {"Distortion", effect::kDistortion, Level(40, 90),
       [](Studio& s, const EffectRegion& r, StepQuery& q) { return ApplyDistortion(s, r, q); }},
      {"Reverse", effect::kReverse, Level(70),
       [](Studio& s, const EffectRegion& r, StepQuery& q) { return ApplyReverse(s, r, q); }},
      {"Flanger", effect::kFlanger, Level(30, (90 << 8) | 3),
       [](Studio& s, const EffectRegion& r, StepQuery& q) {
         // Instance 0 matches the query's default instance, and true turns on the tail fade.
         return ApplyFlanger(s, r, q, 0, true);
       }},
      {"Modulator", effect::kModulator, Level(80, (14 << 8) | 100),
       [](Studio& s, const EffectRegion& r, StepQuery& q) { return ApplyModulator(s, r, q); }},
      {"PitchShift", effect::kPitchShift, Level(90),
       [](Studio& s, const EffectRegion& r, StepQuery& q) { return ApplyPitchShift(s, r, q); }},
      {"Reverb", effect::kReverb, Level(100, 1),
       [](Studio& s, const EffectRegion& r, StepQuery& q) { return ApplyReverb(s, r, q, 0); }},
      {"GatedReverb", effect::kGatedReverb, Level(100, 1),
       [](Studio& s, const EffectRegion& r, StepQuery& q) { return ApplyGatedReverb(s, r, q, 0); }},
      {"FilterGain", effect::kHiFilter, Level(20, 50),
       [](Studio& s, const EffectRegion& r, StepQuery& q) {
         FilterGainTarget t;
         t.frames = r.frames;  // in place, as the master chain does
         // Without overwrite the stage adds into its destination; since the destination here is
         // the source itself, that would add the processed output onto the input.
         t.overwrite = true;
         return ApplyFilterGainStage(s, r, q, t);
       }},
  };
}

// Both sides use the same formula, so the input is mono-valued and both paths must give the same
// result. Example: at i = 1, 7919 % 2001 = 1916, so the value is (1916 - 1000) x 2 = 1832.
Frames Signal(int count) {
  // A loud-ish, irregular mono signal.
  return MakeFrames(
      count, [](int i) { return ((i * 7919) % 2001 - 1000) * (i % 5 + 1); },
      [](int i) { return ((i * 7919) % 2001 - 1000) * (i % 5 + 1); });
}

class CommonRulesTest : public EffectsTest {};

// Each processor runs on two identical copies at rate 8000, once through the stereo path and once
// with the mono flag set. The outputs must match exactly and must differ from the input.
TEST_F(CommonRulesTest, MonoShortcutMatchesTheStereoPathOnMonoInput) {
  for (const Case& c : Cases()) {
    query.Set(c.effect, {c.value});
    query.Set(effect::kPan, {Level(40)});  // the stage's pan still moves both sides
    Frames stereo = Signal(64);
    Frames mono = stereo;
    EffectRegion s = Region(stereo, 8000);
    EffectRegion m = Region(mono, 8000);
    m.mono = true;
    ASSERT_EQ(c.run(studio, s, query), 1) << c.name;
    ASSERT_EQ(c.run(studio, m, query), 1) << c.name;
    EXPECT_EQ(mono.values, stereo.values) << c.name;
    // Both copies were changed in place, so a fresh Signal(64) serves as the untouched reference.
    EXPECT_NE(mono.values, Signal(64).values) << c.name << " did nothing";
  }
}

TEST_F(CommonRulesTest, EmptyRegionIsDone) {
  for (const Case& c : Cases()) {
    query.Set(c.effect, {c.value});
    // An empty region has a count of 0, and an empty vector's data() may be null; each processor
    // must still report done.
    Frames f;
    EffectRegion region = Region(f, 8000);
    EXPECT_EQ(c.run(studio, region, query), 1) << c.name;
  }
}

TEST_F(CommonRulesTest, CancelBetweenStepsReturnsZero) {
  for (const Case& c : Cases()) {
    query.Set(c.effect, {c.value});
    // A previous iteration's cancel left renderTarget at -1, and the pump count would carry over
    // too, so both are reset before each processor runs.
    RenderStateOf(studio).renderTarget = 0;
    user.pumps = 0;
    user.cancelAt = 2;  // cancelled while pumping before the third step
    Frames f = Signal(40);
    EffectRegion region = Region(f, 8000);
    EXPECT_EQ(c.run(studio, region, query), 0) << c.name;
    // With 40 frames there are 10 steps; the processor pumps once between steps and stops at the
    // pump that cancels.
    EXPECT_EQ(user.pumps, 2) << c.name;
  }
}

TEST_F(CommonRulesTest, PumpsOnceBetweenStepsAndStopsQueryingWhenNothingMoreComes) {
  EffectStepValue last = Level(127);
  last.more = false;
  // The second value clears more, so after two queries the processor stops asking. Over the 10
  // steps it pumps 9 times, once between each pair.
  query.Set(effect::kReverse, {Level(127), last});
  Frames f = Signal(40);  // 10 steps of 4 frames
  EffectRegion region = Region(f, 8000);
  ASSERT_EQ(ApplyReverse(studio, region, query), 1);
  EXPECT_EQ(user.pumps, 9);
  EXPECT_EQ(query.calls, 2);
}

TEST_F(CommonRulesTest, StepsCountIntoTheNextBar) {
  // Region from bar 0 step 95: the second step asks for bar 1 step 0.
  std::vector<EffectStepValue> steps(97, Level(0));
  steps[96] = Level(127);
  query.Set(effect::kReverse, steps);
  // A left ramp of 1 to 8 with a silent right makes any reversal show as values out of order.
  Frames f = MakeFrames(
      8, [](int i) { return i + 1; }, [](int) { return 0; });
  EffectRegion region = Region(f, 8000);
  region.step = 95;
  ASSERT_EQ(ApplyReverse(studio, region, query), 1);
  EXPECT_EQ(f.L(0), 1);  // dry in step 95
  EXPECT_LT(f.L(7), 8);  // reversed in bar 1
}

}  // namespace
}  // namespace kv::test
