#pragma once
// Shared fixture for the effect processor tests: a studio rendering with a scripted step query
// and tiny bars (samplesPerBar = 384, so a step is 4 frames).
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "audio/effect_processors.h"
#include "audio/render_state.h"
#include "platform/scripted_user.h"
#include "song/studio.h"

namespace kv::test {

// Step values by effect and instance, one per step counted from bar 0 step 0; the last value
// repeats. Unscripted effects answer "no value, nothing more".
class ScriptedQuery : public StepQuery {
 public:
  void Set(int effect, std::vector<EffectStepValue> steps, int instance = 0) {
    script_[{effect, instance}] = std::move(steps);
  }
  EffectStepValue At(int bar, int step, int effect, int instance) override;
  int calls = 0;

 private:
  std::map<std::pair<int, int>, std::vector<EffectStepValue>> script_;
};

inline EffectStepValue Level(int level, int parameter = 0, bool cross = false) {
  EffectStepValue v;
  v.level = static_cast<uint8_t>(level);
  v.parameter = static_cast<int16_t>(parameter);
  v.crossDelay = cross;
  v.more = true;
  return v;
}

// Cancels the render at the given pump.
class CancellingUser : public ScriptedUser {
 public:
  void PumpMessages() override {
    ScriptedUser::PumpMessages();
    if (studio != nullptr && pumps == cancelAt) RenderStateOf(*studio).renderTarget = -1;
  }
  Studio* studio = nullptr;
  int cancelAt = 1 << 30;
};

struct Frames {
  std::vector<int32_t> values;  // interleaved left, right
  int Count() const { return static_cast<int>(values.size() / 2); }
  int32_t L(int i) const { return values[2 * i]; }
  int32_t R(int i) const { return values[2 * i + 1]; }
};

// count frames of left = l(i), right = r(i).
template <class FL, class FR>
Frames MakeFrames(int count, FL l, FR r) {
  Frames f;
  for (int i = 0; i < count; ++i) {
    f.values.push_back(static_cast<int32_t>(l(i)));
    f.values.push_back(static_cast<int32_t>(r(i)));
  }
  return f;
}
inline Frames Constant(int count, int32_t l, int32_t r) {
  return MakeFrames(
      count, [&](int) { return l; }, [&](int) { return r; });
}

class EffectsTest : public ::testing::Test {
 protected:
  EffectsTest() {
    user.studio = &studio;
    RenderState& state = RenderStateOf(studio);
    state.renderTarget = 0;
    state.playing = true;
  }
  EffectRegion Region(Frames& f, int rate = 44100, int samplesPerBar = 384) {
    EffectRegion r;
    r.frames = f.values.data();
    r.count = f.Count();
    r.samplesPerBar = samplesPerBar;
    r.rate = rate;
    return r;
  }

  CancellingUser user;
  Studio studio{user};
  ScriptedQuery query;
};

}  // namespace kv::test
