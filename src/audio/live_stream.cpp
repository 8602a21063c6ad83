/*
 * Streams live notes through a fixed ring of kBlocks blocks carved from one buffer. Service
 * refills each block in ring order once its header is marked done, and queues it on the device.
 * With a real-time clock a thread calls Service every poll; otherwise each clock advance does.
 * Fill starts each block from silence, then adds the synth's sound and then the voices.
 */
#include "audio/live_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "audio/audio_devices.h"
#include "audio/live_voices.h"
#include "song/song_model.h"

namespace kv {

namespace {
constexpr auto kPoll = std::chrono::milliseconds(2);
}

LiveStream::LiveStream(mm::Clock& clock, std::unique_ptr<mm::WaveOut> out, LiveVoices* voices,
                       std::unique_ptr<LiveSource> synth)
    : clock_(clock), out_(std::move(out)), voices_(voices), synth_(std::move(synth)) {
  const mm::WaveFormat& f = out_->Format();
  // At 44100 Hz this gives 44100 x 10 / 1000 = 441 frames a block; very low rates still get 16.
  blockFrames_ = std::max<int>(static_cast<int>(f.samplesPerSec) * kBlockMs / 1000, 16);
  data_ = std::make_unique<int16_t[]>(static_cast<size_t>(blockFrames_) * 2 * kBlocks);
  for (int b = 0; b < kBlocks; ++b) {
    mm::WaveHeader& h = headers_[static_cast<size_t>(b)];
    // Block b starts b x blockFrames_ x 2 values in, two int16 per stereo frame.
    h.data = reinterpret_cast<uint8_t*>(data_.get() + static_cast<size_t>(b) * blockFrames_ * 2);
    h.length = static_cast<uint32_t>(blockFrames_) * f.BlockAlign();
    h.done.store(true);  // free to fill
  }
  Service();  // queued while paused, so that the device starts with every block
  out_->Restart();
  if (clock_.IsRealTime()) {
    thread_ = std::thread([this] {
      while (!stop_.load(std::memory_order_acquire)) {
        Service();
        std::this_thread::sleep_for(kPoll);
      }
    });
  } else {
    clock_.Subscribe(this);
    subscribed_ = true;
  }
}

LiveStream::~LiveStream() {
  // Unsubscribing first means no clock advance calls Service while the stream is torn down.
  if (subscribed_) clock_.Unsubscribe(this);
  stop_.store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
  out_->Reset();  // every block comes back before the memory goes
  out_.reset();
}

void LiveStream::Service() {
  // Bounded by kBlocks, so one call goes round the ring at most once.
  for (int k = 0; k < kBlocks && !failed_; ++k) {
    mm::WaveHeader& h = headers_[static_cast<size_t>(next_)];
    // Stops at the first block the device still holds, so blocks are always queued in ring order
    // starting from next_.
    if (!h.done.load(std::memory_order_acquire)) return;
    Fill(reinterpret_cast<int16_t*>(h.data), blockFrames_);
    if (out_->Write(h) != mm::MmResult::Ok) {
      failed_ = true;  // a device that has stopped takes nothing more
      return;
    }
    next_ = (next_ + 1) % kBlocks;
  }
}

void LiveStream::Fill(int16_t* frames, int count) {
  std::memset(frames, 0, static_cast<size_t>(count) * 2 * sizeof(int16_t));
  if (synth_) {
    uint32_t message = 0;
    while (midi_.Pop(message)) synth_->Message(message);
    synth_->RenderAdd(frames, count);
  }
  if (voices_ != nullptr) voices_->MixInto(frames, count);
}

int OpenLiveStream(Studio& studio, LiveVoices* voices, std::unique_ptr<LiveSource> synth) {
  // Closing first means only one live stream holds the output at a time.
  CloseLiveStream(studio);
  AudioDevices& d = DevicesOf(studio);
  mm::WaveFormat format;
  format.channels = 2;
  format.bitsPerSample = 16;
  format.samplesPerSec = PlaybackRate(studio.song.settings.frequency);
  std::unique_ptr<mm::WaveOut> out;
  // Index 0 of outputIds is output 1; on failure nothing is created and 0 is returned.
  if (!OpenOutputDevice(studio, d.outputIds[0], format, out)) return 0;
  d.liveStream =
      std::make_unique<LiveStream>(d.system->clock(), std::move(out), voices, std::move(synth));
  return 1;
}

void CloseLiveStream(Studio& studio) {
  if (studio.devices) studio.devices->liveStream.reset();
}

LiveStream* LiveStreamOf(Studio& studio) {
  return studio.devices ? studio.devices->liveStream.get() : nullptr;
}

}  // namespace kv
