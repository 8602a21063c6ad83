/*
 * Writes the fixed 44-byte PCM WAV header and reads one back, using little-endian helpers. The
 * reader walks RIFF chunks from offset 12, checks each one against the file size, and stops at the
 * first "data" chunk after a "fmt " chunk. The byte rate and block align fields are never read:
 * they are derived from the format.
 */
#include "platform/pcm_wav.h"

#include <cstring>

namespace kv::mm {
namespace {

// The low byte goes first; Put32 writes its value as two little-endian halves.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
uint32_t Get16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
  return Get16(p) | (Get16(p + 2) << 16);
}

}  // namespace

bool WritePcmWavHeader(std::FILE* file, const WaveFormat& format, uint32_t dataBytes) {
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  // The RIFF size is the data plus the 36 header bytes that follow the size field; for example,
  // 1000 data bytes give 1036. It saturates when the sum would overflow.
  Put32(h + 4, dataBytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : dataBytes + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, format.channels);
  Put32(h + 24, format.samplesPerSec);
  Put32(h + 28, format.BytesPerSec());
  Put16(h + 32, format.BlockAlign());
  Put16(h + 34, format.bitsPerSample);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
  return std::fwrite(h, 1, sizeof h, file) == sizeof h;
}

bool ReadPcmWavInfo(std::FILE* file, PcmWavInfo& info, std::string& error) {
  if (std::fseek(file, 0, SEEK_END) != 0) return error = "cannot seek", false;
  // If ftell fails it returns -1, which the size < 12 check below rejects.
  long size = std::ftell(file);
  std::rewind(file);
  uint8_t riff[12];
  if (size < 12 || std::fread(riff, 1, 12, file) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return error = "not a RIFF/WAVE file", false;
  uint64_t pos = 12;
  bool haveFormat = false;
  while (pos + 8 <= static_cast<uint64_t>(size)) {
    uint8_t chunk[8];
    if (std::fseek(file, static_cast<long>(pos), SEEK_SET) != 0 ||
        std::fread(chunk, 1, 8, file) != 8)
      break;
    uint64_t chunkSize = Get32(chunk + 4);
    uint64_t body = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t f[16];
      // Only the first 16 bytes of the format chunk are read; any extension is skipped by the
      // chunk step at the end of the loop.
      if (chunkSize < 16 || std::fread(f, 1, 16, file) != 16)
        return error = "short format chunk", false;
      if (Get16(f) != 1) return error = "not PCM", false;
      info.format.channels = static_cast<uint16_t>(Get16(f + 2));
      info.format.samplesPerSec = Get32(f + 4);
      info.format.bitsPerSample = static_cast<uint16_t>(Get16(f + 14));
      if (!info.format.IsValid()) return error = "unsupported PCM layout", false;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return error = "data before format", false;
      uint64_t available = static_cast<uint64_t>(size) - body;
      // The data is clipped to the end of the file, then to whole frames: for example, 1003 bytes
      // with BlockAlign 4 give 1000.
      uint64_t bytes = chunkSize < available ? chunkSize : available;
      info.dataOffset = body;
      info.dataBytes = static_cast<uint32_t>(bytes - bytes % info.format.BlockAlign());
      return true;
    }
    // An odd-sized chunk is followed by a pad byte; the 64-bit position cannot overflow here.
    pos = body + chunkSize + (chunkSize & 1);
  }
  return error = haveFormat ? "no data chunk" : "no format chunk", false;
}

}  // namespace kv::mm
