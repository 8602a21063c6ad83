#pragma once
// Builds small standard MIDI files byte by byte for the reader's and the import's tests, and
// writes them where the fuzzer finds its seeds.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace kv::test {

using Bytes = std::vector<uint8_t>;

inline void PutVarLen(Bytes& out, uint32_t v) {
  uint8_t b[5];
  int n = 0;
  do {
    b[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n > 1) out.push_back(static_cast<uint8_t>(b[--n] | 0x80));
  out.push_back(b[0]);
}

inline void PutBe(Bytes& out, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One track chunk's events, each at an absolute tick (kept in the order added).
struct Chunk {
  Bytes body;
  uint64_t now = 0;  // may pass 2^32: files can

  // An event at absolute tick `tick` with its raw bytes (status optional: running status).
  Chunk& At(uint64_t tick, std::initializer_list<uint8_t> bytes) {
    if (tick < now) std::abort();  // events go in time order
    PutVarLen(body, static_cast<uint32_t>(tick - now));
    now = tick;
    body.insert(body.end(), bytes);
    return *this;
  }
  Chunk& On(uint32_t tick, int channel, int note, int velocity = 100) {
    return At(tick, {static_cast<uint8_t>(0x90 + channel), static_cast<uint8_t>(note),
                     static_cast<uint8_t>(velocity)});
  }
  Chunk& Off(uint32_t tick, int channel, int note) {
    return At(tick, {static_cast<uint8_t>(0x80 + channel), static_cast<uint8_t>(note), 0});
  }
  // A note of `length` ticks.
  Chunk& Note(uint32_t tick, int channel, int note, uint32_t length, int velocity = 100) {
    On(tick, channel, note, velocity);
    return Off(tick + length, channel, note);
  }
  Chunk& Cc(uint32_t tick, int channel, int number, int value) {
    return At(tick, {static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>(number),
                     static_cast<uint8_t>(value)});
  }
};

inline Bytes MidiFile(int format, int division, const std::vector<Chunk>& chunks,
                      int announced = -1) {
  Bytes out = {'M', 'T', 'h', 'd'};
  PutBe(out, 6, 4);
  PutBe(out, static_cast<uint32_t>(format), 2);
  PutBe(out, static_cast<uint32_t>(announced < 0 ? chunks.size() : announced), 2);
  PutBe(out, static_cast<uint32_t>(division), 2);
  for (const Chunk& c : chunks) {
    Bytes body = c.body;
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBe(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

// A file path of this test process.
inline std::string TempMidiPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("kv_smf_" + std::to_string(getpid()) + "_" + name))
      .string();
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Leaves the file as a seed of the MIDI file reader's fuzzer.
inline void SaveSeed(const std::string& name, const Bytes& bytes) {
  const std::filesystem::path dir = std::filesystem::path(KORVELLA_SEEDS) / "fuzz_midi_file";
  std::filesystem::create_directories(dir);
  WriteBytes((dir / name).string(), bytes);
}

}  // namespace kv::test
