// The Copy Song Files command: the whole song is kept as an undo step while the copy is made, so
// that declining to go on with the copy returns to the song exactly as it was.
#include <algorithm>

#include "audio/sample_state.h"
#include "audio/wav_file.h"
#include "edit/song_utilities.h"
#include "edit/undo.h"
#include "song/copy_song_files.h"
#include "song/song_model.h"

namespace kv {

namespace {

constexpr int kCopySongDialog = 61;

}  // namespace

int CopySongFilesCommand(Studio& studio) {
  Song& song = studio.song;
  EditHooks& hooks = GetEditHooks(studio);
  if (CallHook(hooks.isPlaying, false)) CallHook(hooks.stopPlayback);
  FileDialogRequest request;
  request.kind = kCopySongDialog;
  request.save = true;
  std::string path;
  if (!studio.user.ShowFileDialog(request, path) || path.empty()) return 0;

  const std::string previousPath = song.path, previousTitle = song.title;
  const bool wasModified = song.modified;
  // The copy's names are resolved where the song finds them now.
  const CopySource from{SongSampleFolder(studio), {Samples(studio).lastSampleFolder}};
  UndoHistory& history = GetUndoHistory(studio);
  const int headBefore = history.head, depthBefore = history.depth;
  RecordBlockUndo(studio, 0, 0, 0, kUndoSetConvert);
  // The save point is ours only when it was recorded (a snapshot may fail and clear the
  // history instead).
  const bool savePoint = history.head == (headBefore + 1) % kUndoSteps &&
                         history.depth == std::min(depthBefore + 1, kUndoSteps);

  auto goBack = [&] {
    song.path = previousPath;
    song.title = previousTitle;
    if (savePoint) Undo(studio);
    song.modified = wasModified;
    CallHook(studio.hooks.updateCaption);
  };
  if (!WriteSongCopy(studio, path, from)) {
    goBack();
    return 0;
  }
  const int answer = studio.user.ShowMessage("Would you like to load the new copy of this song ?",
                                             kCopySongTitle, Icon::Question, Buttons::YesNo);
  if (answer == kAnswerYes) {
    CallHook(studio.hooks.addRecentSong, song.path);
    // Taking the copy back to the old file names would undo the copy itself.
    if (savePoint) DiscardLastUndo(studio);
    CallHook(studio.hooks.updateCaption);
  } else {
    goBack();
  }
  return 1;
}

}  // namespace kv
