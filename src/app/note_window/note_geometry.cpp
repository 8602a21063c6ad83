#include "app/note_window/note_geometry.h"

#include <algorithm>

namespace kv {

namespace {

constexpr int kRowHeight = 12;
constexpr int kControlWidths[] = {170, 150, 100, 100, 140, 100};

}  // namespace

NoteGeometry MakeNoteGeometry(QSize size, int view, int stepsShown, int totalSteps, int scrollPos,
                              bool pitchLabels) {
  NoteGeometry g;
  g.view = view;
  g.stepsShown = std::max(stepsShown, 1);
  g.totalSteps = std::max(totalSteps, g.stepsShown);
  g.scrollPos = scrollPos;
  g.width = size.width();
  g.left = pitchLabels ? NoteGeometry::kLabelMargin : NoteGeometry::kMargin;
  const int dataWidth = size.width() - g.left - NoteGeometry::kMargin;
  g.stepWidth = std::max(1, dataWidth / g.stepsShown);
  if (view == 0) {
    const int free =
        size.height() - g.dataTop - NoteGeometry::kHeaderHeight - NoteGeometry::kScrollHeight;
    g.rowHeight = std::max(4, free / NoteGeometry::kPitchRows);
    g.dataHeight = g.rowHeight * NoteGeometry::kPitchRows;
  } else {
    g.dataHeight = NoteGeometry::kValueHeight + NoteGeometry::kClearZone;
  }
  return g;
}

QSize PreferredNoteWindowSize(int view, bool pitchLabels) {
  const int left = pitchLabels ? NoteGeometry::kLabelMargin : NoteGeometry::kMargin;
  const int data = view == 0 ? kRowHeight * NoteGeometry::kPitchRows
                             : NoteGeometry::kValueHeight + NoteGeometry::kClearZone;
  return {left + 32 * 22 + NoteGeometry::kMargin,
          NoteGeometry::kRulerHeight + NoteGeometry::kStripHeight + data +
              NoteGeometry::kHeaderHeight + NoteGeometry::kScrollHeight};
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
  return 24 - (y - dataTop) / rowHeight;
}

int NoteGeometry::ValueAt(int y) const {
  const int rel = y - dataTop;
  if (rel >= 256) return -1;
  return std::clamp((256 - rel) / 2 - 1, -1, 127);
}

int NoteGeometry::MarginValueAt(int y) const {
  return std::clamp(127 - (y - dataTop) / 2, 0, 127);
}

int NoteGeometry::RulerBarAt(int x) const {
  if (x < left || x >= left + DataWidth()) return -1;
  const int bar = (x - left) * 16 / DataWidth();
  const int bars = std::max(1, (totalSteps + stepsShown - 1) / stepsShown);
  return std::min({bar, 15, bars - 1});
}

QRect NoteGeometry::RulerBarRect(int bar) const {
  const int x0 = left + bar * DataWidth() / 16;
  const int x1 = left + (bar + 1) * DataWidth() / 16;
  return {x0, 0, x1 - x0, kRulerHeight};
}

}  // namespace kv
