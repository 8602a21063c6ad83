#pragma once
// Where things are in the note window, as pure functions of its size and view state: pixel to
// step, pitch row and value and back, the overview ruler, the step strip, the margins and the
// header's controls. Nothing here needs a window. The sample note windows use the same layout
// at half scale.
#include <QRect>
#include <QSize>

namespace kv {

// The header's click boxes.
enum class NoteControl { kPlayMode, kScale, kUse96ths, kUseToolbox, kPlaySelected, kAdjustPitch };

struct NoteGeometry {
  static constexpr int kMargin = 25;       // left (without labels) and right margins
  static constexpr int kLabelMargin = 60;  // left margin with pitch labels
  static constexpr int kRulerHeight = 18;
  static constexpr int kStripHeight = 10;
  static constexpr int kValueHeight = 256;  // value area of views 1 and 2
  static constexpr int kClearZone = 14;     // below it: a drag there clears
  static constexpr int kHeaderHeight = 22;
  static constexpr int kScrollHeight = 16;
  static constexpr int kPitchRows = 25;

  // The sizes of this layout: the constants above, or their halves in a sample note window.
  int margin = kMargin;
  int rulerHeight = kRulerHeight;
  int stripHeight = kStripHeight;
  int valueHeight = kValueHeight;
  int clearZone = kClearZone;
  int headerHeight = kHeaderHeight;
  int scrollHeight = kScrollHeight;
  int unit = 2;  // pixels per value unit

  int view = 0;
  int stepsShown = 32;
  int totalSteps = 512;
  int scrollPos = 0;
  int left = kMargin;
  int stepWidth = 1;
  int rowHeight = 12;
  int dataTop = kRulerHeight + kStripHeight;
  int dataHeight = kValueHeight;
  int width = 0;

  int DataWidth() const { return stepWidth * stepsShown; }
  QRect RulerRect() const { return {left, 0, DataWidth(), rulerHeight}; }
  QRect StripRect() const { return {left, rulerHeight, DataWidth(), stripHeight}; }
  QRect DataRect() const { return {left, dataTop, DataWidth(), dataHeight}; }
  QRect LabelRect() const { return {0, dataTop, left, dataHeight}; }
  QRect LeftMargin() const { return {0, dataTop, left, dataHeight}; }
  QRect RightMargin() const { return {left + DataWidth(), dataTop, margin, dataHeight}; }
  QRect HeaderRect() const { return {0, dataTop + dataHeight, width, headerHeight}; }
  QRect ControlRect(NoteControl control) const;

  // Global step (or bar) under an x in the data area or step strip; -1 outside.
  int StepAt(int x) const;
  // Left edge of a global step; steps left of the view give positions left of the data area.
  int XOfStep(int step) const;
  int CenterOfStep(int step) const { return XOfStep(step) + stepWidth / 2; }
  // Pitch row under a y of view 0 (24 at the top), -1 outside.
  int RowAt(int y) const;
  int YOfRow(int row) const { return dataTop + (24 - row) * rowHeight; }
  // Value 0..127 under a y of views 1 and 2; -1 below the value area.
  int ValueAt(int y) const;
  int YOfValue(int value) const { return dataTop + valueHeight - unit - unit * value; }
  // Value under a y in a margin (0..127, clamped).
  int MarginValueAt(int y) const;
  // Overview ruler: 16 bars of `stepsShown` each across the data width.
  int RulerBarAt(int x) const;
  QRect RulerBarRect(int bar) const;
  bool InRulerUpperHalf(int y) const { return y >= 0 && y < rulerHeight / 2; }
};

// The layout for a window of `size`, showing `view` with pitch labels or not; `half` for a
// sample note window.
NoteGeometry MakeNoteGeometry(QSize size, int view, int stepsShown, int totalSteps, int scrollPos,
                              bool pitchLabels, bool half = false);
// The window size that shows one screen of a view at a readable size (or at half of it).
QSize PreferredNoteWindowSize(int view, bool pitchLabels, bool half = false);

}  // namespace kv
