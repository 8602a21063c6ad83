// A pattern edit window: opening at its slot's place, its size for the rows shown, the box
// clicks and drags, the bar labels' selection, copy and paste, the caption's size cycle, keys.
#include "app/pattern_window/pattern_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/window_place.h"
#include "edit/pattern_edits.h"
#include "sequences/sequence_store.h"
#include "song/config.h"
#include "song/song_model.h"
#include "song/studio.h"

namespace kv {

namespace {

// Where slot n's window first appears.
constexpr int kFirstX = 100;
constexpr int kFirstY = 100;
// Each slot's default place is 24 pixels below the previous one's, so slot 2 first opens at (100,
// 148).
constexpr int kSlotStep = 24;

}  // namespace

PatternWindow::PatternWindow(Studio& studio, PatternWindows& owner, int slot, QWidget* parent)
    : QWidget(parent, Qt::Tool), studio_(studio), owner_(owner), slot_(slot) {
  setObjectName(QStringLiteral("KVPEDIT"));
  // Strong focus lets a click or Tab give the window focus, so key presses reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
}

PatternGeometry PatternWindow::Geometry() const {
  const Song& song = studio_.song;
  // 3/4 mode means a track with 24 steps per bar; with no track it stays off.
  const bool threeFour = track_ >= 0 && StepsPerBar(song, track_) == 24;
  return MakePatternGeometry(rows_, PatternBoxes(song, track_), threeFour);
}

void PatternWindow::OpenFor(int track, int rows) {
  track_ = track;
  // Clearing the anchor and the changed flag keeps a previous track's drag state from carrying
  // over.
  anchor_ = -1;
  changed_ = false;
  setWindowTitle(owner_.TitleFor(track));
  SetRows(rows);
  WindowPos pos = ConfigOf(studio_).session.patternWindows[static_cast<size_t>(slot_)];
  // A negative saved coordinate makes the slot use its default place.
  if (pos.x < 0 || pos.y < 0) pos = WindowPos{kFirstX, kFirstY + kSlotStep * slot_};
  MoveInsideDesktop(this, pos.x, pos.y);
  // Until this is set, SavePosition does nothing, so the slot's saved place is not overwritten
  // before the window has been placed once.
  placed_ = true;
  show();
  raise();
  activateWindow();
}

void PatternWindow::SetRows(int rows) {
  rows_ = rows;
  // The height follows only the row count; the window cannot be resized by hand.
  setFixedSize(PatternWindowSize(rows));
  update();
}

// A right click on the caption arrives as a non-client event, not through mousePressEvent.
// Returning true keeps the default caption handling from seeing it.
bool PatternWindow::event(QEvent* event) {
  // A right click on the caption cycles the rows shown.
  if (event->type() == QEvent::NonClientAreaMouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    // The next row count is chosen from the current one and the track's sequence length.
    SetRows(NextPatternRows(rows_, studio_.song.track(track_).sequenceLength));
    return true;
  }
  return QWidget::event(event);
}

void PatternWindow::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const bool right = event->button() == Qt::RightButton;
  // Only left and right presses count, and none while any window's drag runs, because the drag
  // state is shared through the owner.
  if ((event->button() != Qt::LeftButton && !right) || owner_.drag != PatternWindows::kNoDrag)
    return;
  setFocus();
  const PatternGeometry g = Geometry();
  const int row = g.RowAt(pos);
  if (row < 0) return;
  if (g.OnLabel(pos)) {
    LabelPress(row, right);
    return;
  }
  const int box = g.BoxAt(pos);
  // A right click on a box does nothing; only the labels use the right button.
  if (!right && box >= 0) BoxPress(row, box);
}

// A left click on a selected bar clears the selection. On any other bar it selects that bar alone,
// sets the anchor and grabs the mouse, so moves outside the window still extend the selection.
void PatternWindow::LabelPress(int row, bool right) {
  if (right) {
    owner_.LabelRightClick(this, row);
    return;
  }
  if (owner_.Selected(this, row)) {
    owner_.Deselect();
    return;
  }
  owner_.Select(this, row, row);
  anchor_ = row;
  owner_.drag = PatternWindows::kSelecting;
  grabMouse();
}

void PatternWindow::BoxPress(int row, int box) {
  BeginPatternEdit(studio_, track_);
  // The whole drag then sets or clears every box it crosses to this one value, instead of toggling
  // each box.
  const bool on = !PatternBoxOn(studio_.song, track_, row, box);
  changed_ = SetPatternBox(studio_, track_, row, box, on);
  owner_.drag = on ? PatternWindows::kSetting : PatternWindows::kClearing;
  grabMouse();
  update();
}

void PatternWindow::mouseMoveEvent(QMouseEvent* event) {
  DragTo(event->position().toPoint());
}

void PatternWindow::DragTo(QPoint pos) {
  const PatternGeometry g = Geometry();
  if (owner_.drag == PatternWindows::kSelecting) {
    // Above or below the rows the selection reaches the first or last bar.
    int row = g.RowAt({PatternGeometry::kLeft, pos.y()});
    // Rows are tested at the left edge, so x never matters. With 16 rows, y 2 lies above
    // RowTop(0)=3 and gives row 0, and y 419 or more gives row 15. A y in a group gap, such as
    // 100, gives -1 and the selection stays.
    if (row < 0) row = pos.y() < g.RowTop(0) ? 0 : pos.y() >= g.RowTop(g.rows) ? g.rows - 1 : -1;
    if (row >= 0 && anchor_ >= 0) owner_.Select(this, anchor_, row);
    return;
  }
  if (owner_.drag != PatternWindows::kSetting && owner_.drag != PatternWindows::kClearing) return;
  const int row = g.RowAt(pos), box = g.BoxAt(pos);
  if (row < 0 || box < 0) return;
  // Only a box whose value this call changed marks the drag as changed.
  if (SetPatternBox(studio_, track_, row, box, owner_.drag == PatternWindows::kSetting)) {
    changed_ = true;
    update();
  }
}

void PatternWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The mouse is released only when this window holds the grab.
  if (QWidget::mouseGrabber() == this) releaseMouse();
  FinishBoxEdit();
}

// The release of a box drag: one undo step, and the track is heard and shown as it is now.
void PatternWindow::FinishBoxEdit() {
  const int was = owner_.drag;
  // The drag is cleared first, so a label drag also ends here. Only set and clear drags go on to
  // end the edit.
  owner_.drag = PatternWindows::kNoDrag;
  anchor_ = -1;
  if (was != PatternWindows::kSetting && was != PatternWindows::kClearing) return;
  // This is called even when no box changed, so it always pairs with BoxPress's BeginPatternEdit,
  // and changed_ tells it whether anything changed.
  EndPatternEdit(studio_, track_, changed_);
  if (changed_) owner_.Edited(track_);
  changed_ = false;
}

void PatternWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // Auto-repeated keys are not forwarded, so a held shortcut key reaches the main window once.
  // Keys it does not handle go to QWidget.
  if (!event->isAutoRepeat() &&
      CallHook(owner_.hooks().forwardKey, false, event->key(), event->modifiers())) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PatternWindow::closeEvent(QCloseEvent* event) {
  // Closing in the middle of a drag ends it as a release would, before the selection is dropped
  // and the place is saved.
  if (QWidget::mouseGrabber() == this) releaseMouse();
  FinishBoxEdit();
  if (owner_.Holds(this)) owner_.Deselect();
  SavePosition();
  QWidget::closeEvent(event);
  // This runs after QWidget::closeEvent, so the Edit menu is told once the window has closed.
  CallHook(owner_.hooks().editMenuChanged);
}

void PatternWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Moves of a hidden window are not saved.
  if (isVisible()) SavePosition();
}

void PatternWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The active window decides where the Edit menu's commands go, so each activation change is
  // reported.
  if (event->type() == QEvent::ActivationChange) CallHook(owner_.hooks().editMenuChanged);
}

void PatternWindow::SavePosition() {
  if (!placed_) return;
  // OpenFor reads this entry back the next time this slot opens.
  WindowPos& pos = ConfigOf(studio_).session.patternWindows[static_cast<size_t>(slot_)];
  pos.x = x();
  pos.y = y();
}

}  // namespace kv
