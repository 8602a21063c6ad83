#pragma once
// The state of recording the input into a sample file while the selected bars play: the open
// file, the two one-bar record buffers that alternate, and where the file's chunks are.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/riff.h"
#include "platform/wave_device.h"

namespace kv {

// A record buffer's bar when it is not in use.
constexpr int kRecordBufferFree = 65535;

struct RecordBuffer {
  std::unique_ptr<uint8_t[]> data;
  mm::WaveHeader header;
  int bar = kRecordBufferFree;  // the song bar it records
  int sequence = 0;             // its position among the bars played (0 = the first)
};

struct RecordState {
  bool active = false;  // armed or recording
  std::string path;     // kept for the next recording's dialog
  RiffFile file;
  RiffChunk riff, data;
  uint32_t rate = 0;      // recording frequency
  int samplesPerBar = 0;  // one bar at the recording frequency
  bool buffersAllocated = false;
  std::array<RecordBuffer, 2> buffers;
  int current = 0;  // the buffer collected next
  bool writeFailed = false;  // the last recording ended by a write error
};

}  // namespace kv
