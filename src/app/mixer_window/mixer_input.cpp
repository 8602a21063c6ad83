// The mixer's mouse and keys: a held slider sets one track's level, recorded as one undo step
// when it is let go.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/mixer_window/mixer_window.h"
#include "edit/undo.h"
#include "song/studio.h"

namespace kv {

namespace {

// The undo kinds of the two windows' steps: "Level" and "Pan".
constexpr int kUndoMixerLevel = 48;

}  // namespace

void MixerWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || dragTrack_ >= 0) return;
  const QPoint at = event->position().toPoint();
  const int row = MixerRowAt(at.x(), at.y());
  if (row < 0) return;
  const size_t strip = static_cast<size_t>(firstRow_ + row);
  if (strip >= strips_.size()) return;
  dragTrack_ = strips_[strip];
  moved_ = false;
  PrepareTrackUndo(studio_, dragTrack_, kUndoMixerLevel + kind_);
  MoveSlider(at.x());
}

void MixerWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragTrack_ >= 0) MoveSlider(event->position().toPoint().x());
}

void MixerWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragTrack_ >= 0) ReleaseSlider();
}

void MixerWindow::MoveSlider(int x) {
  const int old = MixerValue(studio_.song, kind_, dragTrack_);
  const int value = MixerSliderValue(kind_, x, old);
  if (value == old) return;
  SetMixerValue(studio_.song, kind_, dragTrack_, value);
  moved_ = true;
  studio_.song.modified = true;
  update();
  if (hooks_.trackChanged) hooks_.trackChanged(dragTrack_);
}

void MixerWindow::ReleaseSlider() {
  const int track = dragTrack_;
  dragTrack_ = -1;
  update();
  // A press that left the level as it was records no step.
  if (!moved_) return;
  CommitTrackUndo(studio_, track);
  if (hooks_.levelSet) hooks_.levelSet(track);
}

void MixerWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (hooks_.forwardKey && hooks_.forwardKey(event->key(), event->modifiers())) return;
  QWidget::keyPressEvent(event);
}

void MixerWindow::wheelEvent(QWheelEvent* event) {
  if (!scroll_->isVisible()) return;
  const int steps = event->angleDelta().y() / 120;
  scroll_->setValue(scroll_->value() - steps);
}

}  // namespace kv
