// Draws the note window from the song and the view state; changes nothing.
#include <QPaintEvent>
#include <QPainter>

#include "app/editor_theme.h"
#include "app/note_window/effects_toolbox.h"
#include "app/note_window/note_window.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"
#include "song/studio.h"

namespace kv {

namespace {

// Fixed colours mixed with theme colours, read once when the file's statics are set up.
const QColor kBackground = editor_theme::Background();
const QColor kData = editor_theme::Paper();
const QColor kGridLine(0xd8, 0xd2, 0xc2);
const QColor kBeatLine = editor_theme::BeatLine();
const QColor kBarLine = editor_theme::BarLine();
const QColor kNote = editor_theme::Note();
const QColor kValue(0x2e, 0x8b, 0x57);
const QColor kDefault(0xc0, 0x60, 0x20);
// The fourth value is alpha, so the selection is translucent over notes and values.
const QColor kSelection(0x40, 0x80, 0xe0, 0x50);
const QColor kRuler = editor_theme::Ruler();
const QColor kBand(0xc0, 0x30, 0x30);

// Indexed by the track's envelopeMode % 4, in the order ClickControl cycles through.
constexpr const char* kEnvelopeModes[] = {"Continuous Loop", "Restart on Level Change",
                                          "Restart with Sequence", "Restart for each Note"};
// Indexed by envelopeScale % 3; the same index is Scaled's scale argument.
constexpr const char* kEnvelopeScales[] = {"Fixed Minimum Value", "Fixed Maximum Value",
                                           "Fixed Centre Value"};

// A value as the scaling shows it at a level (the scale animation).
int Scaled(int v, int level, int scale) {
  // Pulls v toward 0, 127 or 64 by scale. At level 127 each formula returns v; at level 0 it
  // returns 0, 127 or 64. For v 100 at level 64: scale 0 gives 50, scale 1 gives 127 - 13 = 114,
  // scale 2 gives 64 + 18 = 82. v 20 under scale 2 gives 64 - 22 = 42.
  if (scale == 0) return v * level / 127;
  if (scale == 1) return 127 - (127 - v) * level / 127;
  return v > 64 ? 64 + (v - 64) * level / 127 : 64 - (64 - v) * level / 127;
}

// Without checkBox the box fills with the ruler colour when checked. With it, a 10x10 square fills
// with the note colour when checked, and the text starts past the square.
void DrawBox(QPainter& p, const QRect& r, const QString& text, bool checked, bool checkBox) {
  p.setPen(kBarLine);
  p.setBrush(checked && !checkBox ? kRuler : kData);
  // Shrinking by one pixel keeps the pen's outline inside r.
  p.drawRect(r.adjusted(0, 0, -1, -1));
  QRect textRect = r.adjusted(4, 0, -2, 0);
  if (checkBox) {
    const QRect box(r.left() + 3, r.center().y() - 5, 10, 10);
    p.setBrush(checked ? kNote : kData);
    p.drawRect(box);
    textRect.setLeft(box.right() + 5);
  }
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

}  // namespace

// Paints bottom to top: ruler, strip, grid, the view's content, selection overlay, frame, then
// header controls. Nothing past the background is drawn without a track.
void NoteWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  if (state_.track < 0) return;
  const Song& song = studio_.song;
  const int track = state_.track;
  const TrackRecord& r = song.track(track);
  const NoteGeometry g = Geometry();
  const QRect data = g.DataRect();
  const int first = state_.scrollPos;
  const int steps = state_.stepsShown;
  // The bar-levels view spaces its bar lines every 4 steps; the other views use the track's steps
  // per bar.
  const int perBar = state_.view == kViewBarLevels ? 4 : StepsPerBar(song, track);
  const SequenceSelection& sel = state_.selection;
  QFont small = font();
  // One point smaller than the widget font, but never below 6.
  small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
  // The half-height ruler of a sample note window takes a smaller figure.
  if (IsSampleWindow()) small.setPixelSize(g.rulerHeight);
  p.setFont(small);

  // Overview ruler: 16 bars, the visible screen and the ruler selection marked.
  const QRect ruler = g.RulerRect();
  p.fillRect(ruler, kRuler);
  // The ruler always has 16 cells. The lower half marks the cell holding the scroll position; the
  // upper half marks each cell that overlaps the selection. With steps 16 and a selection of
  // 20..40, cells 1 and 2 are marked.
  for (int b = 0; b < 16; ++b) {
    const QRect br = g.RulerBarRect(b);
    if (first / steps == b) p.fillRect(br.adjusted(1, br.height() / 2, -1, 0), kBeatLine);
    if (!sel.empty() && b * steps <= sel.last && (b + 1) * steps - 1 >= sel.first)
      p.fillRect(br.adjusted(1, 1, -1, -br.height() / 2), kSelection);
    p.setPen(kBarLine);
    p.drawLine(br.left(), ruler.top(), br.left(), ruler.bottom());
    // In the bar-levels view each cell is labelled with its first step plus one; otherwise with
    // its bar number.
    const int number = state_.view == kViewBarLevels ? b * steps + 1 : b + 1;
    p.drawText(br.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::number(number));
  }

  // Step strip.
  const QRect strip = g.StripRect();
  p.fillRect(strip, kGridLine);
  if (!sel.empty()) {
    // Clipped to the visible data; x1 is exclusive because it is taken at sel.last + 1.
    const int x0 = std::max(g.XOfStep(sel.first), data.left());
    const int x1 = std::min(g.XOfStep(sel.last + 1), data.right() + 1);
    if (x1 > x0) p.fillRect(QRect(x0, strip.top(), x1 - x0, strip.height()), kNote);
  }

  // Data area with its step, beat and bar lines.
  p.fillRect(data, kData);
  // steps + 1 lines, so the right edge gets one too. With perBar 16, bar lines fall at 0 and 16
  // and beat lines at 4, 8 and 12.
  for (int i = 0; i <= steps; ++i) {
    const int step = first + i;
    const int x = g.XOfStep(step);
    p.setPen(step % perBar == 0 ? kBarLine
                                : (step % std::max(1, perBar / 4) == 0 ? kBeatLine : kGridLine));
    p.drawLine(x, data.top(), x, data.bottom());
  }

  if (state_.view == kViewNotes) {
    // A pattern-mode or cutoff track uses only row 12, so every other row is blanked with the
    // background.
    const bool patternOnly = r.patternMode != 0 || r.type == kTypeCutoff;
    for (int row = 0; row < NoteGeometry::kPitchRows; ++row) {
      const int y = g.YOfRow(row);
      p.setPen(row == 12 ? kBeatLine : kGridLine);
      p.drawLine(data.left(), y + g.rowHeight, data.right(), y + g.rowHeight);
      if (patternOnly && row != 12)
        p.fillRect(QRect(data.left(), y, data.width(), g.rowHeight), kBackground);
    }
    const int spb = StepsPerBar(song, track);
    for (int i = 0; i < steps; ++i) {
      const int step = first + i;
      // Notes exist only within kNoteBarsPerTrack bars. Steps are split into bar and offset; with
      // spb 16, step 37 is bar 2, offset 5.
      if (step >= kNoteBarsPerTrack * spb) break;
      for (int row = 0; row < NoteGeometry::kPitchRows; ++row)
        if (NoteAt(song, track, step / spb, row, step % spb))
          p.fillRect(
              QRect(g.XOfStep(step) + 1, g.YOfRow(row) + 1, g.stepWidth - 1, g.rowHeight - 1),
              kNote);
    }
    if (ShowsPitchLabels()) {
      for (int row = 0; row < NoteGeometry::kPitchRows; ++row) {
        QFont f = small;
        f.setBold(row == 12);
        p.setFont(f);
        p.setPen(kBarLine);
        p.drawText(QRect(2, g.YOfRow(row), g.left - 6, g.rowHeight),
                   Qt::AlignRight | Qt::AlignVCenter, PitchRowName(studio_, row));
      }
      p.setFont(small);
    }
    if (!sel.empty() && sel.firstRow >= 0) {
      // Higher rows lie higher on screen, so the larger row gives the top edge whatever order the
      // selection's rows are in.
      const int y0 = g.YOfRow(std::max(sel.firstRow, sel.lastRow));
      const int y1 = g.YOfRow(std::min(sel.firstRow, sel.lastRow)) + g.rowHeight;
      p.fillRect(QRect(0, y0, g.left - 2, y1 - y0), kSelection);
    }
  } else {
    // Values at 2 pixels per unit; "Off" and default points as marks at the foot. Below the
    // values lies the strip where a drag clears.
    const int valueBottom = data.top() + g.valueHeight - 1;
    p.fillRect(QRect(data.left(), valueBottom + 1, data.width(), g.clearZone), kGridLine);
    const int level = ScaleAnimationLevel();
    for (int i = 0; i < steps; ++i) {
      const int step = first + i;
      if (step >= state_.totalSteps) break;
      const int x = g.XOfStep(step);
      int v;
      if (state_.view == kViewEnvelope) {
        const int spb = StepsPerBar(song, track);
        v = EnvelopeAt(song, track, step / spb, step % spb);
      } else {
        const int cell = CellAt(song, track, step);
        // Cells at or above kLevelCellBase hold a level. kLevelOff is shown as the default-point
        // mark, and any other cell as nothing.
        v = cell >= kLevelCellBase ? cell - kLevelCellBase : cell == kLevelOff ? kDefaultPoint : -1;
      }
      if (v >= 0) {
        // While the scale animation runs, values are drawn through the track's new scaling.
        if (level >= 0) v = Scaled(v, level, r.envelopeScale);
        const int y = g.YOfValue(v);
        // A column from the value down to valueBottom, capped with a 2-pixel darker line at the
        // value.
        p.fillRect(QRect(x + 1, y, std::max(1, g.stepWidth - 1), valueBottom - y + 1),
                   state_.view == kViewEnvelope ? kValue.lighter(150) : kValue);
        p.fillRect(QRect(x + 1, y, std::max(1, g.stepWidth - 1), 2), kValue.darker(130));
      } else if (v == kDefaultPoint) {
        p.setPen(kDefault);
        p.setBrush(kDefault);
        const QString mark =
            state_.view == kViewEnvelope ? QStringLiteral("D") : QStringLiteral("Off");
        p.drawText(QRect(x, valueBottom - 14, std::max(g.stepWidth, 20), 14),
                   Qt::AlignLeft | Qt::AlignVCenter, mark);
      }
    }
    // The value band in the margins while the toolbox is shown.
    if (toolbox_->isVisible()) {
      const ValueBand& b = state_.band;
      p.setPen(QPen(kBand, 2));
      const QRect lm = g.LeftMargin(), rm = g.RightMargin();
      p.drawLine(lm.left() + 3, g.YOfValue(b.lowStart), lm.right() - 2, g.YOfValue(b.lowStart));
      p.drawLine(lm.left() + 3, g.YOfValue(b.highStart), lm.right() - 2, g.YOfValue(b.highStart));
      p.drawLine(rm.left() + 2, g.YOfValue(b.lowEnd), rm.right() - 3, g.YOfValue(b.lowEnd));
      p.drawLine(rm.left() + 2, g.YOfValue(b.highEnd), rm.right() - 3, g.YOfValue(b.highEnd));
    }
  }

  if (!sel.empty()) {
    const int x0 = std::max(g.XOfStep(sel.first), data.left());
    const int x1 = std::min(g.XOfStep(sel.last + 1), data.right() + 1);
    if (x1 > x0) {
      QRect band(x0, data.top(), x1 - x0, data.height());
      // In the notes view, a selection with rows narrows the overlay to those rows.
      if (state_.view == kViewNotes && sel.firstRow >= 0) {
        const int y0 = g.YOfRow(std::max(sel.firstRow, sel.lastRow));
        const int y1 = g.YOfRow(std::min(sel.firstRow, sel.lastRow)) + g.rowHeight;
        band = QRect(x0, y0, x1 - x0, y1 - y0);
      }
      p.fillRect(band, kSelection);
    }
  }
  p.setPen(kBarLine);
  p.setBrush(Qt::NoBrush);
  p.drawRect(data.adjusted(0, 0, -1, -1));

  // Header: the view's controls (the sample note windows have none).
  if (g.headerHeight == 0) return;
  p.setFont(font());
  if (state_.view == kViewEnvelope) {
    DrawBox(p, g.ControlRect(NoteControl::kPlayMode),
            QString::fromLatin1(kEnvelopeModes[r.envelopeMode % 4]), false, false);
    DrawBox(p, g.ControlRect(NoteControl::kScale),
            QString::fromLatin1(kEnvelopeScales[r.envelopeScale % 3]), false, false);
    DrawBox(p, g.ControlRect(NoteControl::kUse96ths), QStringLiteral("Use 1/96ths"),
            r.use96ths != 0, true);
  }
  if (state_.view != kViewNotes)
    DrawBox(p, g.ControlRect(NoteControl::kUseToolbox), QStringLiteral("Use Toolbox"),
            ToolboxFlag(), true);
  if (state_.view == kViewBarLevels)
    DrawBox(p, g.ControlRect(NoteControl::kPlaySelected), QStringLiteral("Play Selected Bars"),
            state_.playSelected, true);
  if (state_.view == kViewNotes && IsAudioFileTrack(song, track) && r.isSet)
    DrawBox(p, g.ControlRect(NoteControl::kAdjustPitch), QStringLiteral("Adjust Pitch"),
            r.noteWindowFlag != 0, true);
}

}  // namespace kv
