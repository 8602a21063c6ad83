/*
 * Holds the shared MIDI pieces: status-byte lengths, the default Reset, the log the recording
 * output writes, and the feed that passes test messages to attached inputs. The log calls its
 * listener, and the feed calls each input's Deliver, while holding its own non-recursive mutex, so
 * those callbacks must not call back into the same object.
 */
#include "platform/midi_device.h"

#include <algorithm>

#include "platform/midi_virtual.h"

namespace kv::mm {

int ShortMessageLength(uint8_t status) {
  if (status < 0x80) return 0;
  // Masking with 0xE0 matches both 0xCn and 0xDn, so 0xC5 gives 2 and note on 0x93 gives 3.
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;  // program / channel pressure: 2
  switch (status) {
    case 0xF1:
    case 0xF3:
      return 2;
    case 0xF2:
      return 3;
    case 0xF0:
    case 0xF7:
      return 0;
    default:
      return 1;  // tune request and the real-time messages
  }
}

MmResult MidiOut::Reset() {
  MmResult result = MmResult::Ok;
  for (uint8_t channel = 0; channel < 16; ++channel) {
    // Every channel is tried even after a failure; the last failure is the result returned.
    MmResult r = ShortMsg(ShortMessage(0xB0 | channel, 123, 0));
    if (r != MmResult::Ok) result = r;
  }
  return result;
}

void MidiLog::Append(MidiLogEntry entry) {
  std::lock_guard lock(mutex_);
  if (listener_) listener_(entry);
  entries_.push_back(std::move(entry));
}

void MidiLog::Reserve(size_t entries) {
  std::lock_guard lock(mutex_);
  entries_.reserve(entries);
}

void MidiLog::SetListener(MidiLogListener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

std::vector<MidiLogEntry> MidiLog::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

size_t MidiLog::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void MidiLog::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

void MidiInFeed::Send(uint32_t message) {
  std::lock_guard lock(mutex_);
  for (FeedMidiIn* input : inputs_) input->Deliver(message);
}

void MidiInFeed::Attach(FeedMidiIn* input) {
  std::lock_guard lock(mutex_);
  inputs_.push_back(input);
}

void MidiInFeed::Detach(FeedMidiIn* input) {
  std::lock_guard lock(mutex_);
  inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), input), inputs_.end());
}

}  // namespace kv::mm
