#pragma once
// The pattern edit windows: up to eight small step editors, one per track in "Pattern" play mode
// (or cutoff sequence), each showing a line of boxes per note bar. `PatternWindows` owns the
// eight slots and what they share: the selected note bars (held by one window at a time) and
// the action of the mouse drag in progress. A window holds its track number and row count; the
// song holds every box it shows.
#include <QWidget>
#include <array>
#include <functional>

#include "app/pattern_window/pattern_geometry.h"

namespace kv {

struct Studio;
struct GridNames;
class PatternWindows;

// What the windows ask of the rest of the studio; each does nothing until it is filled in.
struct PatternWindowHooks {
  // The track's note bars changed: its bars are rendered again, its grid row redrawn.
  std::function<void(int track)> trackEdited;
  // A key the window does not use goes to the main window; true when handled.
  std::function<bool(int key, Qt::KeyboardModifiers modifiers)> forwardKey;
  // The Edit menu's inputs changed (selection, clipboard, focus).
  std::function<void()> editMenuChanged;
};

class PatternWindow : public QWidget {
  Q_OBJECT

 public:
  PatternWindow(Studio& studio, PatternWindows& owner, int slot, QWidget* parent);

  void OpenFor(int track, int rows);
  int track() const { return track_; }
  int rows() const { return rows_; }
  int slot() const { return slot_; }
  void SetRows(int rows);
  PatternGeometry Geometry() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void LabelPress(int row, bool right);
  void BoxPress(int row, int box);
  void DragTo(QPoint pos);
  void FinishBoxEdit();
  void SavePosition();

  Studio& studio_;
  PatternWindows& owner_;
  const int slot_;
  int track_ = -1;
  int rows_ = 16;
  int anchor_ = -1;       // first bar of a label drag
  bool changed_ = false;  // the box drag changed a box
  bool placed_ = false;
};

class PatternWindows : public QObject {
  Q_OBJECT

 public:
  // Drag actions, shared by the windows.
  enum Drag { kNoDrag = -1, kClearing = 0, kSetting = 1, kSelecting = 2 };

  PatternWindows(Studio& studio, const GridNames* names, QWidget* parent);

  // Closes the track's window when one is open; otherwise opens one in a free slot. False
  // when the track has no pattern or all eight windows are open (nothing happens then).
  bool Toggle(int track);
  // Closes the track's window (-1: all of them).
  void Close(int track);
  // Redraws the windows of `track` (-1: all) after a change made elsewhere; a window whose
  // track has left "Pattern" play mode closes.
  void Refresh(int track);
  PatternWindow* WindowFor(int track) const;
  PatternWindow* Window(int slot) const { return windows_[static_cast<size_t>(slot)]; }
  // The pattern window that is the active window, or null.
  PatternWindow* Active() const;
  QString TitleFor(int track) const;
  PatternWindowHooks& hooks() { return hooks_; }

  // The selected note bars, held by one window.
  void Select(PatternWindow* window, int first, int last);
  void Deselect();
  bool Holds(const PatternWindow* window) const;
  bool Selected(const PatternWindow* window, int row) const;
  int firstSelected() const { return first_; }
  int lastSelected() const { return last_; }
  int drag = kNoDrag;

  // The Edit menu's commands on the selected bars; true when the song changed.
  void Copy();
  bool Cut();
  bool Clear();
  bool Paste();
  bool Insert();
  // Paste and Insert may be offered: a selection and a clipboard that fits its track.
  bool CanPaste() const;
  // Copies the selection, or (from another window) pastes at `row` of `window`.
  void LabelRightClick(PatternWindow* window, int row);
  // After an edit of `track`: the studio hears it, the windows show it.
  void Edited(int track);

 private:
  int SelectedTrack() const;

  Studio& studio_;
  const GridNames* names_;
  QWidget* parent_;
  PatternWindowHooks hooks_;
  std::array<PatternWindow*, 8> windows_{};
  PatternWindow* holder_ = nullptr;
  int first_ = -1;
  int last_ = -1;
};

}  // namespace kv
