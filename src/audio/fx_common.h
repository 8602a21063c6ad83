#pragma once
// Arithmetic shared by the effect processors (internal to the audio library).
#include <cstdint>

namespace kv::fx {

// Float to sample value, truncating toward zero.
inline int32_t Trunc(double v) {
  return static_cast<int32_t>(v);
}

// Steady blend with integer weights x 256, the product divided by 256 toward zero.
inline int32_t Blend256(int64_t dryWeight, int32_t dry, int64_t wetWeight, int32_t wet) {
  return static_cast<int32_t>((dryWeight * dry + wetWeight * wet) / 256);
}

// Linear ramp position: frame k of n goes k/n of the way from `from` to `to`.
inline double Ramp(double from, double to, int k, int n) {
  return from + (to - from) * k / n;
}

}  // namespace kv::fx
