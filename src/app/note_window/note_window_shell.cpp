// How the main window and the grid reach the note window: the grid's requests to edit a
// sequence, the Edit menu's commands while the window is active, undo's refreshes, and what
// the window asks back (grid redraws, the bar selection, playback, keys it does not use).
#include <QApplication>

#include "app/audio_engine.h"
#include "app/command_ids.h"
#include "app/main_window.h"
#include "app/note_window/effects_toolbox.h"
#include "app/note_window/note_window.h"
#include "app/track_grid.h"
#include "edit/undo.h"
#include "song/studio.h"

namespace kv {

void MainWindow::ConnectNoteWindow() {
  noteWindow_ = new NoteWindow(studio_, &grid_->names(), this);
  NoteWindowHooks& h = noteWindow_->hooks();
  h.rerenderTrack = [this](int track) {
    FreeTrackSlots(studio_, track);
    InvalidateTrack(studio_, track);
  };
  h.trackChanged = [this](int track) {
    InvalidateTrack(studio_, track);
    grid_->RedrawTrack(track);
  };
  h.gridFirstSelectedBar = [this] { return grid_->FirstSelectedBar(); };
  h.gridLastSelectedBar = [this] { return grid_->LastSelectedBar(); };
  h.selectGridBars = [this](int first, int last) { grid_->SelectBars(first, last); };
  h.isPlaying = [this] { return IsPlaying(studio_); };
  h.startPlayback = [this] {
    StopSongPlayback();
    StartSongPlayback();
  };
  h.forwardKey = [this](int key, Qt::KeyboardModifiers modifiers) {
    return HandleShortcutKey(key, false, modifiers);
  };
  h.editMenuChanged = [this] {
    QMetaObject::invokeMethod(
        this, [this] { RefreshMenus(); }, Qt::QueuedConnection);
  };

  // The grid's ways into a sequence editor: view 0 notes, 1 envelope, 2 bar levels.
  connect(grid_, &TrackGrid::editSequenceRequested, this, [this](int track, int view) {
    grid_->EndValueEdit();
    const int kind = view == kViewEnvelope ? 2 : view == kViewBarLevels ? 3 : 0;
    noteWindow_->Open(track, kind);
    RefreshMenus();
  });

  auto previousClose = studio_.hooks.closeTrackEditors;
  studio_.hooks.closeTrackEditors = [this, previousClose](int track) {
    if (previousClose) previousClose(track);
    noteWindow_->CloseFor(track);
  };
  EditHooks& e = GetEditHooks(studio_);
  auto previousRefresh = e.refreshTrack;
  e.refreshTrack = [this, previousRefresh](int track) {
    if (previousRefresh) previousRefresh(track);
    if (noteWindow_->isVisible() && noteWindow_->state().track == track) noteWindow_->Refresh();
  };
  e.refreshNoteWindow = [this] {
    if (noteWindow_->isVisible()) noteWindow_->Refresh();
  };
}

bool MainWindow::NoteWindowActive() const {
  if (!noteWindow_ || !noteWindow_->isVisible()) return false;
  const QWidget* active = QApplication::activeWindow();
  return active == noteWindow_ || active == noteWindow_->toolbox();
}

bool MainWindow::RouteToNoteWindow(int id) {
  if (!NoteWindowActive()) return false;
  switch (id) {
    case cmd::kCut:
      noteWindow_->CutCommand();
      return true;
    case cmd::kCopy:
      noteWindow_->CopyCommand();
      return true;
    case cmd::kPaste:
      noteWindow_->PasteCommand();
      return true;
    case cmd::kClear:
      noteWindow_->ClearCommand();
      return true;
    case cmd::kInsert:
      noteWindow_->InsertCommand();
      return true;
    default:
      return false;
  }
}

}  // namespace kv
