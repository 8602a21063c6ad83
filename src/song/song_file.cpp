#include "song/song_file.h"

#include <cstring>
#include <filesystem>

#include "song/path_resolve.h"
#include "song/song_model.h"

namespace kv {

int AskToSave(Studio& studio, bool clearModifiedOnNo) {
  Song& song = studio.song;
  if (!song.modified) return 0;
  std::string name = song.title;
  if (name.size() >= 5 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
  int answer = studio.user.ShowMessage(
      name + " has been modified but not saved, do you want to save the file now?", "Warning",
      Icon::Question, Buttons::YesNoCancel);
  if (answer == kAnswerCancel) return 1;
  if (answer == kAnswerYes) return SaveSong(studio) == 0 ? 1 : 0;
  if (clearModifiedOnNo) song.modified = false;
  return 0;
}

}  // namespace kv

namespace kv {

namespace {
constexpr int kSongOpenDialog = 50;
constexpr int kSongSaveDialog = 51;

// Bare sample names are looked for beside the song. Before the song is written to `newPath`,
// each bare name that would no longer find the same file from there becomes the full path of
// the file it finds now.
void KeepSamplesFound(Studio& studio, const std::string& newPath) {
  namespace fs = std::filesystem;
  Song& song = studio.song;
  const std::string folder = FolderOf(fs::absolute(newPath).string());
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!IsAudioFileTrack(song, t)) continue;
    TrackRecord& r = song.track(t);
    const std::string name(r.fileName, strnlen(r.fileName, sizeof r.fileName));
    if (IsAbsoluteStoredName(name)) continue;
    const std::string found = FindTrackSample(studio, t);
    if (found.empty()) continue;  // missing: kept as it was
    const std::string there = ResolveStoredPath(name, folder);
    std::error_code ec;
    if (!there.empty() && fs::equivalent(there, found, ec)) continue;
    const std::string full = fs::absolute(found).lexically_normal().string();
    if (full.size() >= sizeof r.fileName) continue;  // does not fit: left as it is
    std::memset(r.fileName, 0, sizeof r.fileName);
    std::memcpy(r.fileName, full.data(), full.size());
  }
}
}  // namespace

int SaveSong(Studio& studio) {
  if (studio.song.path != kUntitledSong) {
    WriteSong(studio, 0);
    return 1;
  }
  return SaveSongAs(studio);
}

int SaveSongAs(Studio& studio) {
  Song& song = studio.song;
  FileDialogRequest request;
  request.kind = kSongSaveDialog;
  request.save = true;
  if (song.path != kUntitledSong) request.initialFile = song.path;
  std::string path;
  if (!studio.user.ShowFileDialog(request, path) || path.empty()) return 0;
  KeepSamplesFound(studio, path);
  song.path = path;
  song.title = FileNamePart(path);
  return SaveSong(studio);
}

void OpenSong(Studio& studio) {
  if (AskToSave(studio, true)) return;
  FileDialogRequest request;
  request.kind = kSongOpenDialog;
  std::string path;
  if (studio.user.ShowFileDialog(request, path) && !path.empty()) LoadSong(studio, path);
}

}  // namespace kv
