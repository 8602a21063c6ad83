/*
 * Supplies the grid's colours as inline QColor factories and its Qt style sheets as string
 * constants, so every widget draws from one palette. Each colour function builds a fresh QColor on
 * every call. KindColour maps a track type to its colour and greys out unused tracks. The style
 * sheets select widgets by object name (KVLISTPOPUP, title, KVSTATUS), so those names must match
 * the objectName of the widgets they style.
 */
#pragma once
// The grid's colours: a dark studio theme with one colour per track kind.
#include <QColor>

namespace grid_theme {

inline QColor Background() {
  return QColor(0x17, 0x19, 0x1d);
}
inline QColor Panel() {
  return QColor(0x22, 0x25, 0x2c);
}
inline QColor PanelRaised() {
  return QColor(0x2c, 0x30, 0x39);
}
inline QColor RowEven() {
  return QColor(0x1d, 0x20, 0x25);
}
inline QColor RowOdd() {
  return QColor(0x21, 0x24, 0x2a);
}
inline QColor Line() {
  return QColor(0x2e, 0x32, 0x3b);
}
inline QColor LineStrong() {
  return QColor(0x3c, 0x42, 0x4e);
}
inline QColor Text() {
  return QColor(0xdc, 0xe0, 0xe8);
}
inline QColor TextDim() {
  return QColor(0x86, 0x8e, 0x9c);
}
inline QColor Accent() {
  return QColor(0x4f, 0xa3, 0xff);
}
inline QColor Selection() {
  // Same hue as Accent but with an alpha of 46 out of 255, so the cells beneath the selection stay
  // visible.
  return QColor(0x4f, 0xa3, 0xff, 46);
}
inline QColor PlayHead() {
  return QColor(0x6e, 0xf0, 0x9a);
}
inline QColor OutsideSong() {
  return QColor(0x12, 0x13, 0x16);
}
inline QColor Off() {
  return QColor(0xe0, 0x5a, 0x5a);
}
// The name of a track whose sample file was not found.
inline QColor Missing() {
  return QColor(0xff, 0x6b, 0x4a);
}
inline QColor LedOn() {
  return QColor(0x5c, 0xe0, 0x7e);
}
inline QColor LedOff() {
  return QColor(0x4a, 0x4f, 0x5a);
}
inline QColor PromptBack() {
  return QColor(0xff, 0xf1, 0xa8);
}

// Track kind colours, by `type`; unused tracks are grey.
inline QColor KindColour(int type, bool used) {
  // The unused test comes first, so an unused track is grey whatever its type; this grey is the
  // same value as LedOff.
  if (!used) return QColor(0x4a, 0x4f, 0x5a);
  switch (type) {
    case 0:
      return QColor(0x3f, 0xb8, 0x7f);  // audio file: green
    case 1:
      return QColor(0x5b, 0x8d, 0xef);  // MIDI: blue
    // Types 2 and 3 share the effects colour, covering the obsolete and the current effects kind.
    case 2:
    case 3:
      return QColor(0xe6, 0xa4, 0x3a);  // effects: amber
    case 4:
      return QColor(0x9d, 0x7c, 0xe6);  // section: violet
    case 5:
      return QColor(0x38, 0xbd, 0xc9);  // audio channel: teal
    case 6:
      return QColor(0xe0, 0x5d, 0x86);  // cutoff: rose
    // Unknown types get a mid grey that differs from the unused grey.
    default:
      return QColor(0x80, 0x80, 0x80);
  }
}

// Style sheet for the list popup. Its selectors use object names, so the frame must be named
// KVLISTPOPUP and its heading label title.
inline constexpr const char* kPopupStyle =
    "QFrame#KVLISTPOPUP { background: #262a32; border: 1px solid #4fa3ff; border-radius: 4px; }"
    "QLabel#title { background: #2f3541; color: #dce0e8; font-weight: bold; padding: 4px 8px; }"
    "QListWidget { background: #1f2228; color: #dce0e8; border: none; outline: none; }"
    "QListWidget::item { padding: 2px 8px; }"
    "QListWidget::item:hover { background: #2f3a4a; }"
    "QListWidget::item:selected { background: #35547d; color: #ffffff; }";

// The zero-sized add-line and sub-line controls hide the arrow buttons, leaving only the handle.
// The minimum sizes keep the handle large enough to grab on long ranges.
inline constexpr const char* kScrollStyle =
    "QScrollBar { background: #1b1d22; border: none; }"
    "QScrollBar:horizontal { height: 14px; } QScrollBar:vertical { width: 14px; }"
    "QScrollBar::handle { background: #3a404c; border-radius: 4px; margin: 3px; }"
    "QScrollBar::handle:hover { background: #4f5868; }"
    "QScrollBar::handle:horizontal { min-width: 24px; }"
    "QScrollBar::handle:vertical { min-height: 24px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";

inline constexpr const char* kEditStyle =
    "QLineEdit { background: #0f1114; color: #ffffff; border: 1px solid #4fa3ff;"
    " border-radius: 2px; padding: 0 3px; selection-background-color: #35547d; }";

// The prompt label's background is the same value as PromptBack(); change both together or they
// will differ.
inline constexpr const char* kPromptStyle =
    "QLabel#KVSTATUS { background: #fff1a8; color: #1b1d22; border: 1px solid #b9a24a;"
    " border-radius: 3px; padding: 3px 6px; }";

}  // namespace grid_theme
