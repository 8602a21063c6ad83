#pragma once
// Waveform output and input devices, in the shape the engine polls: buffers are queued with a
// header, a feeding thread inside the device moves them to or from the sound system, and the
// engine sees progress only through each header's atomic `done` flag, `bytesRecorded` and the
// device's byte position. The engine never blocks on a device and gives no callbacks.
//
// Devices are opened through `DeviceSystem` (device_system.h); closing is destroying the object,
// which stops its thread and marks every buffer still queued as done.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/mm_result.h"

namespace kv::mm {

// PCM layout of a stream.
struct WaveFormat {
  uint16_t channels = 2;
  uint16_t bitsPerSample = 16;
  uint32_t samplesPerSec = 44100;

  uint32_t BlockAlign() const { return channels * (bitsPerSample / 8u); }
  uint32_t BytesPerSec() const { return samplesPerSec * BlockAlign(); }
  // 1..8 channels of 8, 16, 24 or 32 bits at 1000..384000 Hz.
  bool IsValid() const;
};

// One buffer handed to a device. It must stay alive, and its data untouched, from Write or
// AddBuffer until `done` is set (or the device is reset or destroyed). `length` is a whole
// number of frames.
struct WaveHeader {
  uint8_t* data = nullptr;
  uint32_t length = 0;
  // Input: bytes filled so far (final once done). Output: unused.
  std::atomic<uint32_t> bytesRecorded{0};
  // Set by the device when it has finished with the buffer; cleared when it is queued.
  std::atomic<bool> done{false};
  // True from queueing until done.
  std::atomic<bool> queued{false};
  uintptr_t user = 0;  // free for the caller

  WaveHeader() = default;
  WaveHeader(const WaveHeader&) = delete;
  WaveHeader& operator=(const WaveHeader&) = delete;
};

class WaveOut {
 public:
  virtual ~WaveOut() = default;
  virtual const WaveFormat& Format() const = 0;
  // Queues a buffer behind those already queued. StillPlaying when the header is queued already,
  // InvalidParam for null data or a length that is not whole frames.
  virtual MmResult Write(WaveHeader& header) = 0;
  // Stops playing, keeping the queue and position. Devices open paused.
  virtual MmResult Pause() = 0;
  // Plays from where it stopped. Use DeviceSystem::RestartTogether to start several in step.
  virtual MmResult Restart() = 0;
  // Stops, marks every queued buffer done and sets the position to 0; the paused state stays.
  virtual MmResult Reset() = 0;
  // Bytes played since opening (or the last reset).
  virtual uint64_t Position() = 0;

  // Restart at the given clock time (microseconds of the device system's clock): devices paced by
  // that clock count their start from it, so outputs restarted together stay in step.
  virtual MmResult RestartAt(int64_t clockMicros) = 0;

  // Times the stream ran dry while playing and was fed again (each one a gap the listener
  // heard) since opening.
  virtual uint32_t Underruns() { return 0; }
  // Empty while the device works; once it has stopped for good (unplugged, a write error the
  // sound system could not recover from), the reason in the sound system's words. A faulted
  // device takes no more data and its position no longer moves. Reading it does no device work:
  // the feeding thread and Position() find faults.
  virtual std::string Fault() { return {}; }
};

class WaveIn {
 public:
  virtual ~WaveIn() = default;
  virtual const WaveFormat& Format() const = 0;
  // Queues an empty buffer to be filled; filled buffers are done in queue order.
  virtual MmResult AddBuffer(WaveHeader& header) = 0;
  virtual MmResult Start() = 0;
  // Starts recording as from the given clock time (microseconds of the device system's clock),
  // so that an input started together with outputs records in step with them. Devices that
  // cannot be anchored to the clock simply start.
  virtual MmResult StartAt(int64_t clockMicros) {
    (void)clockMicros;
    return Start();
  }
  // Stops recording; the buffer being filled is marked done with what it holds.
  virtual MmResult Stop() = 0;
  // Stops and marks every queued buffer done; the position returns to 0.
  virtual MmResult Reset() = 0;
  // Bytes recorded into buffers since opening (or the last reset).
  virtual uint64_t Position() = 0;
};

}  // namespace kv::mm
