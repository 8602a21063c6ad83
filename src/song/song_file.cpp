#include "song/song_file.h"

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
