#pragma once
// The answers of the song's effect data for one track rendering. The voices of a track's hits
// ask about the same steps again and again (each echo, each hit of a pattern); this keeps the
// answers so that each step is looked up once.
#include <array>
#include <cstdint>

#include "sequences/effect_level_lookup.h"

namespace kv {

class StepMemo {
 public:
  // Forgets every answer: a new rendering of `track` starts (the song may have changed).
  void Reset(int track);
  EffectStepValue At(const Studio& studio, int bar, int step, int effect, int instance);

 private:
  struct Entry {
    uint32_t stamp = 0;  // 0: never filled
    int32_t bar = 0;
    uint8_t step = 0;
    uint8_t effect = 0;
    uint8_t instance = 0;
    EffectStepValue value;
  };
  std::array<Entry, 4096> entries_{};
  uint32_t stamp_ = 0;
  int track_ = -1;
};

}  // namespace kv
