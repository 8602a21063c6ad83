#include "audio/effect_region.h"

namespace kv {

EffectStepValue LookupStepQuery::At(int bar, int step, int effect, int instance) {
  return EffectLevelLookup(studio_, track_, bar, step, effect, instance, output_);
}

}  // namespace kv
