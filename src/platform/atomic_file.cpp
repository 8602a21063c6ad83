#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace kv {

namespace {

constexpr std::string_view kTempMark = ".saving";
constexpr int kRandomChars = 6;
constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The file a write replaces: through a symbolic link, the file it points to.
std::string TargetPath(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      std::string resolved = real;
      std::free(real);
      return resolved;
    }
  }
  return path;
}

std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

std::string NamePart(const std::string& path) {
  size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// "NAME.saving" followed by six name characters (ours) or by up to three digits (the numbered
// temporaries of earlier versions).
bool IsTemporaryOf(std::string_view entry, std::string_view name) {
  if (entry.size() <= name.size() + kTempMark.size()) return false;
  if (entry.substr(0, name.size()) != name) return false;
  entry.remove_prefix(name.size());
  if (entry.substr(0, kTempMark.size()) != kTempMark) return false;
  entry.remove_prefix(kTempMark.size());
  bool digits = entry.size() <= 3;
  bool random = entry.size() == kRandomChars;
  for (char c : entry) {
    digits = digits && c >= '0' && c <= '9';
    random = random && IsNameChar(c);
  }
  return digits || random;
}

std::string RandomSuffix() {
  unsigned char bytes[kRandomChars];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet (early boot): the clock and the process still make the name unlikely to
    // repeat, and O_EXCL catches the rest.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                        (static_cast<unsigned long>(getpid()) << 20) ^
                        static_cast<unsigned long>(now.tv_sec);
    for (unsigned char& b : bytes) {
      mix = mix * 6364136223846793005ul + 1442695040888963407ul;
      b = static_cast<unsigned char>(mix >> 56);
    }
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += kNameChars[b % (sizeof kNameChars - 1)];
  return suffix;
}

// Makes the rename itself survive a power cut.
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

}  // namespace

int RemoveStaleTemporaries(const std::string& path) {
  const std::string target = TargetPath(path);
  const std::string name = NamePart(target);
  DIR* dir = opendir(FolderOf(target).c_str());
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = readdir(dir)) {
    if (!IsTemporaryOf(entry->d_name, name)) continue;
    struct stat st {};
    // Only plain files: a folder or link that happens to match is not ours.
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (unlinkat(dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

AtomicFile::~AtomicFile() {
  Abandon();
}

bool AtomicFile::Open(const std::string& path) {
  Abandon();
  target_ = TargetPath(path);
  struct stat st {};
  const bool exists = stat(target_.c_str(), &st) == 0;
  // A file that may not be written stays as it is, as it would when written in place.
  if (exists && access(target_.c_str(), W_OK) != 0) return false;
  RemoveStaleTemporaries(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = target_ + std::string(kTempMark) + RandomSuffix();
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (exists) (void)fchmod(fd, st.st_mode & 07777);
    file_ = fdopen(fd, "wb");
    if (!file_) {
      close(fd);
      unlink(temp.c_str());
      return false;
    }
    temp_ = temp;
    return true;
  }
  return false;
}

bool AtomicFile::Commit() {
  if (!file_) return false;
  bool ok = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  if (ok) ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  SyncFolder(FolderOf(target_));
  return true;
}

void AtomicFile::Abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size) {
  AtomicFile out;
  if (!out.Open(path)) return false;
  if (size > 0 && std::fwrite(data, 1, size, out.file()) != size) {
    out.Abandon();
    return false;
  }
  return out.Commit();
}

}  // namespace kv
