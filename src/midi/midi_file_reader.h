#pragma once
// The standard MIDI file reader (format 0 or 1, tick time): parses a whole file into one list
// of channel messages per track chunk, with absolute ticks, and the file-wide tempo, key
// signature and triplet feel of each chunk. Files come from outside: every length is checked
// against the bytes present and the work is bounded, so a hostile file gets a message or a
// bounded result, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

inline constexpr const char* kMidiLoadTitle = "load midi file";
inline constexpr const char* kMsgMidiOpenError = "error opening file";
inline constexpr const char* kMsgMidiBadHeader = "Invalid Header String";
inline constexpr const char* kMsgMidiBadFormat = "Only format 0 and 1 files supported";
inline constexpr const char* kMsgMidiSmpte = "Only tick time format supported";
inline constexpr const char* kMsgMidiNoMemory = "Insufficient memory";
inline constexpr const char* kMsgMidiBadCommand = "Unrecognised command";

constexpr int kMaxMidiFileTracks = 128;
// Divisions above this would make the ticks of a 4/4 bar overflow 16 bits.
constexpr int kMaxMidiDivision = 16383;
// More events than this (several minutes of dense music for every channel) are refused with
// "Insufficient memory" rather than held.
constexpr size_t kMaxMidiFileEvents = size_t{1} << 22;
// Files larger than this are refused the same way before being read.
constexpr size_t kMaxMidiFileBytes = size_t{64} << 20;

// One channel message: status in bits 0..7, data 1 in bits 8..15, data 2 in bits 16..23.
struct MidiFileEvent {
  uint32_t message;
  uint32_t tick;  // absolute; saturates at 0xFFFFFFFF
};

struct MidiFileData {
  uint32_t ticksPerBar = 0;                        // the division x 4 (4/4 time is assumed)
  std::vector<std::vector<MidiFileEvent>> tracks;  // chunks that held an event, in file order
  std::vector<uint8_t> triplet;  // per chunk: 1 when its notes sit on 24 steps per bar
  int tempo = 0;                 // the last tempo, tenths of BPM; 0 = none
  int keySharps = 0;             // the last key signature: sharps (> 0) or flats (< 0)
  int keyMode = 255;             // 0 major, 1 minor, 255 = no key signature
  uint32_t largestTick = 0;
};

// Triplet score of a tick within a bar of `ticksPerBar` ticks: +1 when it lies nearer a step
// of 24 than of 32, -1 when nearer 32, 0 when both are as near.
int TripletScore(uint32_t tickInBar, uint32_t ticksPerBar);

// Parses a file held in memory. Empty on success, else the message to show (title
// kMidiLoadTitle); `file` holds nothing useful then.
std::string ParseMidiFile(const uint8_t* data, size_t size, MidiFileData& file);
// Reads and parses the file at `path` ("error opening file" when it cannot be read).
std::string ReadMidiFile(const std::string& path, MidiFileData& file);

}  // namespace kv
