/*
 * Lays out a pattern window from its row and box counts; the hit tests build on one another, from
 * a point to its row, then to the label or a box.
 */
#include "app/pattern_window/pattern_geometry.h"

#include <algorithm>

namespace kv {

namespace {

constexpr int kBottom = 3;

}  // namespace

PatternGeometry MakePatternGeometry(int rows, int boxes, bool threeFour) {
  PatternGeometry g;
  g.rows = rows;
  // At least one box, so BoxWidth never divides by zero.
  g.boxes = std::max(boxes, 1);
  g.boxesWidth = threeFour ? PatternGeometry::kBoxesWidth24 : PatternGeometry::kBoxesWidth;
  return g;
}

QSize PatternWindowSize(int rows) {
  const PatternGeometry g = MakePatternGeometry(rows, 1, false);
  // RowTop(rows) is where a row past the last would start, so the gaps are counted: 16 rows give 3
  // + 384 + 32 = 419, plus 3 makes 422.
  return {PatternGeometry::kWidth, g.RowTop(rows) + kBottom};
}

QRect PatternGeometry::BoxRect(int row, int box) const {
  const int left = kLeft + kLabelWidth;
  if (!TwoLines()) return {left + box * BoxWidth(), RowTop(row), BoxWidth(), kRowHeight};
  const int lineHeight = kRowHeight / 2;
  return {left + (box / 2) * BoxWidth(), RowTop(row) + (box % 2) * lineHeight, BoxWidth(),
          lineHeight};
}

int PatternGeometry::RowAt(QPoint pos) const {
  if (pos.x() < kLeft || pos.x() >= kLeft + kLabelWidth + boxesWidth) return -1;
  for (int r = 0; r < rows; ++r)
    if (pos.y() >= RowTop(r) && pos.y() < RowTop(r) + kRowHeight) return r;
  return -1;
}

bool PatternGeometry::OnLabel(QPoint pos) const {
  return RowAt(pos) >= 0 && pos.x() < kLeft + kLabelWidth;
}

int PatternGeometry::BoxAt(QPoint pos) const {
  const int row = RowAt(pos);
  if (row < 0 || OnLabel(pos)) return -1;
  const int column = (pos.x() - kLeft - kLabelWidth) / BoxWidth();
  if (column >= BoxesPerLine()) return -1;
  if (!TwoLines()) return column;
  // The upper half of a row is the even box, the lower half the odd: column 2, lower half gives
  // box 5.
  const int line = pos.y() - RowTop(row) < kRowHeight / 2 ? 0 : 1;
  return column * 2 + line;
}

}  // namespace kv
