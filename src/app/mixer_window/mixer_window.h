#pragma once
// A mixer window: one slider per source track setting its volume ("Volume Settings") or its
// pan ("Pan Settings"). It holds its kind and view state; the song holds every level shown.
#include <QWidget>
#include <functional>
#include <vector>

#include "app/mixer_window/mixer_geometry.h"

class QScrollBar;

namespace kv {

struct Studio;

// What the window asks of the rest of the studio; each does nothing until it is filled in.
struct MixerWindowHooks {
  // A level changed while a slider is held: redraw the track's grid row.
  std::function<void(int track)> trackChanged;
  // A slider was let go: the track's new level reaches playback and the MIDI side.
  std::function<void(int track)> levelSet;
  // A key the window does not use goes to the main window; true when handled.
  std::function<bool(int key, Qt::KeyboardModifiers modifiers)> forwardKey;
};

class MixerWindow : public QWidget {
  Q_OBJECT

 public:
  MixerWindow(Studio& studio, int kind, QWidget* parent = nullptr);

  // Opens the window, or closes it when it is open.
  void Toggle();
  // Takes the strips from the song again and repaints (levels changed elsewhere).
  void Refresh();

  int kind() const { return kind_; }
  int firstRow() const { return firstRow_; }
  int dragTrack() const { return dragTrack_; }
  const std::vector<int>& strips() const { return strips_; }
  QScrollBar* scrollBar() const { return scroll_; }
  MixerWindowHooks& hooks() { return hooks_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void Layout();
  void MoveSlider(int x);
  void ReleaseSlider();
  void SavePosition();

  Studio& studio_;
  const int kind_;
  MixerWindowHooks hooks_;
  QScrollBar* scroll_ = nullptr;
  std::vector<int> strips_;
  int firstRow_ = 0;
  int dragTrack_ = -1;
  bool moved_ = false;  // the held slider changed the level
  bool placed_ = false;
};

}  // namespace kv
