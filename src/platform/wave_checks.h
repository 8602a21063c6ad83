#pragma once
// Internal: the checks every device makes on a header before queueing it.
#include "platform/wave_device.h"

namespace kv::mm {

// StillPlaying when queued already; InvalidParam for null data or a partial frame.
MmResult CheckHeader(const WaveHeader& header, const WaveFormat& format);

// Frames a real-time stream of `rate` frames per second moves in `micros` microseconds.
inline uint64_t FramesIn(int64_t micros, uint32_t rate) {
  return micros <= 0 ? 0 : static_cast<uint64_t>(micros) * rate / 1000000u;
}

}  // namespace kv::mm
