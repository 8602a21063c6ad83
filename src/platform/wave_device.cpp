/*
 * Implements the format check and the header check that devices run before queueing a buffer.
 */
#include "platform/wave_device.h"

#include "platform/wave_checks.h"

namespace kv::mm {

bool WaveFormat::IsValid() const {
  bool bitsOk =
      bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
  return bitsOk && channels >= 1 && channels <= 8 && samplesPerSec >= 1000 &&
         samplesPerSec <= 384000;
}

MmResult CheckHeader(const WaveHeader& header, const WaveFormat& format) {
  if (header.queued.load(std::memory_order_relaxed)) return MmResult::StillPlaying;
  // The length must be whole frames: with 2 channels of 16 bits BlockAlign is 4, so a 4410-byte
  // buffer is refused.
  if (header.data == nullptr || header.length % format.BlockAlign() != 0)
    return MmResult::InvalidParam;
  return MmResult::Ok;
}

}  // namespace kv::mm
