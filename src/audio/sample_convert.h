#pragma once
// Converts raw sample frames to the engine's working format: 16-bit stereo at the playback
// rate, scaled by the track's left and right gains. The common rate ratios have exact integer
// paths; every other ratio interpolates linearly.
#include <cstdint>

#include "platform/user_seam.h"

namespace kv {

// Left and right gains of a track (1.0 = unchanged), as the renderer's track gains give them.
struct SampleGains {
  float left = 1.0f;
  float right = 1.0f;
};

// Which path a conversion of `srcWanted` source frames to `outWanted` output frames takes.
enum class ConvertPath { Copy, Every2nd, Every4th, Double, Quadruple, Interpolate };
ConvertPath ChooseConvertPath(uint64_t srcWanted, uint64_t outWanted);

// Widens 8-bit unsigned samples to 16 bits, (byte - 128) * 256.
void WidenBytes(const uint8_t* bytes, int16_t* out, uint64_t count);

// Converts `srcFrames` source frames of `channels` (1 or 2) interleaved values into
// `outFrames` stereo frames at step srcWanted / outWanted. When `hasExtra`, one more source
// frame follows the region: the interpolation target of its last frame (else the last frame
// is repeated). A mono source feeds both sides. `pump` (may be null) is pumped between the
// four pieces of an interpolated conversion.
void ConvertSampleFrames(const int16_t* src, uint64_t srcFrames, int channels, bool hasExtra,
                         uint64_t srcWanted, uint64_t outWanted, int16_t* out, uint64_t outFrames,
                         SampleGains gains, UserSeam* pump);

// Fades over frames of two int16: the attack ramp at the head (length frames * attack / 512)
// and the release ramp at the tail (length release * frames / 128, at least 50), both at most
// frames - 1 frames long.
void FadeInHead16(int16_t* frames, uint64_t count, int attack);
void FadeOutTail16(int16_t* frames, uint64_t count, int release);

}  // namespace kv
