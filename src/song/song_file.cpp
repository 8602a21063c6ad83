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

// Placeholders until the reader and writer land.
namespace kv {
void LoadSong(Studio&, const std::string&) {}
bool WriteSong(Studio&, int) { return false; }
int SaveSong(Studio&) { return 0; }
int SaveSongAs(Studio&) { return 0; }
void OpenSong(Studio&) {}
}  // namespace kv
