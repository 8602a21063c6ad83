#pragma once
// Where things are in a pattern edit window, as pure functions of its row count and the
// track's box count: a band per note bar (an extra gap after every four), the bar label at its
// left and the step boxes after it, in two lines for the finest grids. Nothing here needs a
// window; tests click where these say.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kv {

struct PatternGeometry {
  static constexpr int kWidth = 160;  // 168 with the frame
  static constexpr int kLeft = 4;
  static constexpr int kTop = 3;
  static constexpr int kLabelWidth = 24;
  static constexpr int kRowHeight = 24;
  static constexpr int kGroupGap = 8;  // after every four rows
  static constexpr int kBoxesWidth = 128;
  static constexpr int kBoxesWidth24 = 120;  // 3/4 mode

  int rows = 16;
  int boxes = 8;  // the track's noteLength
  int boxesWidth = kBoxesWidth;

  // 32 or 24 boxes are drawn in two lines, the even steps above the odd ones.
  bool TwoLines() const { return boxes >= 24; }
  int BoxesPerLine() const { return TwoLines() ? boxes / 2 : boxes; }
  int BoxWidth() const { return boxesWidth / BoxesPerLine(); }
  int RowTop(int row) const { return kTop + row * kRowHeight + (row / 4) * kGroupGap; }
  QRect LabelRect(int row) const { return {kLeft, RowTop(row), kLabelWidth, kRowHeight}; }
  QRect BoxRect(int row, int box) const;

  // The note bar whose label or boxes lie under a point, -1 outside.
  int RowAt(QPoint pos) const;
  bool OnLabel(QPoint pos) const;
  // The box under a point of a row band, -1 outside the boxes.
  int BoxAt(QPoint pos) const;
};

// boxes: the track's noteLength; threeFour: its 3/4 mode.
PatternGeometry MakePatternGeometry(int rows, int boxes, bool threeFour);
// The window's size for 4, 8 or 16 rows (132, 236 and 444 pixels high with the frame).
QSize PatternWindowSize(int rows);

}  // namespace kv
