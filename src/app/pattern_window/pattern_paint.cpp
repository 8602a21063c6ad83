// Draws a pattern edit window from the song and the shared selection; changes nothing.
#include <QPaintEvent>
#include <QPainter>

#include "app/editor_theme.h"
#include "app/pattern_window/pattern_window.h"
#include "edit/pattern_edits.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"
#include "song/studio.h"

namespace kv {

namespace {

const QColor kBackground = editor_theme::Background();
const QColor kBox = editor_theme::Paper();
const QColor kBoxLine = editor_theme::BeatLine();
const QColor kBeatLine = editor_theme::BarLine();
const QColor kHit = editor_theme::Note();
const QColor kLabel = editor_theme::Ruler();
const QColor kSelected(0x40, 0x80, 0xe0);

}  // namespace

void PatternWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  if (track_ < 0) return;
  const Song& song = studio_.song;
  const PatternGeometry g = Geometry();
  const int boxes = PatternBoxes(song, track_);
  const int used = song.track(track_).sequenceLength;
  const int beatSteps = std::max(1, StepsPerBar(song, track_) / 4);
  QFont small = font();
  small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
  p.setFont(small);
  for (int row = 0; row < g.rows; ++row) {
    // The label: the note bar's number, bold while the sequence uses the bar.
    const QRect label = g.LabelRect(row).adjusted(0, 1, -2, -1);
    const bool selected = owner_.Selected(this, row);
    p.fillRect(label, selected ? kSelected : kLabel);
    QFont f = small;
    f.setBold(row < used);
    p.setFont(f);
    p.setPen(selected ? Qt::white : kBeatLine);
    p.drawText(label, Qt::AlignCenter, QString::number(row + 1));
    for (int box = 0; box < boxes; ++box) {
      const QRect r = g.BoxRect(row, box).adjusted(0, 1, 0, -1);
      p.fillRect(r, PatternBoxOn(song, track_, row, box) ? kHit : kBox);
      // Beats stand out from the steps between them.
      const bool beat = PatternBoxStep(song, track_, box) % beatSteps == 0;
      p.setPen(beat ? kBeatLine : kBoxLine);
      p.setBrush(Qt::NoBrush);
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
  }
}

}  // namespace kv
