// The mixer window: opening and closing at the remembered place, its size for the strip count,
// and scrolling.
#include "app/mixer_window/mixer_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

#include "song/config.h"
#include "song/studio.h"

namespace kv {

MixerWindow::MixerWindow(Studio& studio, int kind, QWidget* parent)
    : QWidget(parent, Qt::Tool), studio_(studio), kind_(kind) {
  setObjectName(QStringLiteral("KVMIXER"));
  setWindowTitle(kind == kMixerVolume ? QStringLiteral("Volume Settings")
                                      : QStringLiteral("Pan Settings"));
  setFocusPolicy(Qt::StrongFocus);
  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setSingleStep(1);
  scroll_->setPageStep(kMixerRowsShown);
  connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
    firstRow_ = value;
    update();
  });
}

void MixerWindow::Toggle() {
  if (isVisible()) {
    close();
    return;
  }
  dragTrack_ = -1;
  Layout();
  WindowPos pos = ConfigOf(studio_).session.mixers[kind_];
  if (pos.x < 0 || pos.y < 0) pos = WindowPos{100, 100 + 24 * kind_};
  // Pulled back inside the desktop.
  QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect desk = shown ? shown->availableGeometry() : QRect(0, 0, 1280, 800);
  move(std::clamp(pos.x, desk.left(), std::max(desk.left(), desk.right() - width())),
       std::clamp(pos.y, desk.top(), std::max(desk.top(), desk.bottom() - height())));
  placed_ = true;
  show();
  raise();
  activateWindow();
}

void MixerWindow::Refresh() {
  if (!isVisible()) return;
  if (MixerStrips(studio_.song) != strips_) Layout();
  update();
}

void MixerWindow::Layout() {
  strips_ = MixerStrips(studio_.song);
  const int count = static_cast<int>(strips_.size());
  const MixerSize size = MixerWindowSize(count);
  setFixedSize(size.width, size.height);
  const int max = MixerScrollMax(count);
  firstRow_ = std::min(firstRow_, max);
  scroll_->setVisible(max > 0);
  scroll_->setGeometry(size.width - kMixerScrollWidth + 6, 0, kMixerScrollWidth - 6, size.height);
  scroll_->setRange(0, max);
  scroll_->setValue(firstRow_);
}

void MixerWindow::closeEvent(QCloseEvent* event) {
  if (dragTrack_ >= 0) ReleaseSlider();
  SavePosition();
  QWidget::closeEvent(event);
}

void MixerWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (isVisible()) SavePosition();
}

void MixerWindow::SavePosition() {
  if (!placed_) return;
  WindowPos& pos = ConfigOf(studio_).session.mixers[kind_];
  pos.x = x();
  pos.y = y();
}

}  // namespace kv
