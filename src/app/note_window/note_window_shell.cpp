// How the main window and the grid reach the note window and the sample note windows: the
// grid's requests to edit a sequence, the Edit menu's commands while the note window is active,
// undo's refreshes, the swap between the note window and a sample note window, and what the
// windows ask back (grid redraws, the bar selection, playback, keys they do not use).
#include <QApplication>

#include "app/audio_engine.h"
#include "app/command_ids.h"
#include "app/main_window.h"
#include "app/note_window/effects_toolbox.h"
#include "app/note_window/note_window.h"
#include "app/note_window/sample_note_windows.h"
#include "app/pattern_window/pattern_window.h"
#include "app/track_grid.h"
#include "edit/undo.h"
#include "song/studio.h"

namespace kv {

namespace {

// The note window's open kind for a view: 2 envelope, 3 bar levels, 0 notes.
int KindOfView(int view) {
  return view == kViewEnvelope ? 2 : view == kViewBarLevels ? 3 : 0;
}

}  // namespace

void MainWindow::ConnectNoteWindow() {
  noteWindow_ = new NoteWindow(studio_, &grid_->names(), this);
  // The note window and the sample note windows ask the same of the studio.
  auto setUp = [this](NoteWindowHooks& h) {
    h.rerenderTrack = [this](int track) {
      FreeTrackSlots(studio_, track);
      InvalidateTrack(studio_, track);
    };
    h.trackChanged = [this](int track) {
      InvalidateTrack(studio_, track);
      grid_->RedrawTrack(track);
      RefreshNoteWindows(track);
      if (patterns_) patterns_->Refresh(track);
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
    h.openSampleNoteWindow = [this](int track, int view) {
      return sampleNotes_->Open(track, -1, KindOfView(view)) >= 0;
    };
    h.openNoteWindow = [this](int track, int view) {
      noteWindow_->Open(track, KindOfView(view));
      RefreshMenus();
    };
  };
  setUp(noteWindow_->hooks());
  sampleNotes_ = new SampleNoteWindows(studio_, &grid_->names(), this, setUp);

  // The grid's ways into a sequence editor: view 0 notes, 1 envelope, 2 bar levels.
  connect(grid_, &TrackGrid::editSequenceRequested, this, [this](int track, int view) {
    grid_->EndValueEdit();
    noteWindow_->Open(track, KindOfView(view));
    RefreshMenus();
  });

  auto previousClose = studio_.hooks.closeTrackEditors;
  studio_.hooks.closeTrackEditors = [this, previousClose](int track) {
    if (previousClose) previousClose(track);
    noteWindow_->CloseFor(track);
    sampleNotes_->Close(track);
  };
  EditHooks& e = GetEditHooks(studio_);
  auto previousRefresh = e.refreshTrack;
  e.refreshTrack = [this, previousRefresh](int track) {
    if (previousRefresh) previousRefresh(track);
    RefreshNoteWindows(track);
  };
  e.refreshNoteWindow = [this] { RefreshNoteWindows(-1); };
}

void MainWindow::RefreshNoteWindows(int track) {
  const bool shows = track < 0 || noteWindow_->state().track == track;
  if (noteWindow_->isVisible() && shows) noteWindow_->Refresh();
  sampleNotes_->Refresh(track);
}

bool MainWindow::NoteWindowActive() const {
  if (!noteWindow_ || !noteWindow_->isVisible()) return false;
  const QWidget* active = QApplication::activeWindow();
  return active == noteWindow_ || active == noteWindow_->toolbox();
}

bool MainWindow::RouteToNoteWindow(int id) {
  if (RouteToPatternWindow(id)) return true;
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
