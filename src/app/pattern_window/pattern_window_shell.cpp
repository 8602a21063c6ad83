// How the main window and the grid reach the pattern windows: the grid's right click that
// toggles a track's window, the Edit menu while one is active, and the redraws after undo,
// grid edits, play-mode changes and track resets.
#include <QApplication>

#include "app/command_ids.h"
#include "app/grid_values.h"
#include "app/main_window.h"
#include "app/pattern_window/pattern_window.h"
#include "app/track_grid.h"
#include "edit/undo.h"
#include "song/studio.h"

namespace kv {

void MainWindow::ConnectPatternWindows() {
  patterns_ = new PatternWindows(studio_, &grid_->names(), this);
  PatternWindowHooks& h = patterns_->hooks();
  h.trackEdited = [this](int track) {
    // A pattern plays row 12 at the track's own pitch: its samples stay, its bars render again.
    TrackEdited(studio_, track, false);
    RefreshNoteWindows(track);
  };
  h.forwardKey = [this](int key, Qt::KeyboardModifiers modifiers) {
    return HandleShortcutKey(key, false, modifiers);
  };
  h.editMenuChanged = [this] {
    QMetaObject::invokeMethod(
        this, [this] { RefreshMenus(); }, Qt::QueuedConnection);
  };
  connect(grid_, &TrackGrid::editPatternRequested, this, [this](int track) {
    grid_->EndValueEdit();
    patterns_->Toggle(track);
    RefreshMenus();
  });

  studio_.hooks.closePatternWindow = [this](int track) { patterns_->Close(track); };
  auto previousClose = studio_.hooks.closeTrackEditors;
  studio_.hooks.closeTrackEditors = [this, previousClose](int track) {
    if (previousClose) previousClose(track);
    patterns_->Close(track);
  };
  // Whatever redraws a track's grid row (grid clicks, play-mode changes, a new sequence
  // length) redraws its pattern window too.
  auto previousRepaint = studio_.hooks.repaintTrack;
  studio_.hooks.repaintTrack = [this, previousRepaint](int track) {
    if (previousRepaint) previousRepaint(track);
    patterns_->Refresh(track);
  };
  EditHooks& e = GetEditHooks(studio_);
  auto previousRefresh = e.refreshTrack;
  e.refreshTrack = [this, previousRefresh](int track) {
    if (previousRefresh) previousRefresh(track);
    patterns_->Refresh(track);
  };
  connect(grid_, &TrackGrid::songChanged, this, [this] { patterns_->Refresh(-1); });
}

bool MainWindow::PatternWindowActive() const {
  return patterns_ && patterns_->Active();
}

void MainWindow::FillPatternEditInputs(EditMenuInputs& in) const {
  // Only the window that holds the selected bars offers the Edit menu's "Pattern" items.
  if (!patterns_->Holds(patterns_->Active())) {
    in.focus = EditFocus::OtherEditor;
    return;
  }
  in.focus = EditFocus::NoteWindow;
  in.noteView = NoteView::Pattern;
  in.noteClipboardFits = in.noteInsertAllowed = patterns_->CanPaste();
}

bool MainWindow::RouteToPatternWindow(int id) {
  if (!PatternWindowActive()) return false;
  switch (id) {
    case cmd::kCut:
      patterns_->Cut();
      return true;
    case cmd::kCopy:
      patterns_->Copy();
      return true;
    case cmd::kPaste:
      patterns_->Paste();
      return true;
    case cmd::kClear:
      patterns_->Clear();
      return true;
    case cmd::kInsert:
      patterns_->Insert();
      return true;
    default:
      return false;
  }
}

}  // namespace kv
