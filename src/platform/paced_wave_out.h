#pragma once
// Internal: outputs with no sound card behind them. They consume queued buffers at the rate the
// format would play, timed by the device system's clock: the null output discards the sound,
// the capture output appends every byte it plays to a WAV file.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/device_worker.h"
#include "platform/output_queue.h"
#include "platform/wave_device.h"

namespace kv::mm {

class PacedWaveOut : public WaveOut, protected DeviceWorker {
 public:
  PacedWaveOut(Clock& clock, const WaveFormat& format);
  ~PacedWaveOut() override;
  // Starts the feeding thread; called once the object is fully built.
  void Launch();

  const WaveFormat& Format() const override { return format_; }
  MmResult Write(WaveHeader& header) override;
  MmResult Pause() override;
  MmResult Restart() override { return RestartAt(clock_.NowMicros()); }
  MmResult RestartAt(int64_t clockMicros) override;
  MmResult Reset() override;
  uint64_t Position() override;
  uint32_t Underruns() override;
  std::string Fault() override;
  // Simulates a sound card that fails: once `bytes` have played the device reports `reason` as
  // its fault and stops. 0 = never.
  void FailAfter(uint64_t bytes, std::string reason);

 protected:
  void ServiceLocked() override;
  // The bytes of stream range [from, to) have just been played.
  virtual void OnPlayed(uint64_t from, uint64_t to) { (void)from, (void)to; }
  const OutputQueue& queue() const { return queue_; }

 private:
  void Reanchor(int64_t now);

  WaveFormat format_;
  OutputQueue queue_;
  bool paused_ = true;
  int64_t anchorTime_ = 0;  // clock time at which the stream stood at anchorPos_
  uint64_t anchorPos_ = 0;
  bool dry_ = false;  // ran out of data while playing
  uint32_t underruns_ = 0;
  uint64_t failAfter_ = 0;
  std::string failReason_;
  std::string fault_;
};

class CaptureWaveOut final : public PacedWaveOut {
 public:
  // Creates the file; nullptr result with `error` set when it cannot be written. `busy` is set
  // while the output exists (Allocated when it is set already).
  static std::unique_ptr<CaptureWaveOut> Create(Clock& clock, const WaveFormat& format,
                                                const std::string& path,
                                                std::shared_ptr<std::atomic<bool>> busy,
                                                MmResult& error);
  ~CaptureWaveOut() override;

 private:
  CaptureWaveOut(Clock& clock, const WaveFormat& format, std::FILE* file,
                 std::shared_ptr<std::atomic<bool>> busy);
  void OnPlayed(uint64_t from, uint64_t to) override;

  std::FILE* file_;
  std::shared_ptr<std::atomic<bool>> busy_;
  uint64_t written_ = 0;
};

}  // namespace kv::mm
