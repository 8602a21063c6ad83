#pragma once
// The per-step question every effect processor (and the MIDI note effects) asks of the song's
// effect data: what level and parameter does effect `effect` have for `track` at this step?
#include <cstdint>

#include "song/studio.h"

namespace kv {

struct EffectStepValue {
  uint8_t level = 255;      // 0..127, 255 = no value at this step
  int16_t parameter = 0;    // per effect, built from the answering effects track's fields
  bool crossDelay = false;  // that effects track's "Cross Delay On/Off" switch
  bool more = false;        // false once the effect data has no further events
};

// Effects the master output carries; the whole-song range of effects tracks gives an ordinary
// track only the others.
bool IsMasterEffect(int effect);

// track: the rendered track, or -1 for the master effects (then `output` is the audio output
// being rendered). step: 0..95 within `bar`. instance: 0..7 for effects stacked several times.
EffectStepValue EffectLevelLookup(const Studio& studio, int track, int bar, int step, int effect,
                                  int instance = 0, int output = 0);

}  // namespace kv
