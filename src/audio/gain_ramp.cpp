/*
 * Scales interleaved stereo frames by a factor ramped from `from` to `to` over `count` frames,
 * truncating each product.
 */
#include "audio/fx_common.h"
#include "audio/render_fades.h"

namespace kv {

void GainRamp(int32_t* frames, int count, double from, double to) {
  for (int k = 0; k < count; ++k) {
    const double factor = fx::Ramp(from, to, k, count);
    int32_t* f = frames + 2 * static_cast<size_t>(k);
    f[0] = fx::Trunc(f[0] * factor);
    f[1] = fx::Trunc(f[1] * factor);
  }
}

}  // namespace kv
