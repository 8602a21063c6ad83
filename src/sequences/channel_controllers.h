#pragma once
// The controller values one MIDI channel gets from its effects tracks in one song bar, tick by
// tick: what the MIDI scheduler sends as controller and pitch-bend messages.
#include <cstdint>

#include "song/studio.h"

namespace kv {

constexpr int kControllerCount = 128;  // controller numbers 0..127; 127 stands for pitch bend

// Fills values[n] for every controller n with the value the channel gets at `tick` (0..95) of
// `songBar`, or -1 for none, and returns how many controllers have a value. Several effects
// tracks on one controller are averaged. At tick 0 every track with a level answers, and
// controllers no track sets fall back to `ownerTrack`'s volume (7) and pan (10) and the
// channel's defaults; later ticks visit only envelope tracks with a step there. ownerTrack is
// the track whose program sounds on the channel, -1 for none (then there is no fallback).
int ChannelControllersAt(const Studio& studio, int channel, int songBar, int tick, int ownerTrack,
                         int16_t values[kControllerCount]);

}  // namespace kv
