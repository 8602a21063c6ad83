#pragma once
// Replacing a file safely: the new contents go to a temporary beside the file, are pushed to the
// disk, and only then renamed over it, so the file is always either the old one or the new one.
// Every write takes a temporary name of its own ("NAME.saving" and six random characters), so an
// interrupted save can never block a later one; temporaries left by killed saves are removed the
// next time the file is written.
#include <cstdio>
#include <string>

namespace kv {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // An unfinished write leaves nothing behind.
  ~AtomicFile();

  // Starts replacing `path` (through a symbolic link, the file it names): removes stale
  // temporaries of the file and creates a new one with the file's permissions (or, for a new
  // file, the usual ones). False when the file may not be written or no temporary can be made.
  bool Open(const std::string& path);
  std::FILE* file() const { return file_; }
  // The file being replaced.
  const std::string& target() const { return target_; }
  const std::string& temporaryPath() const { return temp_; }

  // Pushes the contents to the disk, closes the temporary and renames it over the file. On
  // failure the temporary is removed and the file stays as it was.
  bool Commit();
  // Closes and removes the temporary; the file stays as it was.
  void Abandon();

 private:
  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temp_;
};

// The temporaries an interrupted write of `path` may have left beside it (any of our naming,
// old or new), removed. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& path);

// Writes `size` bytes as the new contents of `path` through an AtomicFile.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size);

}  // namespace kv
