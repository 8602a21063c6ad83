// Writes the open song in the current file layout. The song goes to a new file beside the old
// one, which it replaces only once every byte is on the disk (AtomicFile).
#include "song/song_writer.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/atomic_file.h"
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
  AtomicFile temporary;
  if (!temporary.Open(song.path)) {
    ShowWriteError(studio);
    return false;
  }
  // A copy that failed or was cancelled has said why; the song is not written then.
  if (mode == 1 && !CallHook(studio.hooks.copySongFiles, true)) {
    temporary.Abandon();
    return false;
  }

  SongSink out{temporary.file(), ops};
  WriteRecords(song, out);
  // The previous file stays as it was on any failure; only the unfinished copy goes.
  const bool ok = out.ok && ops.flush(temporary.file()) ? temporary.Commit() : false;
  if (!ok) {
    temporary.Abandon();
    ShowWriteError(studio);
    return false;
  }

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
