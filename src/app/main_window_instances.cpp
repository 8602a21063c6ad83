// The main window's start, and its dealings with the instances it starts or was started by:
// preview and loop editor instances, the external wave editor, and the messages between them.
#include <QFileInfo>
#include <QProcess>

#include "app/audio_engine.h"
#include "app/command_ids.h"
#include "app/main_window.h"
#include "app/track_grid.h"
#include "edit/undo.h"
#include "song/config.h"
#include "song/path_resolve.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/studio.h"

namespace kv {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// Three start modes follow from the arguments. A preview instance loads the song if a path was
// given, plays it, announces itself to its parent and exits at once if nothing is playing. A loop
// editor loads its song, clears the undo history so it starts from the loaded song, and exits if
// loading failed. Any other instance opens maximized, loads the optional song and checks the shell
// registration.
void MainWindow::Start() {
  const StartArgs& args = options_.args;
  if (args.isPreview) {
    // Never shown: plays the song and exits when it stops.
    if (!args.path.empty()) LoadSong(studio_, args.path);
    StartSongPlayback();
    // The announcement goes out before the exit check, so the parent records this child even when
    // it ends at once. Send drops it when ParentId() is zero.
    Send(ParentId(), InstanceMessageKind::kChildStarted);
    if (!IsPlaying(studio_)) PostCommand(cmd::kExit);
    return;
  }
  if (args.isLoopEditor) {
    const int loaded = LoadSong(studio_, args.path);
    ClearUndo(studio_);
    show();
    Send(ParentId(), InstanceMessageKind::kChildStarted);
    // Without its samples there is nothing to remake.
    if (!loaded) PostCommand(cmd::kExit);
    return;
  }
  showMaximized();
  if (!args.path.empty()) {
    LoadSong(studio_, args.path);
    ClearUndo(studio_);
  }
  RefreshMenus();
  // An explicit list of shell paths in the options overrides DefaultShellPaths().
  CheckShellRegistration(studio_, options_.shellPaths.value_or(DefaultShellPaths()),
                         options_.program);
}

// The program is started detached and no handle is kept, so the messages are the only link to it
// afterwards.
void MainWindow::StartProgram(const std::string& program, const QStringList& arguments) {
  QProcess::startDetached(Q(program), arguments);
}

// The current child is asked to exit first. An empty path does only that. Otherwise this instance
// stops its own playback and starts a copy of itself, passing the song path after "-" and the
// suffix built from its own link id. The new child becomes the current one when its kChildStarted
// arrives.
void MainWindow::LaunchPreview(const std::string& songPath) {
  ExitChild();
  if (songPath.empty()) return;
  StopSongPlayback();
  StartProgram(options_.program, {Q("-" + songPath), Q(InstanceSuffix(link_.id()))});
}

// A track counts as used only when it is in range and IsTrackUsed agrees. Its stored file name is
// resolved against the song's folder, and the stored text is kept when resolving yields nothing.
void MainWindow::LaunchLoopEditor(int track) {
  const Song& song = studio_.song;
  const bool used = track >= 0 && track < kMaxTracks && IsTrackUsed(song, track);
  std::string sample;
  if (used && IsAudioFileTrack(song, track) && song.track(track).fileName[0]) {
    const std::string stored = song.track(track).fileName;
    sample = ResolveStoredPath(stored, FolderOf(song.path));
    if (sample.empty()) sample = stored;
  }
  if (!sample.empty() && ConfigOf(studio_).options.loopEditor && sample.size() >= 4) {
    std::string loopFile = sample;
    // The last four characters are replaced, so "drums.wav" becomes "drums.tkl". The size check
    // keeps replace in range.
    loopFile.replace(loopFile.size() - 4, 4, ".tkl");
    if (QFileInfo(Q(loopFile)).isFile()) {
      ExitChild();
      StartProgram(options_.program, {Q("*" + loopFile), Q(InstanceSuffix(link_.id()))});
      return;
    }
  }
  // This is the external editor path. It starts with no file for an unused or out-of-range track,
  // and with the sample for a track that has one. A used track without a sample starts nothing.
  const std::string editor = ReadEditorPath(ConfigOf(studio_));
  if (editor.empty()) return;
  if (!used)
    StartProgram(editor, {});
  else if (!sample.empty())
    StartProgram(editor, {Q(sample)});
}

// This only sends the request. childId is cleared later, when the child's kChildEnded arrives.
void MainWindow::ExitChild() {
  if (shell_.childId == 0) return;
  Send(shell_.childId, InstanceMessageKind::kCommand, cmd::kExit);
}

void MainWindow::Send(uint32_t target, InstanceMessageKind kind, int command) {
  if (target == 0) return;
  InstanceMessage message;
  message.kind = kind;
  // A message sent directly starts here, so sender and origin are both this instance.
  message.sender = link_.id();
  message.origin = link_.id();
  message.command = command;
  link_.Send(target, message);
}

// A stop request is forwarded to the parent (only when this is a loop editor) and to the child.
// The sender it came from and the instance it started at are skipped, so it spreads along the
// chain without echoing back.
void MainWindow::BroadcastStop(uint32_t origin, uint32_t except) {
  InstanceMessage message;
  message.kind = InstanceMessageKind::kStopPlaying;
  message.sender = link_.id();
  message.origin = origin;
  const uint32_t parent = studio_.isLoopEditor ? ParentId() : 0;
  for (uint32_t target : {parent, shell_.childId})
    if (target != 0 && target != except && target != origin) link_.Send(target, message);
}

void MainWindow::HandleInstanceMessage(const InstanceMessage& message) {
  if (shell_.exited) return;
  const uint32_t parent = ParentId();
  switch (message.kind) {
    case InstanceMessageKind::kSamplesChanged:
      // Only the current child can trigger a reload. A loop editor then passes the change up to
      // its own parent.
      if (message.sender != shell_.childId) return;
      ReloadSamples();
      if (studio_.isLoopEditor) Send(parent, InstanceMessageKind::kSamplesChanged);
      break;
    case InstanceMessageKind::kChildStarted:
      // The latest child to announce itself replaces any earlier one without a check.
      shell_.childId = message.sender;
      break;
    case InstanceMessageKind::kChildEnded:
      // A late kChildEnded from a replaced child leaves the current child alone.
      if (shell_.childId == message.sender) shell_.childId = 0;
      break;
    case InstanceMessageKind::kStopPlaying:
      // A request that went round back to where it started ends here.
      if (message.origin == link_.id() || shell_.broadcastGuard) return;
      // Only the direct neighbours, parent or current child, are obeyed.
      if (message.sender != parent && message.sender != shell_.childId) return;
      // While this instance stops and forwards, any further stop request it handles is dropped.
      shell_.broadcastGuard = true;
      StopSongPlayback();
      BroadcastStop(message.origin, message.sender);
      shell_.broadcastGuard = false;
      break;
    case InstanceMessageKind::kCommand:
      // Only the parent can make this instance exit.
      if (message.sender == parent && message.command == cmd::kExit) PostCommand(cmd::kExit);
      break;
  }
}

void MainWindow::ReloadSamples() {
  Song& song = studio_.song;
  for (int t = 0; t < kMaxTracks; ++t) {
    // Each audio-file track that names a file drops its sample. Tracks marked autoBpm are measured
    // again, tracks are invalidated while playing, and the grid redraws them.
    if (!IsAudioFileTrack(song, t) || !song.track(t).fileName[0]) continue;
    ReleaseTrackSample(studio_, t);
    if (song.track(t).autoBpm) CallHook(studio_.hooks.measureTrackSample, false, t);
    if (IsPlaying(studio_)) InvalidateTrack(studio_, t);
    grid_->RedrawTrack(t);
  }
}

}  // namespace kv
