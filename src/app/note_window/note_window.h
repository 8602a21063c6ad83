#pragma once
// The note window: one window that edits one track's sequence at a time, re-targeted when it
// is opened for another track. It holds the track number and its view state; the song holds
// everything it shows. A sample note window is the same window at half size in one of eight
// slots, without selection, header controls or toolbox.
#include <QWidget>
#include <functional>
#include <string>

#include "app/grid_names.h"
#include "app/note_window/note_geometry.h"
#include "app/note_window/note_window_state.h"

class QScrollBar;
class QTimer;

namespace kv {

struct Studio;
struct WindowPos;
class EffectsToolbox;

// What the window asks of the rest of the studio; each does nothing until it is filled in.
struct NoteWindowHooks {
  // A MIDI note switched on in the window sounds until it is switched off (track, row, on).
  std::function<void(int track, int row, bool on)> previewNote;
  // A drawn envelope value of an effects track with a MIDI owner goes out as its controller.
  std::function<void(int track, int value)> sendController;
  // The track's pitched samples must be made again and its bars rendered again.
  std::function<void(int track)> rerenderTrack;
  // The track's bars changed: redraw its grid row; its envelope settings reach the MIDI side.
  std::function<void(int track)> trackChanged;
  // The grid's selected bars, for opening the bar-level view, and setting them.
  std::function<int()> gridFirstSelectedBar;
  std::function<int()> gridLastSelectedBar;
  std::function<void(int first, int last)> selectGridBars;
  std::function<bool()> isPlaying;
  std::function<void()> startPlayback;
  // A key the window does not use goes to the main window; true when handled.
  std::function<bool(int key, Qt::KeyboardModifiers modifiers)> forwardKey;
  // The Edit menu's inputs changed (selection, clipboard, focus).
  std::function<void()> editMenuChanged;
  // Note recording sees key presses and releases first (Qt key, from the keypad, pressed);
  // true when it took the key.
  std::function<bool(int key, bool keypad, bool down)> recordKey;
  // Minimising opens the compact sample note window for the track and view; true when it did.
  std::function<bool(int track, int view)> openSampleNoteWindow;
  // Maximising a sample note window opens the note window on its track and view.
  std::function<void(int track, int view)> openNoteWindow;
};

class NoteWindow : public QWidget {
  Q_OBJECT

 public:
  // `sampleSlot` 0..7 makes a sample note window; -1 the note window.
  NoteWindow(Studio& studio, const GridNames* names, QWidget* parent = nullptr,
             int sampleSlot = -1);
  ~NoteWindow() override;

  // kind 2 opens the envelope, 3 the bar levels, anything else the notes.
  void Open(int track, int kind);
  // Closes the window when it shows `track` (-1: whatever it shows).
  void CloseFor(int track);
  bool IsOpen() const { return isVisible(); }
  // Moves to the next (1) or previous (-1) track that has a sequence; false when none.
  bool MoveToTrack(int direction);
  void SetView(int view);
  // Redraws after a change made elsewhere (undo, the grid).
  void Refresh();

  // The Edit menu's commands on the window's selection.
  void CopyCommand();
  void CutCommand();
  void ClearCommand();
  void PasteCommand();
  void InsertCommand();
  bool CanPaste();
  bool CanInsert();

  // The toolbox's operations on the selection.
  void FillCommand(int shape, int cycleIndex);
  void LineCommand();
  void FlipCommand();
  void MirrorCommand();
  void NotesCommand();
  void TransposeCommand(bool up);

  void ShowToolbox(bool show);
  bool ToolboxFlag() const;
  // Sets the current view's "Use Toolbox" and shows or hides the toolbox.
  void SetToolboxFlag(bool on);
  // The scale animation's level (0..127), or -1 when none runs.
  int ScaleAnimationLevel() const { return scaleFrame_ < 0 ? -1 : scaleFrame_ / 2; }
  EffectsToolbox* toolbox() const { return toolbox_; }

  const NoteWindowState& state() const { return state_; }
  NoteWindowState& state() { return state_; }
  NoteGeometry Geometry() const;
  bool ShowsPitchLabels() const;
  bool IsSampleWindow() const { return sampleSlot_ >= 0; }
  int sampleSlot() const { return sampleSlot_; }
  QString TitleText() const;
  // The name of the recording mode appended to the title, set by note recording.
  void SetRecordingSuffix(const std::string& suffix);
  // Scrolls so that the global step is the first one shown.
  void ScrollTo(int step) { SetScroll(step); }
  NoteWindowHooks& hooks() { return hooks_; }
  QScrollBar* scrollBar() const { return scroll_; }

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  enum class Drag { kNone, kData, kStrip, kRuler, kLabels, kLeftMargin, kRightMargin };

  void Retarget(int track, int view);
  void UpdateScrollBar();
  void SetScroll(int pos);
  void SelectionChanged();
  void Edited(bool rerender = false);
  void ClickControl(NoteControl control);
  void DataPress(QPoint pos, bool right);
  void DataDrag(QPoint pos);
  void DrawValueAt(int step, int value);
  void MarginPress(bool leftMargin, QPoint pos, bool right);
  void MarginDrag(QPoint pos);
  void AnimateScale();
  void SaveWindowPosition();
  WindowPos& SavedPosition();

  void RulerPress(const NoteGeometry& g, QPoint pos);

  Studio& studio_;
  const GridNames* names_;
  const int sampleSlot_;
  NoteWindowState state_;
  NoteWindowHooks hooks_;
  QScrollBar* scroll_ = nullptr;
  EffectsToolbox* toolbox_ = nullptr;
  std::string recordingSuffix_;

  Drag drag_ = Drag::kNone;
  int anchor_ = -1;    // selection anchor (step, bar or row)
  int lastStep_ = -1;  // last drawn step of a drag
  int lastY_ = 0;
  bool changed_ = false;
  bool bandHigh_ = false;  // the margin drag moves the high value
  bool placed_ = false;
  int scaleFrame_ = -1;  // scale animation frame, -1 when none runs
  QTimer* scaleTimer_ = nullptr;
};

// The name of pitch row 0..24 in the song's key ("C", "F#", "Bb").
QString PitchRowName(const Studio& studio, int row);

}  // namespace kv
