#pragma once
// What every effect processor works on: a region of stereo i32 frames placed in song time, the
// per-step question it asks of the song's effect data, and the walk over the region in steps
// of 1/96 bar.
#include <algorithm>
#include <cstdint>

#include "sequences/effect_level_lookup.h"

namespace kv {

constexpr int kStepsPerBar96 = 96;

struct RenderState;

// Frames processed in place: interleaved left/right i32 (16-bit sample values with headroom).
// `bar` and `step` (0..95) place the first frame in the song.
struct EffectRegion {
  int32_t* frames = nullptr;
  int count = 0;  // frames
  int bar = 0;
  int step = 0;
  int samplesPerBar = 0;
  int rate = 44100;     // playback rate in Hz
  bool mono = false;    // mono sample with pan 0: only the left channel is computed
  bool master = false;  // the master effects chain
  int history = 0;      // frames before `frames` that delayed reads (Reverb) may reach
  // Frames before it are read by nothing after the processors: a processor that follows the
  // signal (the Compressor's peaks and gain) still follows them, but need not write them.
  int firstRead = 0;
  // The render state whose working memory the processors use (nullptr: the studio's).
  RenderState* state = nullptr;
};

// Frames in one step: samplesPerBar / 96, never less than one.
inline int StepLength(const EffectRegion& region) {
  return std::max(1, region.samplesPerBar / kStepsPerBar96);
}

// The per-step question. Production code answers it from the song (LookupStepQuery); tests
// answer it from a script.
class StepQuery {
 public:
  virtual ~StepQuery() = default;
  virtual EffectStepValue At(int bar, int step, int effect, int instance) = 0;
};

class StepMemo;

// Answers from the song's effect data for one track (-1 = the master effects of `output`),
// through the track rendering's memo when there is one (set up for that track).
class LookupStepQuery final : public StepQuery {
 public:
  LookupStepQuery(const Studio& studio, int track, int output = 0, StepMemo* memo = nullptr)
      : studio_(studio), track_(track), output_(output), memo_(memo) {}
  EffectStepValue At(int bar, int step, int effect, int instance) override;

 private:
  const Studio& studio_;
  int track_;
  int output_;
  StepMemo* memo_;
};

// One effect's values step by step: asks while the effect data says more will come, then keeps
// the last answer.
class StepSource {
 public:
  StepSource(StepQuery& query, int effect, int instance = 0)
      : query_(query), effect_(effect), instance_(instance) {}
  const EffectStepValue& At(int bar, int step) {
    if (more_) {
      value_ = query_.At(bar, step, effect_, instance_);
      more_ = value_.more;
    }
    return value_;
  }

 private:
  StepQuery& query_;
  int effect_;
  int instance_;
  bool more_ = true;
  EffectStepValue value_{};
};

// Walks a region one block at a time; each block is one step (the last may be shorter) and
// carries the bar and step that its query names.
struct StepWalk {
  explicit StepWalk(const EffectRegion& region)
      : bar(region.bar),
        step(std::clamp(region.step, 0, kStepsPerBar96 - 1)),
        stepFrames(StepLength(region)),
        count(region.count) {}

  // Moves to the next block of at most `limit` frames (a step by default); false at the end.
  bool Next(int limit = 0) {
    if (started) {
      begin += length;
      if (++step == kStepsPerBar96) {
        step = 0;
        ++bar;
      }
    }
    started = true;
    length = std::min(limit > 0 ? limit : stepFrames, count - begin);
    return length > 0;
  }
  bool First() const { return begin == 0; }
  bool Last() const { return begin + length >= count; }

  int bar;
  int step;
  int begin = 0;   // first frame of the block
  int length = 0;  // frames in the block
  int stepFrames;
  int count;
  bool started = false;
};

}  // namespace kv
