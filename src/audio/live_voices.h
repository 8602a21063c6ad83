#pragma once
// The notes heard while recording into an audio-file track: the track's sound at each of the 25
// pitch rows, rendered once when the recording run starts, and the voices that play them. Keys
// hand their notes over through a lock-free ring; the side that feeds the output (the live
// stream's thread, or the playback stream as it sends a bar) takes them and adds the sounding
// voices to its frames, with no lock and no allocation.
#include <array>
#include <cstdint>
#include <memory>

#include "audio/spsc_queue.h"
#include "song/song_records.h"

namespace kv {

// The prepared sounds: one block of 16-bit stereo frames, the rows one after the other.
struct PreparedNotes {
  std::unique_ptr<int16_t[]> frames;
  std::array<size_t, kPitchRows> first{};  // each row's first frame
  std::array<int, kPitchRows> count{};     // each row's frames (0: silent)
  int rate = 44100;

  const int16_t* Row(int row) const { return frames.get() + first[static_cast<size_t>(row)] * 2; }
};

class LiveVoices {
 public:
  static constexpr int kMaxVoices = 32;
  // Frames a stopped voice takes to fade out, so that it ends without a click.
  static constexpr int kFadeFrames = 256;

  explicit LiveVoices(PreparedNotes notes) : notes_(std::move(notes)) {}

  const PreparedNotes& notes() const { return notes_; }

  // The key side (one thread): a note of `row` starts at `velocity` (1..127, 127 = as
  // prepared), or every voice of the row stops.
  void Start(int row, int velocity);
  void Stop(int row);

  // The output side (one thread): takes the notes handed over and adds the sounding voices to
  // `count` interleaved stereo frames, saturating at 16 bits.
  void MixInto(int16_t* frames, int count);

 private:
  struct Event {
    int8_t row = -1;
    uint8_t velocity = 0;  // 0: stop
  };
  struct Voice {
    int row = -1;  // -1: free
    int position = 0;
    int level = 127;
    int fade = -1;  // frames left of the fade-out, -1 while held
  };
  void Take(const Event& e);

  PreparedNotes notes_;
  SpscQueue<Event, 256> events_;
  std::array<Voice, kMaxVoices> voices_{};
};

}  // namespace kv
