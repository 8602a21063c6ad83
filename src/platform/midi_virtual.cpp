/*
 * Implements the devices with no hardware: the null output only checks messages, the recording
 * output stamps each message from the clock into the shared MidiLog, and the feed input stays
 * attached to its MidiInFeed from construction to destruction, passing messages on only while
 * started.
 */
#include "platform/midi_virtual.h"

namespace kv::mm {
namespace {
void Finish(MidiLongHeader& header) {
  header.done.store(true, std::memory_order_release);
}
}  // namespace

MmResult NullMidiOut::ShortMsg(uint32_t message) {
  return IsShortMessage(message) ? MmResult::Ok : MmResult::InvalidParam;
}

MmResult NullMidiOut::LongMsg(MidiLongHeader& header) {
  if (header.data == nullptr && header.length > 0) return MmResult::InvalidParam;
  Finish(header);
  return MmResult::Ok;
}

MmResult RecordingMidiOut::ShortMsg(uint32_t message) {
  if (!IsShortMessage(message)) return MmResult::InvalidParam;
  const int64_t now = clock_.NowMicros();
  // Both times come from one clock reading, e.g. 1234567 us logs as 1234 ms.
  log_.Append({static_cast<uint32_t>(now / 1000), message, {}, now});
  return MmResult::Ok;
}

MmResult RecordingMidiOut::LongMsg(MidiLongHeader& header) {
  if (header.data == nullptr && header.length > 0) return MmResult::InvalidParam;
  const int64_t now = clock_.NowMicros();
  log_.Append(
      {static_cast<uint32_t>(now / 1000), 0, {header.data, header.data + header.length}, now});
  Finish(header);
  return MmResult::Ok;
}

FeedMidiIn::FeedMidiIn(Clock& clock, MidiInFeed& feed, MidiInCallback callback)
    : clock_(clock), feed_(feed), callback_(std::move(callback)) {
  feed_.Attach(this);
}

FeedMidiIn::~FeedMidiIn() {
  feed_.Detach(this);
}

MmResult FeedMidiIn::Start() {
  startMs_.store(clock_.NowMillis());
  started_.store(true);
  return MmResult::Ok;
}

MmResult FeedMidiIn::Stop() {
  started_.store(false);
  return MmResult::Ok;
}

void FeedMidiIn::Deliver(uint32_t message) {
  // Unsigned subtraction keeps the time since Start right across a wrap of the millisecond clock.
  if (started_.load() && callback_) callback_(message, clock_.NowMillis() - startMs_.load());
}

}  // namespace kv::mm
