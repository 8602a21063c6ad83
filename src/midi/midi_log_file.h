#pragma once
// Writes what the recording MIDI output sends to a text file, one line per message at the
// moment it is sent: "MS BYTES", MS being the milliseconds since song position 0 of this
// playback sounded (the scheduler's startTime, three decimals) and BYTES the message as
// two-digit hex bytes ("500.012 90 3c 40"). Messages sent before the start time is known (the
// programs sent when the output opens) are written once it is, with negative times.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/midi_device.h"
#include "song/studio.h"

namespace kv {

// The line for one message; `startMs` is the start time on the same clock.
std::string FormatMidiLogLine(const mm::MidiLogEntry& entry, uint32_t startMs);

class MidiLogFile {
 public:
  MidiLogFile() = default;
  ~MidiLogFile();
  MidiLogFile(const MidiLogFile&) = delete;
  MidiLogFile& operator=(const MidiLogFile&) = delete;

  // Creates the file and listens to the studio's recording MIDI output; false when the file
  // cannot be created.
  bool Open(Studio& studio, const std::string& path);
  // Stops listening, writes what waits and closes the file; false after a write error.
  bool Close();

 private:
  void Write(const mm::MidiLogEntry& entry);

  Studio* studio_ = nullptr;
  std::FILE* file_ = nullptr;
  uint32_t lastStart_ = 0;
  std::vector<mm::MidiLogEntry> waiting_;
};

}  // namespace kv
