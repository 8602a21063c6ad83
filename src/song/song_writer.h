#pragma once
// The song file writer with its file operations open to replacement, so that tests can make a
// write fail part way through.
#include <cstddef>
#include <cstdio>
#include <functional>

#include "song/studio.h"

namespace kv {

struct SongWriteOps {
  // Writes `size` bytes; the count written.
  std::function<size_t(std::FILE* file, const void* data, size_t size)> write;
  // Pushes everything written to the disk; false on failure.
  std::function<bool(std::FILE* file)> flush;
};

// The operations WriteSong uses: the standard library's writes and fsync.
SongWriteOps DiskWriteOps();

// WriteSong with the given file operations.
bool WriteSongWith(Studio& studio, int mode, const SongWriteOps& ops);

}  // namespace kv
