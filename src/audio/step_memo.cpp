/*
 * Remembers effect-step lookups for one track in a 4096-entry table indexed by a hash of bar,
 * step, effect and instance; an entry counts only while its stamp equals the current one, so Reset
 * forgets everything by raising the stamp.
 */
#include "audio/step_memo.h"

namespace kv {

void StepMemo::Reset(int track) {
  track_ = track;
  if (++stamp_ == 0) {  // after 2^32 renderings: the old stamps would come back
    entries_.fill(Entry{});
    stamp_ = 1;
  }
}

EffectStepValue StepMemo::At(const Studio& studio, int bar, int step, int effect, int instance) {
  const uint32_t key = static_cast<uint32_t>((bar * 96 + step) * 67 + effect * 8 + instance);
  // The table size is a power of two, so masking picks the entry; a colliding key simply
  // overwrites it.
  Entry& e = entries_[key & (entries_.size() - 1)];
  if (e.stamp == stamp_ && e.bar == bar && e.step == step && e.effect == effect &&
      e.instance == instance)
    return e.value;
  const EffectStepValue v = EffectLevelLookup(studio, track_, bar, step, effect, instance);
  // Fields are stored as uint8_t, so out-of-range values are answered but never kept, since
  // truncation would let them match other keys.
  if (step >= 0 && step < 256 && effect >= 0 && effect < 256 && instance >= 0 && instance < 256)
    e = {stamp_,
         bar,
         static_cast<uint8_t>(step),
         static_cast<uint8_t>(effect),
         static_cast<uint8_t>(instance),
         v};
  return v;
}

}  // namespace kv
