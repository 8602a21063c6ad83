#pragma once
// RIFF files: chunks found by four-character code, read through a buffered handle, and chunks
// written with their sizes fixed when the writer ascends out of them. Files read here come from
// outside, so every chunk size is checked against its parent and the end of the file.
#include <cstdint>
#include <cstdio>
#include <string>

namespace kv {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr uint32_t kFourCCRiff = FourCC('R', 'I', 'F', 'F');
constexpr uint32_t kFourCCList = FourCC('L', 'I', 'S', 'T');

// One chunk as found or created. For "RIFF" and "LIST" chunks `formType` is the form or list
// type and the chunk's children start at dataOffset + 4.
struct RiffChunk {
  uint32_t id = 0;
  uint32_t size = 0;  // data bytes, without the pad byte; cut to what the file and parent hold
  uint32_t formType = 0;
  uint64_t dataOffset = 0;  // file offset of the first data byte (past 4 GiB in a large file)
  bool truncated = false;   // the stored size ran past the parent chunk or the end of the file
  bool dirty = false;       // created by the writer: its size is written on ascend
};

// How RiffDescend picks its chunk.
enum class RiffFind {
  Any,    // the chunk at the current position
  Chunk,  // the next chunk whose id is `target.id`
  Riff,   // the next "RIFF" chunk whose form type is `target.formType`
  List,   // the next "LIST" chunk whose list type is `target.formType`
};

enum class RiffMode { Read, Create };

struct RiffFile {
  RiffFile() = default;
  RiffFile(const RiffFile&) = delete;
  RiffFile& operator=(const RiffFile&) = delete;
  RiffFile(RiffFile&& other) noexcept;
  RiffFile& operator=(RiffFile&& other) noexcept;
  ~RiffFile();

  std::FILE* fp = nullptr;
  RiffMode mode = RiffMode::Read;
  uint64_t fileSize = 0;  // at open, for reading
};

// Opens a file for buffered reading, or creates (truncates) one for writing. false on failure.
bool RiffOpen(RiffFile& file, const std::string& path, RiffMode mode);
bool RiffIsOpen(const RiffFile& file);
// Closes the file; false when buffered writes could not be flushed.
bool RiffClose(RiffFile& file);

// Finds a chunk and positions the file at its data (after the form type for RIFF and LIST).
// With a parent the search stays inside the parent's data; a chunk that would reach past the
// parent ends the search. Returns false when no such chunk exists or the header cannot be read.
bool RiffDescend(RiffFile& file, RiffChunk& chunk, const RiffChunk* parent, RiffFind find);
// Moves past the end of a chunk and its pad byte. After writing, fixes the chunk's size and
// writes the pad byte of an odd-sized chunk.
bool RiffAscend(RiffFile& file, RiffChunk& chunk);
// Writes a chunk header at the current position (with the form type when `chunk.id` is "RIFF"
// or "LIST"); the size is fixed by RiffAscend.
bool RiffCreateChunk(RiffFile& file, RiffChunk& chunk);

// Reads up to `bytes`; returns the count read (short at the end of the file) or -1 on error.
int64_t RiffRead(RiffFile& file, void* data, int64_t bytes);
// Writes `bytes`; returns the count written or -1 on error.
int64_t RiffWrite(RiffFile& file, const void* data, int64_t bytes);
// Passes what was written so far to the system and starts writing it to the disk without
// waiting for it, so that a long file's closing sync has little left to do. False when the
// buffered writes could not be passed on.
bool RiffStartWriteback(RiffFile& file);
// Seeks like fseek (SEEK_SET, SEEK_CUR, SEEK_END); returns the new position or -1.
int64_t RiffSeek(RiffFile& file, int64_t offset, int origin);

}  // namespace kv
