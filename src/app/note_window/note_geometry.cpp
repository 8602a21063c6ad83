/*
 * Sizes picks the full or half base sizes, and MakeNoteGeometry fits the step width and, in view
 * 0, the row height into the window's size. The NoteGeometry methods then map pixels to steps,
 * pitch rows, values and ruler bars from those fields. PreferredNoteWindowSize works the other
 * way, from fixed row and step sizes to a window size for 32 steps.
 */
#include "app/note_window/note_geometry.h"

#include <algorithm>

namespace kv {

namespace {

constexpr int kRowHeight = 12;
constexpr int kStepWidth = 22;
constexpr int kHalfMargin = 12;
constexpr int kHalfScrollHeight = 14;
// Header control widths in NoteControl order; ControlRect adds the widths before a control plus 4
// px gaps, so kScale starts at 4 + 170 + 4 = 178.
constexpr int kControlWidths[] = {170, 150, 100, 100, 140, 100};

// The full or half sizes of the layout, before the window's size is fitted in.
NoteGeometry Sizes(bool half) {
  NoteGeometry g;
  if (!half) return g;
  g.margin = kHalfMargin;
  g.rulerHeight = NoteGeometry::kRulerHeight / 2;
  g.stripHeight = NoteGeometry::kStripHeight / 2;
  g.valueHeight = NoteGeometry::kValueHeight / 2;
  g.clearZone = NoteGeometry::kClearZone / 2;
  g.headerHeight = 0;  // the small windows offer no header controls
  // One pixel per value, so 128 values fit the halved 128 px value area.
  g.unit = 1;
  g.scrollHeight = kHalfScrollHeight;
  // Recomputed because the default is built from the full constants: 9 + 5 = 14.
  g.dataTop = g.rulerHeight + g.stripHeight;
  return g;
}

}  // namespace

NoteGeometry MakeNoteGeometry(QSize size, int view, int stepsShown, int totalSteps, int scrollPos,
                              bool pitchLabels, bool half) {
  NoteGeometry g = Sizes(half);
  g.view = view;
  // At least one step shown avoids a division by zero below.
  g.stepsShown = std::max(stepsShown, 1);
  g.totalSteps = std::max(totalSteps, g.stepsShown);
  g.scrollPos = scrollPos;
  g.width = size.width();
  g.left = pitchLabels && !half ? NoteGeometry::kLabelMargin : g.margin;
  const int dataWidth = size.width() - g.left - g.margin;
  // Integer division leaves spare pixels right of the data: width 800, left 60, margin 25 give 715
  // / 32 = 22 px steps.
  g.stepWidth = std::max(1, dataWidth / g.stepsShown);
  if (view == 0) {
    const int free = size.height() - g.dataTop - g.headerHeight - g.scrollHeight;
    // The free height is split over the 25 rows, at least 3 px each.
    g.rowHeight = std::max(3, free / NoteGeometry::kPitchRows);
    g.dataHeight = g.rowHeight * NoteGeometry::kPitchRows;
  } else {
    g.dataHeight = g.valueHeight + g.clearZone;
  }
  return g;
}

QSize PreferredNoteWindowSize(int view, bool pitchLabels, bool half) {
  const NoteGeometry g = Sizes(half);
  const int left = pitchLabels && !half ? NoteGeometry::kLabelMargin : g.margin;
  const int scale = half ? 2 : 1;
  // Full size with labels: 60 + 32 * 22 + 25 = 789 wide, 28 + 300 + 22 + 16 = 366 high.
  const int data =
      view == 0 ? kRowHeight / scale * NoteGeometry::kPitchRows : g.valueHeight + g.clearZone;
  return {left + 32 * kStepWidth / scale + g.margin,
          g.dataTop + data + g.headerHeight + g.scrollHeight};
}

QRect NoteGeometry::ControlRect(NoteControl control) const {
  const QRect header = HeaderRect();
  int x = 4;
  for (int i = 0; i < static_cast<int>(control); ++i) x += kControlWidths[i] + 4;
  return {x, header.top() + 2, kControlWidths[static_cast<int>(control)], header.height() - 4};
}

int NoteGeometry::StepAt(int x) const {
  if (x < left || x >= left + DataWidth()) return -1;
  const int step = scrollPos + (x - left) / stepWidth;
  return step < totalSteps ? step : -1;
}

int NoteGeometry::XOfStep(int step) const {
  return left + (step - scrollPos) * stepWidth;
}

int NoteGeometry::RowAt(int y) const {
  if (y < dataTop || y >= dataTop + dataHeight) return -1;
  // Rows count down from 24 at the top: with 12 px rows, dataTop + 13 is row 23.
  return 24 - (y - dataTop) / rowHeight;
}

int NoteGeometry::ValueAt(int y) const {
  const int rel = y - dataTop;
  if (rel >= valueHeight) return -1;
  // With unit 2, rel 0 gives 127, rel 254 gives 0 and the lowest pixel, rel 255, gives -1.
  return std::clamp((valueHeight - rel) / unit - 1, -1, 127);
}

int NoteGeometry::MarginValueAt(int y) const {
  return std::clamp(127 - (y - dataTop) / unit, 0, 127);
}

int NoteGeometry::RulerBarAt(int x) const {
  if (x < left || x >= left + DataWidth()) return -1;
  // Sixteen equal bars, capped at the last bar the steps fill: 512 steps at 32 shown make 16.
  const int bar = (x - left) * 16 / DataWidth();
  const int bars = std::max(1, (totalSteps + stepsShown - 1) / stepsShown);
  return std::min({bar, 15, bars - 1});
}

QRect NoteGeometry::RulerBarRect(int bar) const {
  // Multiplying before dividing makes neighbouring bars share edges with no gaps.
  const int x0 = left + bar * DataWidth() / 16;
  const int x1 = left + (bar + 1) * DataWidth() / 16;
  return {x0, 0, x1 - x0, rulerHeight};
}

}  // namespace kv
