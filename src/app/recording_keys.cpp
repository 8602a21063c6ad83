/*
 * Lets a recording run take the keyboard by installing an application-wide event filter between
 * Start and Stop. Each non-modifier key event aimed at a studio window is offered to take_, and
 * held_ remembers the presses it took so their repeats and release are consumed the same way.
 * Start and Stop do nothing when already in that state, and both clear held_.
 */
#include "app/recording_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

namespace kv {

namespace {

bool IsModifier(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return true;
    default:
      return false;
  }
}

}  // namespace

RecordingKeys::RecordingKeys(QWidget* studioWindow, TakeKey take)
    : QObject(studioWindow), studioWindow_(studioWindow), take_(std::move(take)) {}

void RecordingKeys::Start() {
  if (running_) return;
  running_ = true;
  held_.clear();
  qApp->installEventFilter(this);
}

void RecordingKeys::Stop() {
  if (!running_) return;
  running_ = false;
  held_.clear();
  qApp->removeEventFilter(this);
}

// Walks up from the widget's window through each parent's window, so windows parented to the
// studio count too. Menus and any active modal or popup widget are left alone.
bool RecordingKeys::InStudio(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || QApplication::activeModalWidget() || QApplication::activePopupWidget())
    return false;
  QWidget* top = widget->window();
  if (qobject_cast<QMenu*>(top)) return false;
  while (top && top != studioWindow_)
    top = top->parentWidget() ? top->parentWidget()->window() : nullptr;
  return top == studioWindow_;
}

bool RecordingKeys::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (!running_ || (type != QEvent::KeyPress && type != QEvent::KeyRelease)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (IsModifier(key->key()) || !InStudio(watched)) return false;
  const bool down = type == QEvent::KeyPress;
  // Repeats are never offered to take_: they are swallowed only for held keys.
  if (key->isAutoRepeat()) return held_.contains(key->key());
  // A press the run did not take goes on to the widget, and so does its release.
  const bool keypad = key->modifiers().testFlag(Qt::KeypadModifier);
  // A release whose press was not taken passes straight on without asking take_.
  if (!down && !held_.remove(key->key())) return false;
  const bool taken = take_(key->key(), keypad, down);
  // running_ is checked again because take_ may have stopped the run, and Stop has already cleared
  // held_.
  if (down && taken && running_) held_.insert(key->key());
  // A taken press is consumed, and so is every release that reaches this point, since its press
  // was held.
  return taken || !down;
}

}  // namespace kv
