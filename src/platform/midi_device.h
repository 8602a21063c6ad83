#pragma once
// MIDI output and input devices. A short message is one u32: status in bits 0..7, data 1 in
// bits 8..15, data 2 in bits 16..23. Outputs may be used from the timer thread and the user-
// interface thread at once. Inputs call their callback on the device's own thread (the app
// passes each message on to its user-interface thread). Devices are opened through
// `DeviceSystem`; closing is destroying the object.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/mm_result.h"

namespace kv::mm {

// Builds a short message from its bytes.
constexpr uint32_t ShortMessage(uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0) {
  return status | (data1 << 8) | (static_cast<uint32_t>(data2) << 16);
}

// Number of bytes a message with this status byte carries (0 for a non-status byte or sysex).
int ShortMessageLength(uint8_t status);

// A system-exclusive (or any raw) message. The data must stay alive until `done` is set.
struct MidiLongHeader {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  std::atomic<bool> done{false};
  uintptr_t user = 0;

  MidiLongHeader() = default;
  MidiLongHeader(const MidiLongHeader&) = delete;
  MidiLongHeader& operator=(const MidiLongHeader&) = delete;
};

class MidiOut {
 public:
  virtual ~MidiOut() = default;
  // Sends at once. InvalidParam when bits 0..7 are not a status byte (no running status).
  virtual MmResult ShortMsg(uint32_t message) = 0;
  // Sends the bytes and sets `done` when the device has finished with them.
  virtual MmResult LongMsg(MidiLongHeader& header) = 0;
  // Silences the device: All Notes Off (controller 123) on each of the 16 channels.
  virtual MmResult Reset();
};

// Gets each incoming short message with the milliseconds since the input was started.
using MidiInCallback = std::function<void(uint32_t message, uint32_t timeMs)>;

class MidiIn {
 public:
  virtual ~MidiIn() = default;
  // Messages reach the callback only between Start and Stop.
  virtual MmResult Start() = 0;
  virtual MmResult Stop() = 0;
  virtual MmResult Reset() { return Stop(); }
};

// What the recording MIDI output has sent, with the clock's milliseconds at sending.
struct MidiLogEntry {
  uint32_t timeMs = 0;
  uint32_t message = 0;        // the short message; 0 for a long one
  std::vector<uint8_t> bytes;  // a long message's bytes
  int64_t timeMicros = 0;      // the same moment in the clock's microseconds
  bool operator==(const MidiLogEntry& o) const {
    return timeMs == o.timeMs && message == o.message && bytes == o.bytes;
  }
};

// Told of every entry as it is appended, on the sending thread.
using MidiLogListener = std::function<void(const MidiLogEntry& entry)>;

class MidiLog {
 public:
  void Append(MidiLogEntry entry);
  std::vector<MidiLogEntry> Entries() const;
  size_t Size() const;
  void Clear();
  // Makes room ahead, so that appending does not allocate while playing.
  void Reserve(size_t entries);
  void SetListener(MidiLogListener listener);

 private:
  mutable std::mutex mutex_;
  std::vector<MidiLogEntry> entries_;
  MidiLogListener listener_;
};

class FeedMidiIn;

// Lets a test play the part of a MIDI keyboard: every message sent reaches each started input
// opened on the feed device, on the calling thread. Callbacks must not close their input.
class MidiInFeed {
 public:
  void Send(uint32_t message);

 private:
  friend class FeedMidiIn;
  void Attach(FeedMidiIn* input);
  void Detach(FeedMidiIn* input);

  std::mutex mutex_;
  std::vector<FeedMidiIn*> inputs_;
};

}  // namespace kv::mm
