#pragma once
// Internal: inputs with no sound card behind them, filling queued buffers at the rate the format
// would record, timed by the device system's clock: the null input records silence, the file
// input plays a PCM WAV file into the buffers (silence after its end).
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "platform/device_worker.h"
#include "platform/wave_device.h"

namespace kv::mm {

class PacedWaveIn : public WaveIn, protected DeviceWorker {
 public:
  PacedWaveIn(Clock& clock, const WaveFormat& format);
  ~PacedWaveIn() override;
  // Starts the feeding thread; called once the object is fully built.
  void Launch();

  const WaveFormat& Format() const override { return format_; }
  MmResult AddBuffer(WaveHeader& header) override;
  MmResult Start() override;
  MmResult StartAt(int64_t clockMicros) override;
  MmResult Stop() override;
  MmResult Reset() override;
  uint64_t Position() override;

 protected:
  void ServiceLocked() override;
  // Produces the next `n` bytes of the stream into `out`, or skips them when `out` is null.
  virtual void Produce(uint8_t* out, size_t n);

 private:
  void StopLocked();

  WaveFormat format_;
  std::deque<WaveHeader*> buffers_;
  uint32_t filled_ = 0;  // bytes in the front buffer
  bool started_ = false;
  int64_t anchorTime_ = 0;  // clock time at which `produced_` was anchorPos_
  uint64_t anchorPos_ = 0;
  uint64_t produced_ = 0;  // bytes the stream has produced since the last reset
  uint64_t recorded_ = 0;  // of those, bytes that went into buffers
};

class FileWaveIn final : public PacedWaveIn {
 public:
  // Opens a PCM WAV file recorded in `format`: Error when the file cannot be read as one,
  // BadFormat when its format differs.
  static std::unique_ptr<FileWaveIn> Create(Clock& clock, const WaveFormat& format,
                                            const std::string& path, MmResult& error);
  ~FileWaveIn() override;

 private:
  FileWaveIn(Clock& clock, const WaveFormat& format, std::FILE* file, uint32_t dataBytes);
  void Produce(uint8_t* out, size_t n) override;

  std::FILE* file_;
  uint32_t remaining_;
};

}  // namespace kv::mm
