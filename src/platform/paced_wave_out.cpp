/*
 * Plays queued buffers with no sound card by marking their bytes played at the rate of the format,
 * timed by the clock. The worker (started by Launch after construction) and every public call
 * service the stream under mutex_, so the position is brought up to date before each call acts.
 * Progress is measured from an anchor, a clock time paired with a played position. The anchor is
 * moved whenever the queue starves, the stream resumes or is reset. The stream starts paused until
 * RestartAt. CaptureWaveOut overrides OnPlayed to append each played span to a WAV file.
 */
#include "platform/paced_wave_out.h"

#include <algorithm>

#include "platform/pcm_wav.h"
#include "platform/wave_checks.h"

namespace kv::mm {
namespace {
// Period handed to StartWorker.
constexpr std::chrono::microseconds kPacedPoll{2000};
}

PacedWaveOut::PacedWaveOut(Clock& clock, const WaveFormat& format)
    : DeviceWorker(clock), format_(format) {}

void PacedWaveOut::Launch() {
  StartWorker(kPacedPoll);
}

// The worker is stopped before the buffers are handed back, so it cannot service a queue that is
// being emptied.
PacedWaveOut::~PacedWaveOut() {
  StopWorker();
  queue_.ReturnAll();
}

void PacedWaveOut::Reanchor(int64_t now) {
  anchorTime_ = now;
  anchorPos_ = queue_.played();
}

// Worked example: at 44100 Hz, 16-bit stereo (BlockAlign 4), if FramesIn gives 441 frames for
// 10000 µs past the anchor, then target = anchorPos_ + 1764 bytes.
void PacedWaveOut::ServiceLocked() {
  int64_t now = clock_.NowMicros();
  // While paused or faulted the position stays frozen, so RestartAt must reanchor before time
  // counts again.
  if (paused_ || !fault_.empty()) return;
  if (queue_.Starved()) {
    // Nothing to play: the stream waits, and resumes from the moment new data arrives.
    Reanchor(now);
    return;
  }
  uint64_t target =
      anchorPos_ + FramesIn(now - anchorTime_, format_.samplesPerSec) * format_.BlockAlign();
  uint64_t from = queue_.played();
  // Time beyond the queued data is dropped, because a starved queue reanchors below.
  if (target > queue_.end()) target = queue_.end();
  // For example, with failAfter_ 1000, from 800 and target 1200, bytes 800..1000 play and then the
  // fault is set; later passes stop at the check above.
  if (failAfter_ > 0 && target >= failAfter_) {
    target = std::max(from, failAfter_);
    fault_ = failReason_;
  }
  // OnPlayed runs before MarkPlayed, so the span is still in the queue when an override reads it.
  if (target > from) {
    OnPlayed(from, target);
    queue_.MarkPlayed(target);
  }
  if (!fault_.empty()) return;
  // The stream ran dry while playing; the next Write counts it as an underrun.
  if (queue_.Starved()) {
    dry_ = true;
    Reanchor(now);
  }
}

MmResult PacedWaveOut::Write(WaveHeader& header) {
  std::lock_guard lock(mutex_);
  if (MmResult r = CheckHeader(header, format_); r != MmResult::Ok) return r;
  // Bytes due before this buffer arrived are played against the old anchor first.
  ServiceLocked();
  bool wasStarved = queue_.Starved();
  queue_.Push(header);
  // If the queue was starved, the wait is not counted as playing time.
  if (wasStarved) Reanchor(clock_.NowMicros());
  if (dry_ && !paused_) ++underruns_;
  dry_ = false;
  return MmResult::Ok;
}

MmResult PacedWaveOut::Pause() {
  std::lock_guard lock(mutex_);
  // Servicing first credits the playback up to the moment of the pause.
  ServiceLocked();
  paused_ = true;
  return MmResult::Ok;
}

MmResult PacedWaveOut::RestartAt(int64_t clockMicros) {
  std::lock_guard lock(mutex_);
  // Only a paused stream is reanchored, so calling this while playing does not shift its timing.
  if (paused_) {
    paused_ = false;
    Reanchor(clockMicros);
  }
  ServiceLocked();
  return MmResult::Ok;
}

MmResult PacedWaveOut::Reset() {
  std::lock_guard lock(mutex_);
  queue_.ReturnAll();
  // Clearing dry_ means the first Write after a reset is not counted as an underrun.
  dry_ = false;
  Reanchor(clock_.NowMicros());
  return MmResult::Ok;
}

uint64_t PacedWaveOut::Position() {
  std::lock_guard lock(mutex_);
  ServiceLocked();
  return queue_.played();
}

uint32_t PacedWaveOut::Underruns() {
  std::lock_guard lock(mutex_);
  return underruns_;
}

std::string PacedWaveOut::Fault() {
  std::lock_guard lock(mutex_);
  return fault_;
}

void PacedWaveOut::FailAfter(uint64_t bytes, std::string reason) {
  std::lock_guard lock(mutex_);
  failAfter_ = bytes;
  failReason_ = std::move(reason);
}

std::unique_ptr<CaptureWaveOut> CaptureWaveOut::Create(Clock& clock, const WaveFormat& format,
                                                       const std::string& path,
                                                       std::shared_ptr<std::atomic<bool>> busy,
                                                       MmResult& error) {
  // The flag is claimed atomically, so only one capture output holds a given flag. It is released
  // on each failure path below and in the destructor.
  if (busy->exchange(true)) {
    error = MmResult::Allocated;
    return nullptr;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // The header is written with size 0 first, and the destructor patches in the real sizes.
  if (file != nullptr && !WritePcmWavHeader(file, format, 0)) {
    std::fclose(file);
    file = nullptr;
  }
  if (file == nullptr) {
    busy->store(false);
    error = MmResult::NotEnabled;
    return nullptr;
  }
  error = MmResult::Ok;
  return std::unique_ptr<CaptureWaveOut>(new CaptureWaveOut(clock, format, file, std::move(busy)));
}

CaptureWaveOut::CaptureWaveOut(Clock& clock, const WaveFormat& format, std::FILE* file,
                               std::shared_ptr<std::atomic<bool>> busy)
    : PacedWaveOut(clock, format), file_(file), busy_(std::move(busy)) {}

CaptureWaveOut::~CaptureWaveOut() {
  // The worker is stopped first, so no OnPlayed write can race with patching the header. If the
  // seek fails, the header keeps its zero sizes.
  StopWorker();
  // Fix the sizes now that the length is known (a WAV holds at most 4 GB of data).
  uint32_t bytes = written_ > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(written_);
  if (std::fseek(file_, 0, SEEK_SET) == 0) WritePcmWavHeader(file_, Format(), bytes);
  std::fclose(file_);
  busy_->store(false);
}

void CaptureWaveOut::OnPlayed(uint64_t from, uint64_t to) {
  // written_ adds what fwrite actually wrote, so after a short write the patched size still
  // matches the file.
  queue().ForEachSpan(
      from, to, [this](const uint8_t* p, size_t n) { written_ += std::fwrite(p, 1, n, file_); });
}

}  // namespace kv::mm
