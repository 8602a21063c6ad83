#pragma once
// Internal: the minimal PCM WAV handling the capture output and the file input need: a
// 44-byte header written up front and patched with the sizes at the end, and a bounds-checked
// reader that finds the "fmt " and "data" chunks of a RIFF/WAVE file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/wave_device.h"

namespace kv::mm {

// Writes the header for `dataBytes` of data at the current file position; false on a short write.
bool WritePcmWavHeader(std::FILE* file, const WaveFormat& format, uint32_t dataBytes);

struct PcmWavInfo {
  WaveFormat format;
  uint64_t dataOffset = 0;  // file offset of the first data byte
  uint32_t dataBytes = 0;   // whole frames only, clipped to the end of the file
};

// Reads the chunk headers of an uncompressed PCM WAV; false (with `error`) when it is not one.
bool ReadPcmWavInfo(std::FILE* file, PcmWavInfo& info, std::string& error);

}  // namespace kv::mm
