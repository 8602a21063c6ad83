#pragma once
// The Effects Toolbox: a small dialog beside the note window that fills the window's selection
// of an envelope or of bar levels with a waveform or a line, and flips, mirrors or clears it.
#include <QDialog>

class QComboBox;
class QPushButton;

namespace kv {

struct Studio;
class NoteWindow;

class EffectsToolbox : public QDialog {
  Q_OBJECT

 public:
  // Button ids of the dialog.
  enum Button { kPattern = 1, kFlip = 2, kMirror = 3, kNotes = 4, kClear = 5, kLine = 6 };

  EffectsToolbox(Studio& studio, NoteWindow* window);

  // Fills both lists for the view and track, selects the remembered entries and shows the
  // dialog at its remembered place.
  void ShowFor(int track, int view);
  // Remembers the shape, the cycle entry and the place, and hides the dialog.
  void Hide();
  // Enables the buttons for the note window's selection.
  void UpdateButtons();

  QComboBox* shapeList() const { return shape_; }
  QComboBox* cycleList() const { return cycle_; }
  QPushButton* button(Button id) const;

 protected:
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  int& RememberedCycle();
  void Remember();
  void Run(Button id);

  Studio& studio_;
  NoteWindow* window_;
  QComboBox* shape_ = nullptr;
  QComboBox* cycle_ = nullptr;
  QPushButton* buttons_[7] = {};
  int view_ = 1;
  int track_ = -1;
};

}  // namespace kv
