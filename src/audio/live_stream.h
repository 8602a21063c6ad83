#pragma once
// The live stream: while nothing plays, the notes played into the studio (the prepared sounds of
// an audio-file track being recorded, the built-in synth's notes) reach output 1 through short
// blocks queued on the device, as the playback stream queues its bars: opened paused, a few
// blocks queued, each block filled again once the device has played it. A feeding thread polls
// the blocks (with a manual clock, every advance of the clock does), takes the notes handed over
// lock-free and mixes them in; it neither locks nor allocates.
//
// Latency: kBlocks blocks of kBlockMs are in flight at most, so a note is heard at most
// kBlocks x kBlockMs (plus one poll) after its key.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "audio/spsc_queue.h"
#include "platform/mm_clock.h"
#include "platform/wave_device.h"
#include "song/studio.h"

namespace kv {

class LiveVoices;

// A sound source the live stream plays besides the voices (the built-in synth). Used only from
// the stream's feeding side.
class LiveSource {
 public:
  virtual ~LiveSource() = default;
  virtual void Message(uint32_t message) = 0;
  // Adds `count` stereo frames of its sound (saturating at 16 bits).
  virtual void RenderAdd(int16_t* frames, int count) = 0;
};

class LiveStream final : mm::ClockListener {
 public:
  static constexpr int kBlocks = 6;
  static constexpr int kBlockMs = 10;

  // Takes an output opened paused and starts streaming into it. `voices` (may be null) must
  // outlive the stream.
  LiveStream(mm::Clock& clock, std::unique_ptr<mm::WaveOut> out, LiveVoices* voices,
             std::unique_ptr<LiveSource> synth);
  ~LiveStream();
  LiveStream(const LiveStream&) = delete;
  LiveStream& operator=(const LiveStream&) = delete;

  LiveVoices* voices() const { return voices_; }
  bool hasSynth() const { return synth_ != nullptr; }
  int rate() const { return static_cast<int>(out_->Format().samplesPerSec); }
  // Hands a short message to the synth (dropped when the ring is full or there is no synth).
  bool PostMidi(uint32_t message) { return synth_ != nullptr && midi_.Push(message); }

 private:
  void OnClockAdvanced() override { Service(); }
  // Fills and queues every block the device has finished with, in order.
  void Service();
  void Fill(int16_t* frames, int count);

  mm::Clock& clock_;
  std::unique_ptr<mm::WaveOut> out_;
  LiveVoices* voices_;
  std::unique_ptr<LiveSource> synth_;
  SpscQueue<uint32_t, 512> midi_;
  int blockFrames_ = 0;
  std::unique_ptr<int16_t[]> data_;
  std::array<mm::WaveHeader, kBlocks> headers_;
  int next_ = 0;
  bool failed_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  bool subscribed_ = false;
};

// Opens the live stream on output 1 at the song's playback rate with `voices` and `synth` (an
// open one is closed first). 1 when streaming; 0 after the device error was shown.
int OpenLiveStream(Studio& studio, LiveVoices* voices, std::unique_ptr<LiveSource> synth);
void CloseLiveStream(Studio& studio);
// The open live stream, or null.
LiveStream* LiveStreamOf(Studio& studio);

}  // namespace kv
