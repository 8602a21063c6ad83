// Copying one file of Copy Song Files. A copy goes to a new file beside the destination and
// takes its place only once complete, so a failed or cancelled copy replaces nothing; the copy
// gets the default permissions (a read-only source gives a writable copy).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "song/copy_song_files.h"
#include "song/copy_song_internal.h"

namespace kv {

namespace {

// Bytes moved per step; progress, message pumping and the cancel check all happen once per block.
constexpr size_t kCopyBlock = 65536;

// A null progress shows nothing, and a zero total skips the percentage so nothing divides by zero.
// For example, 3 MB done of 12 MB shows 25.
void Advance(Studio& studio, CopyProgress* progress, uint64_t bytes) {
  if (!progress) return;
  progress->done += bytes;
  if (progress->total > 0)
    studio.user.SetProgress(static_cast<int>(progress->done * 100 / progress->total));
}

}  // namespace

bool ConfirmReplace(Studio& studio, const std::string& destination) {
  const std::string text = "Overwrite existing file " + destination + " ?";
  return studio.user.ShowMessage(text, kCopySongTitle, Icon::Question, Buttons::YesNo) ==
         kAnswerYes;
}

// The copy is written to destination + ".copying", truncated if left over, with mode 0666 less the
// umask, so it never inherits the source's permissions. tempPath is set even when creation fails.
std::FILE* CreateBeside(const std::string& destination, std::string& tempPath) {
  tempPath = destination + ".copying";
  int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(tempPath.c_str());
  }
  return file;
}

// Flushing and syncing before the rename means the destination is only ever replaced by complete
// data. The file is always closed and, on any failure, the temporary file removed, so callers must
// not close or unlink it again.
bool FinishBeside(std::FILE* file, const std::string& tempPath, const std::string& destination) {
  bool ok = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  if (std::fclose(file) != 0) ok = false;
  if (ok) ok = std::rename(tempPath.c_str(), destination.c_str()) == 0;
  if (!ok) unlink(tempPath.c_str());
  return ok;
}

int CopyOneFile(Studio& studio, const std::string& source, const std::string& destination,
                CopyProgress* progress) {
  UserSeam& user = studio.user;
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (!in) {
    user.ShowMessage(source, "Error Opening File", Icon::Warning);
    return 1;
  }
  // Taken up front so that a skipped file still advances the progress by its full size, keeping
  // the percentage in step with the total.
  const uint64_t size = FileSize(source);
  if (FileExists(destination)) {
    // Copying a file onto itself would empty it; an identical file needs no copy.
    if (SameFile(source, destination) || SameContents(source, destination) ||
        !ConfirmReplace(studio, destination)) {
      std::fclose(in);
      Advance(studio, progress, size);
      // A skip returns 1: the remaining files are still copied.
      return 1;
    }
  }
  std::string tempPath;
  std::FILE* out = CreateBeside(destination, tempPath);
  if (!out) {
    std::fclose(in);
    user.ShowMessage(destination, "Error Creating File", Icon::Warning);
    return 0;
  }
  std::vector<char> block(kCopyBlock);
  bool failed = false, cancelled = false;
  for (;;) {
    size_t got = std::fread(block.data(), 1, block.size(), in);
    // A zero read ends the loop; ferror tells a read error from the end of the file.
    if (got == 0) {
      failed = std::ferror(in) != 0;
      break;
    }
    if (std::fwrite(block.data(), 1, got, out) != got) {
      failed = true;
      break;
    }
    Advance(studio, progress, got);
    // Pumping lets the user's cancel reach CancelRequested between blocks.
    user.PumpMessages();
    if (user.CancelRequested()) {
      cancelled = true;
      break;
    }
  }
  std::fclose(in);
  // FinishBeside runs only when nothing failed or was cancelled. When it fails it has already
  // closed and removed the temporary file, so only the other two cases clean up here.
  if (failed || cancelled || !FinishBeside(out, tempPath, destination)) {
    if (failed || cancelled) {
      std::fclose(out);
      unlink(tempPath.c_str());
    }
    if (!cancelled) user.ShowMessage(source, "Error Copying File", Icon::Warning);
    return 0;
  }
  return 1;
}

// True also when the destination already holds these bytes or the user declines to replace it, so
// the caller goes on; false only when writing failed.
bool WriteNewFile(Studio& studio, const std::string& destination, const std::string& contents) {
  if (FileExists(destination)) {
    if (ReadWholeFile(destination) == contents) return true;
    if (!ConfirmReplace(studio, destination)) return true;
  }
  std::string tempPath;
  std::FILE* out = CreateBeside(destination, tempPath);
  bool ok = out != nullptr;
  // On a short write FinishBeside never runs, so the file is closed and removed here.
  if (ok && std::fwrite(contents.data(), 1, contents.size(), out) != contents.size()) {
    std::fclose(out);
    unlink(tempPath.c_str());
    ok = false;
  } else if (ok) {
    ok = FinishBeside(out, tempPath, destination);
  }
  if (!ok) studio.user.ShowMessage(destination, "Error Creating File", Icon::Warning);
  return ok;
}

}  // namespace kv
