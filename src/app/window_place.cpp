/*
 * Moves a window to the given place, clamped into its screen's available area (else the primary
 * screen's, else 1280 by 800); an oversized window keeps its left and top edges inside.
 */
#include "app/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kv {

void MoveInsideDesktop(QWidget* window, int x, int y) {
  QScreen* shown = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  const QRect desk = shown ? shown->availableGeometry() : QRect(0, 0, 1280, 800);
  window->move(std::clamp(x, desk.left(), std::max(desk.left(), desk.right() - window->width())),
               std::clamp(y, desk.top(), std::max(desk.top(), desk.bottom() - window->height())));
}

}  // namespace kv
