#pragma once
// Internal: MIDI devices with no hardware behind them: the null output, the recording output
// that logs every message with its send time, and the input a test feeds.
#include <atomic>

#include "platform/midi_device.h"
#include "platform/mm_clock.h"

namespace kv::mm {

class NullMidiOut final : public MidiOut {
 public:
  MmResult ShortMsg(uint32_t message) override;
  MmResult LongMsg(MidiLongHeader& header) override;
};

class RecordingMidiOut final : public MidiOut {
 public:
  RecordingMidiOut(Clock& clock, MidiLog& log) : clock_(clock), log_(log) {}
  MmResult ShortMsg(uint32_t message) override;
  MmResult LongMsg(MidiLongHeader& header) override;

 private:
  Clock& clock_;
  MidiLog& log_;
};

class FeedMidiIn final : public MidiIn {
 public:
  FeedMidiIn(Clock& clock, MidiInFeed& feed, MidiInCallback callback);
  ~FeedMidiIn() override;
  MmResult Start() override;
  MmResult Stop() override;

 private:
  friend class MidiInFeed;
  void Deliver(uint32_t message);

  Clock& clock_;
  MidiInFeed& feed_;
  MidiInCallback callback_;
  std::atomic<bool> started_{false};
  std::atomic<uint32_t> startMs_{0};
};

// Checks a short message's status byte.
inline bool IsShortMessage(uint32_t message) {
  return ShortMessageLength(static_cast<uint8_t>(message)) > 0;
}

}  // namespace kv::mm
