#pragma once
// The short fades the renderer and the sample loader use, in one place: the attack and release
// fades of converted sample buffers (16-bit), the declicks of cut regions and the linear gain
// ramp of a hit's attack (32-bit).
#include <cstdint>

#include "audio/effect_processors.h"  // DeclickOut, DeclickIn
#include "audio/sample_convert.h"     // FadeInHead16, FadeOutTail16

namespace kv {

// Frame k of `count` frames of two i32 gets the factor from + k x (to - from) / count
// (products truncated toward zero).
void GainRamp(int32_t* frames, int count, double from, double to);

}  // namespace kv
