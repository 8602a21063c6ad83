/*
 * Simulates a recording device paced by the clock: each service works out how many bytes the
 * format would have captured since the start anchor and writes that many from Produce into the
 * queued buffers in order, finishing each when full. All state is guarded by mutex_. FileWaveIn
 * overrides Produce to take the bytes from a PCM WAV file's data, with silence once they run out.
 */
#include "platform/paced_wave_in.h"

#include <algorithm>
#include <cstring>

#include "platform/pcm_wav.h"
#include "platform/wave_checks.h"

namespace kv::mm {
namespace {
constexpr std::chrono::microseconds kPacedPoll{2000};

void Finish(WaveHeader& h) {
  h.queued.store(false, std::memory_order_relaxed);
  h.done.store(true, std::memory_order_release);
}
}  // namespace

PacedWaveIn::PacedWaveIn(Clock& clock, const WaveFormat& format)
    : DeviceWorker(clock), format_(format) {}

PacedWaveIn::~PacedWaveIn() {
  StopWorker();
  for (WaveHeader* h : buffers_) Finish(*h);
}

void PacedWaveIn::Launch() {
  StartWorker(kPacedPoll);
}

void PacedWaveIn::Produce(uint8_t* out, size_t n) {
  // Silence is 0x80 for unsigned 8-bit samples and 0 for signed wider ones; a null out discards.
  if (out != nullptr) std::memset(out, format_.bitsPerSample == 8 ? 0x80 : 0, n);
}

void PacedWaveIn::ServiceLocked() {
  if (!started_) return;
  // Whole frames are multiplied by the block align, so the target stays frame-aligned from the
  // anchor.
  uint64_t target = anchorPos_ + FramesIn(clock_.NowMicros() - anchorTime_, format_.samplesPerSec) *
                                     format_.BlockAlign();
  while (produced_ < target) {
    uint64_t need = target - produced_;
    if (buffers_.empty()) {
      // Sound with nowhere to go is lost, as on a real card.
      Produce(nullptr, static_cast<size_t>(need));
      // produced_ still advances, so a buffer added later gets sound from its own time.
      produced_ = target;
      break;
    }
    WaveHeader& h = *buffers_.front();
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(need, h.length - filled_));
    Produce(h.data + filled_, n);
    filled_ += n;
    produced_ += n;
    recorded_ += n;
    h.bytesRecorded.store(filled_, std::memory_order_release);
    if (filled_ == h.length) {
      Finish(h);
      buffers_.pop_front();
      filled_ = 0;
    }
  }
}

MmResult PacedWaveIn::AddBuffer(WaveHeader& header) {
  std::lock_guard lock(mutex_);
  if (MmResult r = CheckHeader(header, format_); r != MmResult::Ok) return r;
  // Servicing first means the time that passed before this buffer arrived is not written into it.
  ServiceLocked();
  header.done.store(false, std::memory_order_relaxed);
  header.bytesRecorded.store(0, std::memory_order_relaxed);
  header.queued.store(true, std::memory_order_relaxed);
  buffers_.push_back(&header);
  return MmResult::Ok;
}

MmResult PacedWaveIn::Start() {
  return StartAt(clock_.NowMicros());
}

MmResult PacedWaveIn::StartAt(int64_t clockMicros) {
  std::lock_guard lock(mutex_);
  // A second Start keeps the first anchor; anchoring at produced_ makes a restart skip the stopped
  // time.
  if (!started_) {
    started_ = true;
    anchorTime_ = clockMicros;
    anchorPos_ = produced_;
  }
  return MmResult::Ok;
}

void PacedWaveIn::StopLocked() {
  ServiceLocked();
  started_ = false;
  // A partly filled buffer is returned at Stop, and its bytesRecorded tells how much it holds.
  if (!buffers_.empty() && filled_ > 0) {
    Finish(*buffers_.front());
    buffers_.pop_front();
    filled_ = 0;
  }
}

MmResult PacedWaveIn::Stop() {
  std::lock_guard lock(mutex_);
  StopLocked();
  return MmResult::Ok;
}

MmResult PacedWaveIn::Reset() {
  std::lock_guard lock(mutex_);
  StopLocked();
  for (WaveHeader* h : buffers_) Finish(*h);
  buffers_.clear();
  produced_ = recorded_ = 0;
  return MmResult::Ok;
}

uint64_t PacedWaveIn::Position() {
  std::lock_guard lock(mutex_);
  ServiceLocked();
  // Counts only the bytes that reached a buffer.
  return recorded_;
}

std::unique_ptr<FileWaveIn> FileWaveIn::Create(Clock& clock, const WaveFormat& format,
                                               const std::string& path, MmResult& error) {
  // An empty path, or any failure to open, read the header or seek, gives Error; a mismatched
  // format gives BadFormat.
  std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = MmResult::Error;
    return nullptr;
  }
  PcmWavInfo info;
  std::string why;
  if (!ReadPcmWavInfo(file, info, why) ||
      std::fseek(file, static_cast<long>(info.dataOffset), SEEK_SET) != 0) {
    std::fclose(file);
    error = MmResult::Error;
    return nullptr;
  }
  if (info.format.channels != format.channels ||
      info.format.bitsPerSample != format.bitsPerSample ||
      info.format.samplesPerSec != format.samplesPerSec) {
    std::fclose(file);
    error = MmResult::BadFormat;
    return nullptr;
  }
  error = MmResult::Ok;
  return std::unique_ptr<FileWaveIn>(new FileWaveIn(clock, format, file, info.dataBytes));
}

FileWaveIn::FileWaveIn(Clock& clock, const WaveFormat& format, std::FILE* file, uint32_t dataBytes)
    : PacedWaveIn(clock, format), file_(file), remaining_(dataBytes) {}

FileWaveIn::~FileWaveIn() {
  StopWorker();
  std::fclose(file_);
}

void FileWaveIn::Produce(uint8_t* out, size_t n) {
  size_t fromFile = std::min<size_t>(n, remaining_);
  size_t got = 0;
  if (out != nullptr) {
    got = std::fread(out, 1, fromFile, file_);
  } else if (fromFile > 0 && std::fseek(file_, static_cast<long>(fromFile), SEEK_CUR) == 0) {
    got = fromFile;
  }
  // A short read or failed seek ends the data: asked for 100 with 60 read, remaining_ becomes 0
  // and the other 40 bytes are silence.
  remaining_ = got < fromFile ? 0 : static_cast<uint32_t>(remaining_ - got);
  if (out != nullptr && got < n) PacedWaveIn::Produce(out + got, n - got);
}

}  // namespace kv::mm
