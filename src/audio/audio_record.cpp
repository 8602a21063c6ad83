/*
 * Records the input device into a new 16-bit stereo WAV file while bars play back.
 * RecordSampleFile writes the RIFF, fmt and data chunk headers and starts playback. Playback then
 * calls StartRecordingInput to open the input and queue two one-bar buffers, CollectRecordBuffer
 * on each tick to append finished bars and requeue them, and FinishRecording at the end. The
 * buffers alternate through RecordState::current, and each is marked free or tagged with its bar
 * and sequence. Every exit closes the file and patches its chunk sizes from the real file length.
 */
#include "audio/audio_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include "audio/audio_devices.h"
#include "audio/mixer.h"
#include "audio/wav_export.h"
#include "audio/wav_file.h"
#include "song/config.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Bytes per frame: two channels of two bytes. Recorded lengths are rounded down to whole frames
// with it.
constexpr uint32_t kRecordFrameBytes = 4;  // 16-bit stereo

RecordState& RecordOf(Studio& studio) {
  return MixerOf(studio).record;
}

// Writes the sizes of the RIFF and "data" chunks from what the file really holds (whole
// frames), so that the file is valid however its writing ended.
void SealWavFile(const std::string& path, uint32_t dataOffset) {
  // The file is reopened by path after RiffClose, so the sizes are patched in what was actually
  // flushed.
  const int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) return;
  struct stat st {};
  // The file must at least reach the data offset, and the offset must lie past the 12-byte RIFF
  // header.
  if (::fstat(fd, &st) == 0 && dataOffset >= 12 &&
      static_cast<uint64_t>(st.st_size) >= dataOffset) {
    uint64_t bytes = static_cast<uint64_t>(st.st_size) - dataOffset;
    // The length is capped so both 32-bit sizes fit, then cut to whole frames. Example: 1003 data
    // bytes become 1000 and the file is truncated to match.
    bytes =
        std::min<uint64_t>(bytes, 0xFFFFFF00u - dataOffset) / kRecordFrameBytes * kRecordFrameBytes;
    if (::ftruncate(fd, static_cast<off_t>(dataOffset + bytes)) == 0) {
      // RIFF size counts everything after its 8-byte header: the data offset minus 8, plus the
      // data.
      const uint32_t riffSize = static_cast<uint32_t>(dataOffset - 8 + bytes);
      const uint32_t dataSize = static_cast<uint32_t>(bytes);
      (void)!::pwrite(fd, &riffSize, 4, 4);
      (void)!::pwrite(fd, &dataSize, 4, dataOffset - 4);
    }
  }
  ::close(fd);
}

// Closes the file and leaves it valid; false when buffered data could not be written.
bool CloseRecordFile(RecordState& r) {
  if (!RiffIsOpen(r.file)) return true;
  const uint32_t dataOffset = r.data.dataOffset;
  // The data offset is read before closing, and sealing needs the close to have flushed the
  // buffered writes.
  const bool flushed = RiffClose(r.file);
  SealWavFile(r.path, dataOffset);
  return flushed;
}

void ReleaseInput(Studio& studio) {
  AudioDevices& d = DevicesOf(studio);
  if (d.input) {
    d.input->Reset();  // every queued buffer is given back before the buffers go
    d.input.reset();
  }
  d.recordingOpen = false;
}

void FreeRecordBuffers(RecordState& r) {
  for (RecordBuffer& b : r.buffers) {
    b.data.reset();
    // Marking each buffer free stops CurrentBufferDone from reporting it again.
    b.bar = kRecordBufferFree;
  }
  r.buffersAllocated = false;
}

// Example: first 2, last 5, looping: bar 5 is followed by 2. Without looping it is followed by 6.
int NextRecordBar(const PlayRange& range, int bar) {
  return bar < range.last ? bar + 1 : range.loop ? range.first : bar + 1;
}

void QueueRecordBuffer(Studio& studio, int index, int bar, int sequence) {
  RecordState& r = RecordOf(studio);
  RecordBuffer& b = r.buffers[index];
  b.header.data = b.data.get();
  // One buffer holds exactly one bar of frames.
  b.header.length = static_cast<uint32_t>(r.samplesPerBar) * kRecordFrameBytes;
  b.bar = bar;
  b.sequence = sequence;
  AudioDevices& d = DevicesOf(studio);
  // A buffer the input did not accept is marked free again, so it is never waited for or
  // collected.
  if (!d.input || d.input->AddBuffer(b.header) != mm::MmResult::Ok) {
    b.bar = kRecordBufferFree;
    studio.user.ShowMessage(kMsgPreparingRecordHeader, studio.appTitle, Icon::Stop);
  }
}

// Stops everything after the file could not be written; the file keeps what was written.
void RecordWriteFailed(Studio& studio) {
  RecordState& r = RecordOf(studio);
  // The input is reset before its buffers are freed, so no queued buffer is still in use when its
  // memory goes.
  ReleaseInput(studio);
  FreeRecordBuffers(r);
  CloseRecordFile(r);
  r.active = false;
  r.writeFailed = true;
  StopPlayback(studio);
  studio.user.ShowMessage(kMsgWritingFile, r.path, Icon::Warning);
}

// Appends a finished buffer's recorded bytes in four pieces, updating the display between
// them. false after a write failure.
bool AppendRecordedBar(Studio& studio, RecordBuffer& b) {
  RecordState& r = RecordOf(studio);
  // Only whole frames are written. The acquire load pairs with the input filling the buffer.
  const uint32_t bytes = b.header.bytesRecorded.load(std::memory_order_acquire) /
                         kRecordFrameBytes * kRecordFrameBytes;
  // Example: 1000 bytes give three pieces of 248 and a last piece of 256, so every piece holds
  // whole frames.
  const uint32_t piece = bytes / 4 / kRecordFrameBytes * kRecordFrameBytes;
  uint32_t written = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t n = i < 3 ? piece : bytes - written;
    if (n > 0 && RiffWrite(r.file, b.data.get() + written, n) != n) return false;
    written += n;
    if (i < 3 && IsPlaying(studio)) UpdatePlayDisplay(studio);
  }
  return true;
}

bool CurrentBufferDone(RecordState& r) {
  const RecordBuffer& b = r.buffers[r.current];
  // A free buffer is never done, even if its done flag is left over.
  return b.bar != kRecordBufferFree && b.header.done.load(std::memory_order_acquire);
}

}  // namespace

// Any other setting, including 0, uses the song's playback rate.
int RecordingRate(int setting, int songRate) {
  switch (setting) {
    case 1:
      return 44100;
    case 2:
      return 22050;
    case 3:
      return 11025;
    default:
      return songRate;
  }
}

bool IsRecording(Studio& studio) {
  return studio.mixer && studio.mixer->record.active;
}

int RecordSampleFile(Studio& studio, const std::string& path, const PlayRange& range) {
  if (IsActiveSampleFile(studio, path)) {
    studio.user.ShowMessage(kMsgActiveFile, path, Icon::Warning);
    return 0;
  }
  StopPlayback(studio);
  const Song& song = studio.song;
  // A tempo of 0 would divide by zero when sizing a bar.
  if (song.settings.tempo == 0) return 0;
  RecordState& r = RecordOf(studio);
  r.path = path;
  r.rate =
      static_cast<uint32_t>(RecordingRate(ConfigOf(studio).options.recordFileFrequency,
                                          static_cast<int>(PlaybackRate(song.settings.frequency))));
  // Frames per bar from rate and tempo. Example: 44100 Hz at tempo 120 gives 44100 * 2400 / 120 =
  // 882000.
  r.samplesPerBar = static_cast<int>(int64_t{r.rate} * 2400 / song.settings.tempo);
  if (r.samplesPerBar <= 0) return 0;
  if (!RiffOpen(r.file, path, RiffMode::Create)) {
    studio.user.ShowMessage(kMsgCreatingFile, path, Icon::Warning);
    return 0;
  }
  // The RIFF and data chunks are kept in RecordState because the data chunk's offset is needed
  // when sealing.
  r.riff = RiffChunk{};
  r.riff.id = kFourCCRiff;
  r.riff.formType = FourCC('W', 'A', 'V', 'E');
  RiffChunk fmt;
  fmt.id = FourCC('f', 'm', 't', ' ');
  const WavFormat format{kWavFormatPcm,
                         2,
                         r.rate,
                         r.rate * kRecordFrameBytes,
                         static_cast<uint16_t>(kRecordFrameBytes),
                         16};
  r.data = RiffChunk{};
  r.data.id = FourCC('d', 'a', 't', 'a');
  // The order builds the file: RIFF, fmt with its format, ascend out of fmt, then open data, which
  // the recorded bars follow.
  if (!RiffCreateChunk(r.file, r.riff) || !RiffCreateChunk(r.file, fmt) ||
      RiffWrite(r.file, &format, sizeof format) != sizeof format || !RiffAscend(r.file, fmt) ||
      !RiffCreateChunk(r.file, r.data)) {
    CloseRecordFile(r);
    studio.user.ShowMessage(kMsgWritingFile, path, Icon::Warning);
    return 0;
  }
  r.active = true;
  r.writeFailed = false;
  PlayRange play = range;
  // Reads the 8-bit recording flag into the playback range.
  play.eightBit = GetFlag(ConfigOf(studio), Flag::kEightBitRecord);
  if (!StartPlayback(studio, play)) {
    FinishRecording(studio);
    return 0;
  }
  // Playback may have ended the recording already, for example when the input failed to open.
  return IsRecording(studio) ? 1 : 0;
}

int StartRecordingInput(Studio& studio) {
  RecordState& r = RecordOf(studio);
  // Playback that is not recording goes ahead.
  if (!r.active) return 1;
  const MixerState& m = MixerOf(studio);
  AudioDevices& d = DevicesOf(studio);
  const mm::WaveFormat format{2, 16, r.rate};
  std::unique_ptr<mm::WaveIn> in;
  const mm::MmResult opened = d.system->OpenWaveIn(d.inputId, format, in);
  if (opened != mm::MmResult::Ok) {
    // Playback goes on without recording.
    studio.user.ShowMessage(SoundCardErrorText(mm::ToInt(opened)), kSoundCardErrorTitle,
                            Icon::Stop);
    FinishRecording(studio);
    // 1 lets playback continue although recording was abandoned.
    return 1;
  }
  const size_t barBytes = static_cast<size_t>(r.samplesPerBar) * kRecordFrameBytes;
  for (RecordBuffer& b : r.buffers) {
    b.data.reset(new (std::nothrow) uint8_t[barBytes]);
    b.bar = kRecordBufferFree;
  }
  // Only the first two buffers are required, since the two-buffer rotation uses only them.
  if (!r.buffers[0].data || !r.buffers[1].data) {
    FreeRecordBuffers(r);
    in.reset();
    FinishRecording(studio);
    studio.user.ShowMessage(kMsgAllocatingRecordBuffers, studio.appTitle, Icon::Stop);
    return 0;
  }
  r.buffersAllocated = true;
  d.input = std::move(in);
  d.recordingOpen = true;  // started with the outputs
  r.current = 0;
  const PlayRange& range = m.range;
  // Bar start goes into buffer 0; a second bar is queued only when the range has one, or loops.
  QueueRecordBuffer(studio, 0, range.start, 0);
  if (range.last > range.start || range.loop)
    QueueRecordBuffer(studio, 1, NextRecordBar(range, range.start), 1);
  return 1;
}

void CollectRecordBuffer(Studio& studio) {
  RecordState& r = RecordOf(studio);
  if (!r.active || !r.buffersAllocated) return;
  const PlayRange& range = MixerOf(studio).range;
  // Bars in the range, counted from the start bar where playback began.
  const int bars = range.last - range.start + 1;
  // Several bars may have finished since the last tick, so every done buffer is collected in
  // order.
  while (r.active && r.buffersAllocated && CurrentBufferDone(r)) {
    RecordBuffer& b = r.buffers[r.current];
    if (!AppendRecordedBar(studio, b)) {
      RecordWriteFailed(studio);
      return;
    }
    // Example: 4 bars, not looping: sequence 2 gives 2 + 2 >= 4, so its buffer is freed, while
    // sequence 1 is requeued as sequence 3.
    if ((!range.loop && b.sequence + 2 >= bars) || !IsPlaying(studio)) {
      b.bar = kRecordBufferFree;
    } else {
      // The other buffer already holds the next bar, so this one skips ahead two bars.
      QueueRecordBuffer(studio, r.current, NextRecordBar(range, NextRecordBar(range, b.bar)),
                        b.sequence + 2);
    }
    // Buffers alternate, so the next finished bar is always in the other one.
    r.current ^= 1;
  }
}

void FinishRecording(Studio& studio, bool waitForInput) {
  if (!studio.mixer) return;
  RecordState& r = RecordOf(studio);
  if (!r.active) return;
  AudioDevices& d = DevicesOf(studio);
  if (r.buffersAllocated && d.input) {
    // At the end of the bars an input with latency may still be filling the last bar.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // Waits at most 500 ms, polling every 2 ms, and only when the current buffer is queued but not
    // finished.
    while (waitForInput && r.buffers[r.current].bar != kRecordBufferFree && !CurrentBufferDone(r) &&
           std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    d.input->Stop();  // the bar being recorded is kept as far as it got
    // Stopping can finish both queued buffers, so at most two are appended, in order.
    for (int i = 0; i < 2 && CurrentBufferDone(r); ++i) {
      RecordBuffer& b = r.buffers[r.current];
      if (!AppendRecordedBar(studio, b)) {
        RecordWriteFailed(studio);
        return;
      }
      b.bar = kRecordBufferFree;
      r.current ^= 1;
    }
  }
  ReleaseInput(studio);
  FreeRecordBuffers(r);
  r.active = false;
  // A failed flush is reported, but the file was still sealed with what reached it.
  if (!CloseRecordFile(r)) {
    r.writeFailed = true;
    studio.user.ShowMessage(kMsgWritingFile, r.path, Icon::Warning);
  }
}

}  // namespace kv
