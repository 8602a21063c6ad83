/*
 * Playback and capture waveform devices over ALSA PCM, plus the list of PCMs worth offering.
 * OpenPcm checks the format, opens the PCM non-blocking and configures it with a start threshold
 * at the ring boundary, so a stream runs only after an explicit snd_pcm_start. Each device runs a
 * DeviceWorker with a 5 ms period, and ServiceLocked overrides its hook; Write, Position and
 * Restart call it directly too. For output, `written_` counts stream bytes handed to ALSA and the
 * played position is `written_` minus what ALSA still holds. Pause without hardware support,
 * suspend, underrun and write errors rewind `written_` to the played position so unheard data is
 * fed again. For input, reads fill queued buffers in order and each buffer is finished when full.
 */
#include "platform/alsa_pcm.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <deque>

#include "platform/device_worker.h"
#include "platform/output_queue.h"
#include "platform/wave_checks.h"

namespace kv::mm {
namespace {

// Period passed to StartWorker for both device kinds.
constexpr std::chrono::microseconds kAlsaPoll{5000};
// Requested ring size of 100 ms and period of 25 ms, about four periods; the `_near` setters may
// settle on nearby values.
constexpr unsigned kBufferMicros = 100000;
constexpr unsigned kPeriodMicros = 25000;

// Matches alsa-lib's error-handler signature and does nothing; SilenceAlsaErrors installs it.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Maps a negative errno from snd_pcm_open, e.g. -EBUSY gives Allocated, so a busy card is reported
// rather than waited on.
MmResult OpenError(int err) {
  switch (-err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return MmResult::BadDeviceId;
    case EBUSY:
    case EAGAIN:
      return MmResult::Allocated;
    case ENOMEM:
      return MmResult::NoMem;
    default:
      return MmResult::Error;
  }
}

// Bits per sample to ALSA sample format: 8-bit is unsigned, wider samples are signed
// little-endian, and 24-bit is packed in three bytes. Any other width gives
// SND_PCM_FORMAT_UNKNOWN.
snd_pcm_format_t AlsaFormat(uint16_t bits) {
  switch (bits) {
    case 8:
      return SND_PCM_FORMAT_U8;
    case 16:
      return SND_PCM_FORMAT_S16_LE;
    case 24:
      return SND_PCM_FORMAT_S24_3LE;
    case 32:
      return SND_PCM_FORMAT_S32_LE;
    default:
      return SND_PCM_FORMAT_UNKNOWN;
  }
}

// Sets the stream up so that it starts only when told to. Returns BadFormat when the PCM
// cannot take the format, Error for other refusals.
MmResult Configure(snd_pcm_t* pcm, const WaveFormat& format, bool& canPause) {
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  // Starts from the PCM's full configuration space, which the calls below narrow.
  if (snd_pcm_hw_params_any(pcm, hw) < 0) return MmResult::Error;
  unsigned rate = format.samplesPerSec;
  // Access, sample format, channel count and the exact rate (direction 0, not a nearest match)
  // must all be accepted, or the result is BadFormat.
  if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      snd_pcm_hw_params_set_format(pcm, hw, AlsaFormat(format.bitsPerSample)) < 0 ||
      snd_pcm_hw_params_set_channels(pcm, hw, format.channels) < 0 ||
      snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) < 0)
    return MmResult::BadFormat;
  // The `_near` calls write back the values they chose and their results are ignored; only the
  // final install below can fail.
  unsigned bufferTime = kBufferMicros, periodTime = kPeriodMicros;
  snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr);
  snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr);
  // Installing the hardware parameters also leaves the stream prepared.
  if (snd_pcm_hw_params(pcm, hw) < 0) return MmResult::BadFormat;
  // Read from the installed setup; AlsaWaveOut::Pause falls back to drop and prepare when this is
  // false.
  canPause = snd_pcm_hw_params_can_pause(hw) != 0;

  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  snd_pcm_uframes_t boundary = 0;
  // A start threshold equal to the boundary means writes never start the stream on their own;
  // AlsaWaveOut::ServiceLocked and AlsaWaveIn::Start start it explicitly.
  if (snd_pcm_sw_params_current(pcm, sw) < 0 || snd_pcm_sw_params_get_boundary(sw, &boundary) < 0 ||
      snd_pcm_sw_params_set_start_threshold(pcm, sw, boundary) < 0 ||
      snd_pcm_sw_params(pcm, sw) < 0)
    return MmResult::Error;
  return MmResult::Ok;
}

snd_pcm_t* OpenPcm(const std::string& name, snd_pcm_stream_t stream, const WaveFormat& format,
                   bool& canPause, MmResult& result) {
  // `result` is set on every path. The caller owns only a returned handle, because a configuration
  // failure closes the PCM here.
  if (!format.IsValid()) {
    result = MmResult::BadFormat;
    return nullptr;
  }
  SilenceAlsaErrors();
  snd_pcm_t* pcm = nullptr;
  // SND_PCM_NONBLOCK also makes later reads and writes return -EAGAIN instead of waiting, which
  // Feed and AlsaWaveIn::ServiceLocked expect.
  int err = snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK);
  if (err < 0) {
    result = OpenError(err);
    return nullptr;
  }
  result = Configure(pcm, format, canPause);
  if (result != MmResult::Ok) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// Playback device. Queued headers live in `queue_`, and the offsets `written_`, `queue_.played()`
// and `queue_.end()` are byte positions in the stream since the last Reset.
class AlsaWaveOut final : public WaveOut, DeviceWorker {
 public:
  AlsaWaveOut(Clock& clock, snd_pcm_t* pcm, const WaveFormat& format, bool canPause)
      : DeviceWorker(clock), pcm_(pcm), format_(format), canPause_(canPause) {
    // Started last, after every member is initialised, because the worker may call ServiceLocked
    // at once.
    StartWorker(kAlsaPoll);
  }
  ~AlsaWaveOut() override {
    // The worker is stopped before the PCM is dropped and closed, so no service runs on a closed
    // handle. The queued headers are then given back.
    StopWorker();
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    queue_.ReturnAll();
  }

  const WaveFormat& Format() const override { return format_; }

  MmResult Write(WaveHeader& header) override {
    std::lock_guard lock(mutex_);
    if (MmResult r = CheckHeader(header, format_); r != MmResult::Ok) return r;
    queue_.Push(header);
    // `dry_` is set when the ring ran empty while playing, so the first write after that counts
    // one underrun. A paused stream that is merely empty counts none.
    if (dry_ && !paused_) ++underruns_;
    dry_ = false;
    // Feeds at once instead of waiting up to one poll period.
    ServiceLocked();
    return MmResult::Ok;
  }

  MmResult Pause() override {
    std::lock_guard lock(mutex_);
    // Brings the played position up to date before a possible drop, so the rewind below starts
    // from what was actually heard.
    UpdatePlayed();
    if (!paused_ && snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) {
      if (canPause_ && snd_pcm_pause(pcm_, 1) == 0) {
        hwPaused_ = true;
      } else {
        // No pause in this PCM: drop what it holds and feed it again on restart.
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
        // The dropped ring is lost, so feeding resumes from the played position. When the stream
        // was not running, only the flag changes.
        written_ = queue_.played();
      }
    }
    // `paused_` stops ServiceLocked from starting the stream; Feed still fills the ring unless the
    // hardware is paused.
    paused_ = true;
    return MmResult::Ok;
  }

  MmResult Restart() override { return RestartAt(clock_.NowMicros()); }

  // The target time is ignored and playback resumes at once. ServiceLocked then starts a prepared
  // stream that has unplayed data.
  MmResult RestartAt(int64_t) override {
    std::lock_guard lock(mutex_);
    paused_ = false;
    if (hwPaused_) {
      snd_pcm_pause(pcm_, 0);
      hwPaused_ = false;
    }
    ServiceLocked();
    return MmResult::Ok;
  }

  // `paused_` and `underruns_` are left unchanged; all queued headers are returned and the write
  // offset goes back to zero.
  MmResult Reset() override {
    std::lock_guard lock(mutex_);
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    hwPaused_ = false;
    queue_.ReturnAll();
    written_ = 0;
    dry_ = false;
    return MmResult::Ok;
  }

  uint64_t Position() override {
    std::lock_guard lock(mutex_);
    // Serviced first so the position reflects the card's current delay.
    ServiceLocked();
    return queue_.played();
  }

  uint32_t Underruns() override {
    std::lock_guard lock(mutex_);
    return underruns_;
  }

  std::string Fault() override {
    std::lock_guard lock(mutex_);
    return fault_;
  }

 private:
  // Gives the stream up: the engine sees the fault and stops playing.
  void Fail(int err) {
    // Only the first error message is kept. Once it is set, ServiceLocked does nothing, so the
    // device stays silent for good.
    if (fault_.empty()) fault_ = snd_strerror(err);
  }

  // Brings the stream back after a suspend or a write error; a failure is final.
  bool Recover(int err) {
    // The last argument keeps snd_pcm_recover silent. It handles underrun, suspend and
    // interrupted-call errors; anything else ends in Fail.
    if (snd_pcm_recover(pcm_, err, 1) == 0) return true;
    Fail(err);
    return false;
  }

  void UpdatePlayed() {
    snd_pcm_state_t state = snd_pcm_state(pcm_);
    if (state == SND_PCM_STATE_XRUN) {
      // Ran dry: everything written has been heard.
      snd_pcm_prepare(pcm_);
      queue_.MarkPlayed(written_);
      dry_ = true;
      return;
    }
    if (state == SND_PCM_STATE_DISCONNECTED) {
      Fail(-ENODEV);
      return;
    }
    if (state == SND_PCM_STATE_SUSPENDED) {
      // The machine slept: what the card held is lost; feed it again from what was heard.
      if (!Recover(-ESTRPIPE)) return;
      written_ = queue_.played();
      return;
    }
    // Only a running stream moves; a prepared or paused one has played nothing more.
    if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_DRAINING) return;
    // The delay is frames still to be heard. For example, with `written_` at 40000 and 5000 frames
    // held at a 4-byte block, `held` is 20000 and the played position becomes 20000. A negative
    // delay counts as zero held, and more held than written counts as nothing played.
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0) return;
    uint64_t held =
        static_cast<uint64_t>(std::max<snd_pcm_sframes_t>(delay, 0)) * format_.BlockAlign();
    queue_.MarkPlayed(held >= written_ ? 0 : written_ - held);
  }

  void Feed() {
    // Nothing is fed while the hardware is paused or when every queued byte has already been
    // written.
    if (hwPaused_ || written_ >= queue_.end()) return;
    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
    // -EAGAIN means no room yet. Any other error is recovered, and after recovery the ring is
    // refilled from the played position.
    if (avail < 0 && avail != -EAGAIN) {
      if (Recover(static_cast<int>(avail))) written_ = queue_.played();
      return;
    }
    if (avail <= 0) return;
    // The write is capped at the free room in the ring. For example, 1000 free frames at a 4-byte
    // block allow up to 4000 bytes, but never past the end of the queue.
    uint64_t to = std::min<uint64_t>(queue_.end(), written_ + avail * format_.BlockAlign());
    bool stop = false;
    // The range may come back as several contiguous pieces. After a short or failed write the
    // remaining pieces are skipped, so `written_` only ever advances over bytes actually accepted.
    queue_.ForEachSpan(written_, to, [&](const uint8_t* p, size_t n) {
      if (stop) return;
      snd_pcm_sframes_t frames = n / format_.BlockAlign();
      snd_pcm_sframes_t got = snd_pcm_writei(pcm_, p, frames);
      if (got > 0) written_ += static_cast<uint64_t>(got) * format_.BlockAlign();
      if (got != frames) stop = true;
      if (got < 0 && got != -EAGAIN) {
        // -EPIPE is an underrun during the write.
        if (got == -EPIPE) {
          // Ran dry: everything written has been heard.
          queue_.MarkPlayed(written_);
          dry_ = true;
        }
        // Whatever else the card held is gone after a recovery: feed again from what was heard.
        if (Recover(static_cast<int>(got))) written_ = queue_.played();
      }
    });
  }

  void ServiceLocked() override {
    // The fault is checked again after UpdatePlayed, because a disconnect or a failed recovery can
    // set it there.
    if (!fault_.empty()) return;
    UpdatePlayed();
    if (!fault_.empty()) return;
    Feed();
    // Explicit start is needed because of the boundary start threshold. A prepared stream here is
    // either new or back from an underrun, drop or recovery, and it starts only when not paused
    // and holding unplayed bytes.
    if (!paused_ && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED && written_ > queue_.played())
      snd_pcm_start(pcm_);
  }

  snd_pcm_t* pcm_;
  WaveFormat format_;
  bool canPause_;
  OutputQueue queue_;
  uint64_t written_ = 0;  // stream bytes handed to ALSA
  // Starts true so a new device is open but silent until Restart.
  bool paused_ = true;
  // True only when snd_pcm_pause succeeded; RestartAt must unpause before Feed writes again.
  bool hwPaused_ = false;
  bool dry_ = false;  // ran out of data while playing
  uint32_t underruns_ = 0;
  std::string fault_;
};

// Capture device. Queued headers are filled front to back, and ServiceLocked reads only while the
// device is started.
class AlsaWaveIn final : public WaveIn, DeviceWorker {
 public:
  AlsaWaveIn(Clock& clock, snd_pcm_t* pcm, const WaveFormat& format)
      : DeviceWorker(clock), pcm_(pcm), format_(format) {
    StartWorker(kAlsaPoll);
  }
  ~AlsaWaveIn() override {
    StopWorker();
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    // Every buffer still queued, including a partly filled one, is marked done so its owner stops
    // waiting on it.
    for (WaveHeader* h : buffers_) Finish(*h);
  }

  const WaveFormat& Format() const override { return format_; }

  MmResult AddBuffer(WaveHeader& header) override {
    std::lock_guard lock(mutex_);
    if (MmResult r = CheckHeader(header, format_); r != MmResult::Ok) return r;
    // Counters are reset before the header is queued, so a reused header starts empty.
    header.done.store(false, std::memory_order_relaxed);
    header.bytesRecorded.store(0, std::memory_order_relaxed);
    header.queued.store(true, std::memory_order_relaxed);
    buffers_.push_back(&header);
    return MmResult::Ok;
  }

  MmResult Start() override {
    std::lock_guard lock(mutex_);
    if (!started_) {
      // After Stop or Reset the stream is already prepared; otherwise it is prepared here before
      // the explicit start. A second Start while running does nothing.
      if (snd_pcm_state(pcm_) != SND_PCM_STATE_PREPARED) snd_pcm_prepare(pcm_);
      if (snd_pcm_start(pcm_) < 0) return MmResult::Error;
      started_ = true;
    }
    return MmResult::Ok;
  }

  MmResult Stop() override {
    std::lock_guard lock(mutex_);
    // Pending frames are read before the drop, so the last captured audio reaches the buffers.
    StopLocked();
    return MmResult::Ok;
  }

  MmResult Reset() override {
    std::lock_guard lock(mutex_);
    StopLocked();
    // Unlike Stop, every queued buffer is handed back, and the recorded byte count starts again at
    // zero.
    for (WaveHeader* h : buffers_) Finish(*h);
    buffers_.clear();
    recorded_ = 0;
    return MmResult::Ok;
  }

  uint64_t Position() override {
    std::lock_guard lock(mutex_);
    // Counts only bytes stored in buffers, not frames thrown away into scratch.
    ServiceLocked();
    return recorded_;
  }

 private:
  static void Finish(WaveHeader& h) {
    h.queued.store(false, std::memory_order_relaxed);
    // `done` is published last with release ordering, so a reader that sees it also sees `queued`
    // and `bytesRecorded`.
    h.done.store(true, std::memory_order_release);
  }

  void StopLocked() {
    ServiceLocked();
    if (started_) {
      snd_pcm_drop(pcm_);
      snd_pcm_prepare(pcm_);
      started_ = false;
    }
    // A partly filled front buffer is handed back with what it holds; empty buffers stay queued
    // for the next Start.
    if (!buffers_.empty() && filled_ > 0) {
      Finish(*buffers_.front());
      buffers_.pop_front();
      filled_ = 0;
    }
  }

  void ServiceLocked() override {
    if (!started_) return;
    // After an overrun the lost frames are gone; the stream is prepared and started again so
    // capture continues.
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_XRUN) {
      snd_pcm_prepare(pcm_);
      snd_pcm_start(pcm_);
    }
    const uint32_t align = format_.BlockAlign();
    for (;;) {
      snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
      // Stops when nothing is ready, or on an error such as -EAGAIN; the next service tries again.
      if (avail <= 0) return;
      uint8_t* target;
      snd_pcm_uframes_t frames;
      if (buffers_.empty()) {
        // Nowhere to put it: read into scratch so the ring does not overflow.
        scratch_.resize(4096 * align);
        target = scratch_.data();
        // Frames are discarded in reads of up to 4096 frames while no buffer is queued.
        frames = std::min<snd_pcm_uframes_t>(avail, 4096);
      } else {
        WaveHeader& h = *buffers_.front();
        target = h.data + filled_;
        // Limited to the whole frames left in the front buffer. For example, a length of 10000
        // with 8000 filled at a 4-byte block allows 500 frames.
        frames = std::min<snd_pcm_uframes_t>(avail, (h.length - filled_) / align);
      }
      snd_pcm_sframes_t got = snd_pcm_readi(pcm_, target, frames);
      if (got <= 0) return;
      if (buffers_.empty()) continue;
      WaveHeader& h = *buffers_.front();
      filled_ += static_cast<uint32_t>(got) * align;
      recorded_ += static_cast<uint64_t>(got) * align;
      h.bytesRecorded.store(filled_, std::memory_order_release);
      // A full buffer is finished and the next read goes into the following one.
      if (filled_ == h.length) {
        Finish(h);
        buffers_.pop_front();
        filled_ = 0;
      }
    }
  }

  snd_pcm_t* pcm_;
  WaveFormat format_;
  std::deque<WaveHeader*> buffers_;
  std::vector<uint8_t> scratch_;
  // Bytes already stored in the front buffer; reset to zero each time a buffer is finished.
  uint32_t filled_ = 0;
  uint64_t recorded_ = 0;
  bool started_ = false;
};

std::string OneLine(const char* text) {
  // A null description becomes empty. Newlines become spaces so the text fits on one menu line.
  std::string s = text ? text : "";
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

}  // namespace

void SilenceAlsaErrors() {
  // Installs the handler for the whole process; later calls install it again.
  snd_lib_error_set_handler(QuietAlsa);
}

std::vector<AlsaPcmName> ListAlsaPcms(bool capture) {
  SilenceAlsaErrors();
  const snd_pcm_stream_t stream = capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
  std::vector<AlsaPcmName> list;
  snd_pcm_t* probe = nullptr;
  // Probes the default PCM once. A busy PCM (-EBUSY) still exists and is listed.
  int err = snd_pcm_open(&probe, "default", stream, SND_PCM_NONBLOCK);
  if (err == 0) snd_pcm_close(probe);
  if (err == 0 || err == -EBUSY) list.push_back({"default", "Default sound device"});

  // Sound servers are named in the configuration hints rather than as cards.
  void** hints = nullptr;
  // Hints are skipped when the default PCM does not exist. A hint without IOID serves both
  // directions.
  if (err != -ENOENT && snd_device_name_hint(-1, "pcm", &hints) == 0) {
    for (void** h = hints; *h != nullptr; ++h) {
      char* name = snd_device_name_get_hint(*h, "NAME");
      char* desc = snd_device_name_get_hint(*h, "DESC");
      char* io = snd_device_name_get_hint(*h, "IOID");
      std::string n = name ? name : "";
      bool wanted = (n == "pulse" || n == "pipewire") &&
                    (io == nullptr || std::string(io) == (capture ? "Input" : "Output"));
      if (wanted) list.push_back({n, OneLine(desc)});
      // Each hint string is allocated by alsa-lib and freed here, whether or not it was used.
      std::free(name);
      std::free(desc);
      std::free(io);
    }
    snd_device_name_free_hint(hints);
  }

  int card = -1;
  // snd_card_next sets `card` to -1 after the last card. A card whose control device will not open
  // is skipped.
  while (snd_card_next(&card) == 0 && card >= 0) {
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, ("hw:" + std::to_string(card)).c_str(), 0) < 0) continue;
    snd_ctl_card_info_t* cardInfo;
    snd_ctl_card_info_alloca(&cardInfo);
    std::string cardName = snd_ctl_card_info(ctl, cardInfo) == 0
                               ? snd_ctl_card_info_get_name(cardInfo)
                               : "Card " + std::to_string(card);
    int device = -1;
    while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
      snd_pcm_info_t* info;
      snd_pcm_info_alloca(&info);
      snd_pcm_info_set_device(info, static_cast<unsigned>(device));
      snd_pcm_info_set_subdevice(info, 0);
      snd_pcm_info_set_stream(info, stream);
      // Devices without a stream in the wanted direction fail this query and are skipped.
      if (snd_ctl_pcm_info(ctl, info) < 0) continue;
      // Listed through plughw so the plug layer can convert to the device's native format and
      // rate.
      list.push_back({"plughw:" + std::to_string(card) + "," + std::to_string(device),
                      cardName + ": " + snd_pcm_info_get_name(info)});
    }
    snd_ctl_close(ctl);
  }
  return list;
}

std::unique_ptr<WaveOut> OpenAlsaWaveOut(Clock& clock, const std::string& pcm,
                                         const WaveFormat& format, MmResult& result) {
  bool canPause = false;
  snd_pcm_t* handle = OpenPcm(pcm, SND_PCM_STREAM_PLAYBACK, format, canPause, result);
  if (handle == nullptr) return nullptr;
  // The device takes ownership of the handle; `result` was already set to Ok by OpenPcm.
  return std::make_unique<AlsaWaveOut>(clock, handle, format, canPause);
}

std::unique_ptr<WaveIn> OpenAlsaWaveIn(Clock& clock, const std::string& pcm,
                                       const WaveFormat& format, MmResult& result) {
  bool canPause = false;
  // `canPause` is filled in but not used for capture.
  snd_pcm_t* handle = OpenPcm(pcm, SND_PCM_STREAM_CAPTURE, format, canPause, result);
  if (handle == nullptr) return nullptr;
  return std::make_unique<AlsaWaveIn>(clock, handle, format);
}

}  // namespace kv::mm
