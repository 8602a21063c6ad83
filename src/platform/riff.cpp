/*
 * Navigates RIFF chunks over a stdio stream, keeping every position in the file's own cursor.
 * Reading: RiffOpen records the size, RiffDescend searches from the current position and leaves
 * the file at the chunk's data, and RiffAscend moves past the chunk and its pad byte. Writing:
 * RiffCreateChunk writes a header with size 0 and marks the chunk dirty; data is then written;
 * RiffAscend derives the size from the current position and patches it. Because each step relies
 * on the cursor, each descend or create must be matched by an ascend, in nested order.
 */
#include "platform/riff.h"

#include <fcntl.h>

#include <algorithm>
#include <utility>

namespace kv {

namespace {

// The value is decoded little-endian, whatever the host's byte order.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Only "RIFF" and "LIST" carry a 4-byte form type after their header.
bool HasFormType(uint32_t id) {
  return id == kFourCCRiff || id == kFourCCList;
}

int64_t Tell(RiffFile& file) {
  return static_cast<int64_t>(std::ftell(file.fp));
}

bool SeekTo(RiffFile& file, uint64_t pos) {
  if (pos > static_cast<uint64_t>(INT64_MAX)) return false;
  return std::fseek(file.fp, static_cast<long>(pos), SEEK_SET) == 0;
}

// Size of the file now: the size at open for reading, the current length for writing.
uint64_t CurrentSize(RiffFile& file) {
  // In read mode the size cached at open is used, with no seeks. In write mode the length is
  // measured by seeking, and the cursor is restored afterwards.
  if (file.mode == RiffMode::Read) return file.fileSize;
  int64_t here = Tell(file);
  if (std::fseek(file.fp, 0, SEEK_END) != 0) return 0;
  int64_t end = Tell(file);
  std::fseek(file.fp, static_cast<long>(here), SEEK_SET);
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

}  // namespace

RiffFile::RiffFile(RiffFile&& other) noexcept
    : fp(std::exchange(other.fp, nullptr)), mode(other.mode), fileSize(other.fileSize) {}

RiffFile& RiffFile::operator=(RiffFile&& other) noexcept {
  if (this != &other) {
    // The stream this object holds is closed before another is taken.
    RiffClose(*this);
    fp = std::exchange(other.fp, nullptr);
    mode = other.mode;
    fileSize = other.fileSize;
  }
  return *this;
}

RiffFile::~RiffFile() {
  RiffClose(*this);
}

bool RiffOpen(RiffFile& file, const std::string& path, RiffMode mode) {
  RiffClose(file);
  // "w+b" is used so a written file can be repositioned and reread, which RiffAscend relies on
  // when it seeks back to patch sizes.
  file.fp = std::fopen(path.c_str(), mode == RiffMode::Read ? "rb" : "w+b");
  if (!file.fp) return false;
  file.mode = mode;
  file.fileSize = 0;
  if (mode == RiffMode::Read) {
    if (std::fseek(file.fp, 0, SEEK_END) != 0) {
      RiffClose(file);
      return false;
    }
    int64_t end = Tell(file);
    if (end < 0 || std::fseek(file.fp, 0, SEEK_SET) != 0) {
      RiffClose(file);
      return false;
    }
    file.fileSize = static_cast<uint64_t>(end);
  }
  return true;
}

bool RiffIsOpen(const RiffFile& file) {
  return file.fp != nullptr;
}

bool RiffClose(RiffFile& file) {
  if (!file.fp) return true;
  bool ok = std::fclose(file.fp) == 0;
  file.fp = nullptr;
  return ok;
}

bool RiffDescend(RiffFile& file, RiffChunk& chunk, const RiffChunk* parent, RiffFind find) {
  if (!file.fp) return false;
  const uint64_t fileSize = CurrentSize(file);
  uint64_t limit = fileSize;
  // For example, a parent at dataOffset 12 with size 100 limits the search to offset 112, even if
  // the file is longer.
  if (parent) limit = std::min<uint64_t>(limit, parent->dataOffset + parent->size);
  int64_t start = Tell(file);
  if (start < 0) return false;
  uint64_t pos = static_cast<uint64_t>(start);
  const RiffChunk target = chunk;

  while (pos + 8 <= limit) {
    if (!SeekTo(file, pos)) return false;
    // The buffer has room for the 8-byte header plus a form type.
    uint8_t header[12];
    if (std::fread(header, 1, 8, file.fp) != 8) return false;
    RiffChunk found;
    found.id = Le32(header);
    const uint32_t storedSize = Le32(header + 4);
    found.dataOffset = pos + 8;
    const uint64_t available = limit - (pos + 8);
    // For example, a stored size of 1000 with 600 bytes available gives size 600, marked
    // truncated.
    found.size = static_cast<uint32_t>(std::min<uint64_t>(storedSize, available));
    found.truncated = storedSize > available;
    bool formOk = true;
    if (HasFormType(found.id)) {
      // A failed form-type read rejects the chunk only when it matches; a chunk that does not
      // match is still skipped by its size.
      formOk = found.size >= 4 && std::fread(header + 8, 1, 4, file.fp) == 4;
      if (formOk) found.formType = Le32(header + 8);
    }
    bool match = false;
    switch (find) {
      case RiffFind::Any:
        match = true;
        break;
      case RiffFind::Chunk:
        match = found.id == target.id;
        break;
      case RiffFind::Riff:
        match = found.id == kFourCCRiff && found.formType == target.formType;
        break;
      case RiffFind::List:
        match = found.id == kFourCCList && found.formType == target.formType;
        break;
    }
    if (match) {
      if (HasFormType(found.id) && !formOk) return false;
      chunk = found;
      return SeekTo(file, found.dataOffset + (HasFormType(found.id) ? 4 : 0));
    }
    // A truncated chunk that does not match ends the search, because the next header would lie
    // past the limit.
    if (found.truncated) return false;
    // Sizes are added in 64 bits, so the walk always moves forward and ends at the limit.
    const uint64_t next = found.dataOffset + storedSize + (storedSize & 1);
    if (next <= pos) return false;
    pos = next;
  }
  return false;
}

bool RiffAscend(RiffFile& file, RiffChunk& chunk) {
  if (!file.fp) return false;
  if (chunk.dirty) {
    // Worked example: dataOffset 20 with the cursor at 27 gives size 7. A pad byte is then
    // written, 7 is stored at offset 16, and the cursor ends at 28. For "RIFF" and "LIST" the size
    // includes the form type, because dataOffset points at it.
    int64_t end = Tell(file);
    if (end < 0 || static_cast<uint64_t>(end) < chunk.dataOffset) return false;
    uint64_t size = static_cast<uint64_t>(end) - chunk.dataOffset;
    if (size > UINT32_MAX) return false;
    if (size & 1) {
      if (std::fputc(0, file.fp) == EOF) return false;
      ++end;
    }
    uint8_t bytes[4];
    PutLe32(bytes, static_cast<uint32_t>(size));
    if (!SeekTo(file, chunk.dataOffset - 4) || std::fwrite(bytes, 1, 4, file.fp) != 4) return false;
    chunk.size = static_cast<uint32_t>(size);
    chunk.dirty = false;
    return SeekTo(file, static_cast<uint64_t>(end));
  }
  uint64_t end = chunk.dataOffset + chunk.size;
  // A truncated chunk's pad byte lies past its limit, so it is not skipped; the end is also
  // clamped to the file size.
  if (!chunk.truncated) end += chunk.size & 1;
  return SeekTo(file, std::min(end, CurrentSize(file)));
}

bool RiffCreateChunk(RiffFile& file, RiffChunk& chunk) {
  if (!file.fp || file.mode != RiffMode::Create) return false;
  int64_t pos = Tell(file);
  // The chunk must start early enough that its data offset fits in 32 bits.
  if (pos < 0 || pos + 8 > int64_t{UINT32_MAX}) return false;
  uint8_t header[12];
  PutLe32(header, chunk.id);
  PutLe32(header + 4, 0);
  PutLe32(header + 8, chunk.formType);
  // The form type is written only for "RIFF" and "LIST"; other chunks get an 8-byte header.
  size_t n = HasFormType(chunk.id) ? 12 : 8;
  if (std::fwrite(header, 1, n, file.fp) != n) return false;
  chunk.dataOffset = static_cast<uint64_t>(pos) + 8;
  chunk.size = 0;
  chunk.truncated = false;
  chunk.dirty = true;
  return true;
}

int64_t RiffRead(RiffFile& file, void* data, int64_t bytes) {
  if (!file.fp || bytes < 0) return -1;
  size_t n = std::fread(data, 1, static_cast<size_t>(bytes), file.fp);
  // A short read without a stream error means the end of the file, and returns the count read.
  if (n < static_cast<size_t>(bytes) && std::ferror(file.fp)) return -1;
  return static_cast<int64_t>(n);
}

int64_t RiffWrite(RiffFile& file, const void* data, int64_t bytes) {
  if (!file.fp || bytes < 0 || file.mode != RiffMode::Create) return -1;
  size_t n = std::fwrite(data, 1, static_cast<size_t>(bytes), file.fp);
  // A partial write is reported as -1.
  return n == static_cast<size_t>(bytes) ? static_cast<int64_t>(n) : -1;
}

bool RiffStartWriteback(RiffFile& file) {
  // fflush hands stdio's buffer to the kernel first, so the range (offset 0, length 0, meaning to
  // the end of the file) covers it.
  if (!file.fp || file.mode != RiffMode::Create || std::fflush(file.fp) != 0) return false;
  // Only starts the writing; a failure here is met again by the sync that ends the file.
  (void)sync_file_range(fileno(file.fp), 0, 0, SYNC_FILE_RANGE_WRITE);
  return true;
}

int64_t RiffSeek(RiffFile& file, int64_t offset, int origin) {
  if (!file.fp) return -1;
  if (std::fseek(file.fp, static_cast<long>(offset), origin) != 0) return -1;
  return Tell(file);
}

}  // namespace kv
