/*
 * Writes MIDI log lines to a file. Open installs Write as the listener on the device system's MIDI
 * log. Write keeps each entry in waiting_ until the output's startTime becomes nonzero, then
 * writes everything queued before the new line. lastStart_ remembers the last known start, so
 * lines logged after the output closes still get times. Close removes the listener, writes
 * whatever still waits and reports any write or close error.
 */
#include "midi/midi_log_file.h"

#include "audio/audio_devices.h"
#include "midi/midi_state.h"

namespace kv {

std::string FormatMidiLogLine(const mm::MidiLogEntry& entry, uint32_t startMs) {
  const int64_t micros = entry.timeMicros - int64_t{startMs} * 1000;
  // Sign and magnitude are split so the fraction is never negative: -1500 µs prints as "-1.500",
  // because the % of a negative value would itself be negative.
  const char* sign = micros < 0 ? "-" : "";
  const int64_t magnitude = micros < 0 ? -micros : micros;
  char text[48];
  std::snprintf(text, sizeof text, "%s%lld.%03lld", sign, static_cast<long long>(magnitude / 1000),
                static_cast<long long>(magnitude % 1000));
  std::string line = text;
  std::vector<uint8_t> bytes = entry.bytes;
  // A packed short message adds its low byte first (status, then data bytes), as many bytes as
  // ShortMessageLength gives for the status.
  if (entry.message != 0) {
    const int length = mm::ShortMessageLength(static_cast<uint8_t>(entry.message));
    for (int i = 0; i < length; ++i)
      bytes.push_back(static_cast<uint8_t>(entry.message >> (8 * i)));
  }
  for (uint8_t b : bytes) {
    std::snprintf(text, sizeof text, " %02x", b);
    line += text;
  }
  return line + "\n";
}

MidiLogFile::~MidiLogFile() {
  Close();
}

bool MidiLogFile::Open(Studio& studio, const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) return false;
  studio_ = &studio;
  DevicesOf(studio).system->midiLog().SetListener(
      [this](const mm::MidiLogEntry& entry) { Write(entry); });
  return true;
}

void MidiLogFile::Write(const mm::MidiLogEntry& entry) {
  const MidiState* midi = studio_->midi.get();
  const uint32_t start =
      midi != nullptr && midi->out ? midi->out->startTime.load(std::memory_order_acquire) : 0;
  // Both are zero only while no start time has ever been seen, so the entry waits to be written
  // with a real start.
  if (start == 0 && lastStart_ == 0) {
    waiting_.push_back(entry);
    return;
  }
  // Once a start is known it stays in lastStart_, so later lines keep that time base even after
  // the output's state is gone.
  if (start != 0) lastStart_ = start;
  for (const mm::MidiLogEntry& w : waiting_)
    std::fputs(FormatMidiLogLine(w, lastStart_).c_str(), file_);
  waiting_.clear();
  std::fputs(FormatMidiLogLine(entry, lastStart_).c_str(), file_);
  std::fflush(file_);
}

bool MidiLogFile::Close() {
  if (file_ == nullptr) return true;
  if (studio_ != nullptr && studio_->devices) studio_->devices->system->midiLog().SetListener({});
  for (const mm::MidiLogEntry& w : waiting_)
    std::fputs(FormatMidiLogLine(w, lastStart_).c_str(), file_);
  waiting_.clear();
  const bool ok = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  studio_ = nullptr;
  return ok && closed;
}

}  // namespace kv
