/*
 * Answers a step's effect value from the memo when one is set, else looks it up for the track and
 * output.
 */
#include "audio/effect_region.h"
#include "audio/step_memo.h"

namespace kv {

EffectStepValue LookupStepQuery::At(int bar, int step, int effect, int instance) {
  if (memo_ != nullptr) return memo_->At(studio_, bar, step, effect, instance);
  return EffectLevelLookup(studio_, track_, bar, step, effect, instance, output_);
}

}  // namespace kv
