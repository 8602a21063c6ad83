// Writes the open song in the current file layout. The song goes to a new file beside the old
// one, which it replaces only once every byte is on the disk.
#include "song/song_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "song/song_file.h"
#include "song/song_model.h"

namespace kv {

namespace {

constexpr const char* kWriteError =
    "There was an error saving the song.\n\nMake sure there is sufficient space on the "
    "destination disk and try again.\n\nThe song has not been saved.";

void ShowWriteError(Studio& studio) {
  studio.user.ShowMessage(kWriteError, "File Error", Icon::Stop);
}

// The file a save replaces: through a symbolic link, the song it points to.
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

// A new file beside `target` that gets the permissions the song file has (or would get).
std::FILE* CreateTemporary(const std::string& target, std::string& tempPath) {
  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  // A song file that may not be written stays as it is, as it would when written in place.
  if (exists && access(target.c_str(), W_OK) != 0) return nullptr;
  for (int n = 0; n < 100; ++n) {
    tempPath = target + ".saving" + std::to_string(n);
    int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    if (exists) (void)fchmod(fd, st.st_mode & 07777);
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
      close(fd);
      unlink(tempPath.c_str());
    }
    return file;
  }
  return nullptr;
}

// Makes the rename itself survive a power cut.
void SyncFolderOf(const std::string& path) {
  size_t cut = path.find_last_of('/');
  std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

// Sequential writes that remember whether any of them fell short.
struct SongSink {
  std::FILE* file;
  const SongWriteOps& ops;
  bool ok = true;
  void Put(const void* data, size_t size) {
    if (ok && size > 0 && ops.write(file, data, size) != size) ok = false;
  }
};

void WriteRecords(const Song& song, SongSink& out) {
  SongHeader header = song.header;
  header.trackCount = kMaxTracks;
  // One empty bar is kept after the last bar that holds anything.
  const int bars = std::min(song.barCount(), UsedBarCount(song) + 1);
  header.barCount = static_cast<uint16_t>(bars);
  out.Put(&header, sizeof header);
  out.Put(&song.settings, sizeof song.settings);

  uint8_t presence[kMaxTracks];
  for (int t = 0; t < kMaxTracks; ++t) presence[t] = IsTrackUsed(song, t) ? 1 : 0;
  out.Put(presence, sizeof presence);
  for (int t = 0; t < kMaxTracks; ++t)
    if (presence[t]) out.Put(&song.track(t), sizeof(TrackRecord));
  for (int t = 0; t < kMaxTracks; ++t)
    if (presence[t]) out.Put(&song.noteBar(t, 0), kNoteBarsPerTrack * sizeof(NoteBar));
  for (int t = 0; t < kMaxTracks; ++t)
    if (presence[t]) out.Put(song.envelopeRow(t, 0), kEnvelopeRows * kEnvelopeRowSteps);
  std::vector<uint16_t> column(static_cast<size_t>(bars));
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!presence[t]) continue;
    for (int b = 0; b < bars; ++b) column[b] = song.cell(b, t);
    out.Put(column.data(), column.size() * sizeof(uint16_t));
  }
}

}  // namespace

SongWriteOps DiskWriteOps() {
  SongWriteOps ops;
  ops.write = [](std::FILE* file, const void* data, size_t size) {
    return std::fwrite(data, 1, size, file);
  };
  ops.flush = [](std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; };
  return ops;
}

bool WriteSongWith(Studio& studio, int mode, const SongWriteOps& ops) {
  Song& song = studio.song;
  const std::string target = TargetPath(song.path);
  std::string tempPath;
  std::FILE* file = CreateTemporary(target, tempPath);
  if (!file) {
    ShowWriteError(studio);
    return false;
  }
  // A copy that failed or was cancelled has said why; the song is not written then.
  if (mode == 1 && !CallHook(studio.hooks.copySongFiles, true)) {
    std::fclose(file);
    unlink(tempPath.c_str());
    return false;
  }

  SongSink out{file, ops};
  WriteRecords(song, out);
  bool ok = out.ok && ops.flush(file);
  if (std::fclose(file) != 0) ok = false;
  if (ok) ok = std::rename(tempPath.c_str(), target.c_str()) == 0;
  if (!ok) {
    // The previous file stays as it was; only the unfinished copy goes.
    unlink(tempPath.c_str());
    ShowWriteError(studio);
    return false;
  }
  SyncFolderOf(target);

  if (mode == 0) CallHook(studio.hooks.addRecentSong, song.path);
  if (mode == 0 || mode == 1) {
    song.modified = false;
    CallHook(studio.hooks.updateCaption);
  }
  return true;
}

bool WriteSong(Studio& studio, int mode) {
  return WriteSongWith(studio, mode, DiskWriteOps());
}

}  // namespace kv
