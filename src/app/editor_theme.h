#pragma once
// The sequence editors' colours (note window, sample note windows, pattern edit windows): dark
// ink on warm paper, so notes read like a score beside the dark grid.
#include <QColor>

namespace editor_theme {

inline QColor Background() {
  return QColor(0xf4, 0xf1, 0xe8);
}
// Where values and boxes are drawn.
inline QColor Paper() {
  return QColor(0xff, 0xfd, 0xf6);
}
inline QColor BeatLine() {
  return QColor(0xb0, 0xa8, 0x94);
}
inline QColor BarLine() {
  return QColor(0x60, 0x58, 0x48);
}
inline QColor Note() {
  return QColor(0x1f, 0x5f, 0xa8);
}
// Rulers and bar labels.
inline QColor Ruler() {
  return QColor(0xe4, 0xde, 0xcc);
}

}  // namespace editor_theme
