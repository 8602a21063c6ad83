// Painting of the track grid. Only what intersects the update rectangle is drawn, and of the
// bar cells only the visible bars of the visible rows: no widget per cell.
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "app/grid_actions.h"
#include "app/grid_theme.h"
#include "app/track_grid.h"
#include "audio/effect_codes.h"
#include "edit/runs.h"
#include "sequences/sequence_eval.h"
#include "sequences/sequence_store.h"
#include "song/config.h"
#include "song/song_model.h"
#include "song/studio.h"

using namespace kv;
namespace th = grid_theme;

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// A rounded button face; `on` lights it in the accent colour.
void Button(QPainter& p, const QRect& r, const QString& text, bool on = false,
            const QColor& tint = th::Accent()) {
  p.setPen(on ? tint : th::LineStrong());
  // When lit, the face is the tint at alpha 60 of 255, so the panel shows through; unlit, it takes
  // the raised panel colour.
  p.setBrush(on ? QColor(tint.red(), tint.green(), tint.blue(), 60) : th::PanelRaised());
  // The half-pixel inset keeps a 1-pixel pen on pixel centres inside r, so the antialiased outline
  // is not clipped at the rectangle's edges.
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.setPen(on ? QColor(255, 255, 255) : th::Text());
  p.drawText(r, Qt::AlignCenter, text);
}

// Caption above a value inside a song control.
void Captioned(QPainter& p, const QRect& r, const QString& caption, const QString& value,
               bool on = false) {
  p.setPen(th::LineStrong());
  p.setBrush(th::PanelRaised());
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  // The current font is kept so it can be restored after the caption is drawn at 9 pixels.
  QFont f = p.font();
  QFont small = f;
  small.setPixelSize(9);
  p.setFont(small);
  p.setPen(th::TextDim());
  p.drawText(r.adjusted(6, 2, -4, 0), Qt::AlignLeft | Qt::AlignTop, caption);
  p.setFont(f);
  p.setPen(on ? th::Accent() : th::Text());
  // The value is offset 10 pixels down from the top, so it sits below the caption.
  p.drawText(r.adjusted(6, 10, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, value);
}

// Formats a value held in tenths with one decimal place, e.g. 1205 gives "120.5" and -7 gives
// "-0.7". The sign is written on its own because -7 / 10 is 0 in integer arithmetic and would drop
// it.
QString TenthsText(int v) {
  return QString("%1%2.%3").arg(v < 0 ? "-" : "").arg(std::abs(v) / 10).arg(std::abs(v) % 10);
}

// Short text of a source track's play mode.
QString PlayModeShort(const TrackRecord& r, bool audio) {
  // A noteLength above 32 holds a bar count plus 32. For example, 33 gives "Single" (audio) or
  // "Note", and 36 gives "Note 4b".
  if (r.noteLength > 32) {
    int bars = r.noteLength - 32;
    QString single = audio ? "Single" : "Note";
    return bars == 1 ? single : QString("%1 %2b").arg(single).arg(bars);
  }
  // A noteLength of exactly 1 shows the multiplier as a bar count, e.g. multiplier 2 gives "2 bar
  // Notes".
  if (r.noteLength == 1) return QString("%1 bar Notes").arg(r.multiplier);
  // Any other noteLength is shown as a note fraction with the mode, e.g. 16 with patternMode set
  // gives "1/16 Pattern".
  return QString("1/%1 %2").arg(r.noteLength).arg(r.patternMode ? "Pattern" : "Notes");
}

// Decides whether an effects track shows a time value in the kTime column; only these four effect
// codes do.
bool HasTimeParameter(const TrackRecord& r) {
  return r.effect == effect::kDelay || r.effect == effect::kFlanger ||
         r.effect == effect::kReverb || r.effect == effect::kGatedReverb;
}

// Decides whether an effects track shows the X switch in the kSwitch column: the same four time
// effects plus kReverse.
bool HasCrossSwitch(const TrackRecord& r) {
  return r.effect == effect::kDelay || r.effect == effect::kFlanger ||
         r.effect == effect::kReverb || r.effect == effect::kGatedReverb ||
         r.effect == effect::kReverse;
}

// A small horizontal meter with the value written over it.
void Meter(QPainter& p, const QRect& r, int value, int low, int high, const QColor& colour,
           const QString& text, bool centred = false) {
  // The meter body is inset 4 pixels horizontally and 5 vertically inside r; the text is drawn
  // over the whole of r.
  QRect bar = r.adjusted(4, 5, -4, -5);
  p.fillRect(bar, QColor(0x15, 0x17, 0x1b));
  // With an empty or inverted range nothing is filled, which also avoids dividing by zero.
  if (high > low) {
    if (centred) {
      int mid = bar.left() + bar.width() / 2;
      // Maps the value linearly onto the bar, and the fill runs from the midpoint to x on
      // whichever side x lies. Example: range -127..127 on a 100-pixel bar puts value 0 at left +
      // 50 (the midpoint) and 127 at left + 100.
      int x = bar.left() + (value - low) * bar.width() / (high - low);
      QRect fill = x >= mid ? QRect(mid, bar.top(), x - mid, bar.height())
                            : QRect(x, bar.top(), mid - x, bar.height());
      p.fillRect(fill, QColor(colour.red(), colour.green(), colour.blue(), 110));
      p.fillRect(QRect(mid, bar.top(), 1, bar.height()), th::LineStrong());
    } else {
      // The fill is proportional from the left, e.g. 64 in 0..127 on a 100-pixel bar gives 64 *
      // 100 / 127 = 50 pixels.
      int w = (value - low) * bar.width() / (high - low);
      p.fillRect(QRect(bar.left(), bar.top(), w, bar.height()),
                 QColor(colour.red(), colour.green(), colour.blue(), 110));
    }
  }
  p.setPen(th::Text());
  p.drawText(r, Qt::AlignCenter, text);
}

}  // namespace

// Paints only what the dirty rectangle reaches: the song control band, the headings, then each
// visible row's track panel and bar cells, then overlays, and finally the scroll-bar corner fills.
void TrackGrid::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect dirty = event->rect();
  // Background goes down first, so any part no section paints, such as below the last track, still
  // shows the background.
  p.fillRect(dirty, th::Background());
  p.setRenderHint(QPainter::Antialiasing, false);

  // The song control band is painted whenever the dirty area starts above topHeight_.
  if (dirty.top() < topHeight_) PaintSongControls(p);
  // Headings occupy the band from topHeight_ down to RowsTop(), and are painted only when the
  // dirty area overlaps that band.
  if (dirty.top() < RowsTop() && dirty.bottom() >= topHeight_) PaintHeadings(p);

  const Song& song = studio_.song;
  const int first = song.firstVisibleBar;
  // The scroll bars take this many pixels at the right and at the bottom, and no cells are painted
  // under them.
  const int sb = kScrollExtent;
  // The last painted x stops short of the vertical scroll bar.
  const int lastX = std::min(dirty.right(), width() - sb - 1);
  // Takes the bar column under the dirty rectangle's left edge, counted from the first visible
  // bar; a dirty edge left of the cells counts as offset 0. Example: cellsLeft_ 300, cellWidth_
  // 20, first bar 8, dirty left 345 gives 8 + 45 / 20 = 10.
  const int firstBar = first + std::max(0, dirty.left() - cellsLeft_) / cellWidth_;
  // The last bar is capped at kMaxBars - 1, so a wide window never asks for a bar past the song's
  // array.
  const int lastBar = std::min(first + std::max(0, lastX - cellsLeft_) / cellWidth_, kMaxBars - 1);

  p.save();
  // Clips to the rows area minus the scroll bars, intersected with the dirty rectangle, so rows
  // cannot draw over the headings or the scroll bars.
  p.setClipRect(QRect(0, RowsTop(), width() - sb, height() - RowsTop() - sb).intersected(dirty));
  // Using <= includes one extra row, covering a partly visible row at the bottom; the loop stops
  // at kMaxTracks.
  for (int row = 0; row <= VisibleTracks(); ++row) {
    int track = song.firstVisibleTrack + row;
    if (track >= kMaxTracks) break;
    int y = RowsTop() + row * rowHeight_;
    // Rows lying wholly above or below the dirty area are skipped.
    if (y > dirty.bottom() || y + rowHeight_ <= dirty.top()) continue;
    // The track panel is painted only when the dirty area reaches left of cellsLeft_, and the
    // cells only when it reaches right of it.
    if (dirty.left() < cellsLeft_) PaintTrackRow(p, track, y);
    if (lastX >= cellsLeft_) PaintCells(p, track, y, firstBar, lastBar);
  }
  // Overlays come after all rows and inside the same clip, so the selection and the play head lie
  // on top of the cells.
  PaintOverlays(p);
  // Restoring drops the clip, so the corner fills below can cover the scroll-bar area.
  p.restore();
  // The corner between the scroll bars.
  p.fillRect(QRect(width() - sb, height() - sb, sb, sb), th::Panel());
  // Fills the strip under the track columns, at the height of the horizontal scroll bar, left of
  // where the cells begin.
  p.fillRect(QRect(0, height() - sb, cellsLeft_, sb), th::Panel());
}

// Repaints the whole control band, whatever the dirty area: play button, mode and position
// display, toggles, master slider, song settings, meters and title.
void TrackGrid::PaintSongControls(QPainter& p) {
  const Song& song = studio_.song;
  const Options& options = ConfigOf(studio_).options;
  p.fillRect(QRect(0, 0, width(), topHeight_), th::Panel());
  p.fillRect(QRect(0, topHeight_ - 1, width(), 1), th::Line());
  // Antialiasing is on for the rounded controls here, and is switched off again at the end to
  // match the state paintEvent set.
  p.setRenderHint(QPainter::Antialiasing, true);

  // Play / stop.
  QRect play = SongControlRect(GridZone::kPlay);
  // The button is drawn with no text; the stop square or play triangle is drawn on it below.
  Button(p, play, "", IsSongPlaying(), th::PlayHead());
  p.setPen(Qt::NoPen);
  p.setBrush(IsSongPlaying() ? th::PlayHead() : th::Text());
  QPointF c = QRectF(play).center();
  // While playing, the button shows a 10-pixel square; while stopped, a triangle pointing right.
  if (IsSongPlaying()) {
    p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
  } else {
    QPolygonF tri;
    tri << QPointF(c.x() - 4, c.y() - 6) << QPointF(c.x() + 6, c.y())
        << QPointF(c.x() - 4, c.y() + 6);
    p.drawPolygon(tri);
  }

  // Play mode and position.
  static const char* const kModes[] = {"Song", "Selected Bars", "Loop Bars"};
  static const char* const kPosModes[] = {"Bar : Beat", "Minutes : Seconds", "None"};
  QRect mode = SongControlRect(GridZone::kPlayMode);
  p.setPen(th::LineStrong());
  p.setBrush(QColor(0x10, 0x12, 0x15));
  p.drawRoundedRect(QRectF(mode).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  QFont f = p.font();
  QFont small = f;
  small.setPixelSize(9);
  p.setFont(small);
  p.setPen(th::TextDim());
  p.drawText(mode.adjusted(6, 2, -6, 0), Qt::AlignLeft | Qt::AlignTop, kModes[playMode_]);
  // The position-mode option is clamped to 0..2, so an out-of-range value shows the first or last
  // name.
  p.drawText(mode.adjusted(6, 2, -6, 0), Qt::AlignRight | Qt::AlignTop,
             kPosModes[std::clamp(options.playPos, 0, 2)]);
  QFont big = f;
  big.setPixelSize(15);
  big.setBold(true);
  // A monospaced family is asked for first so every digit has the same width while the position
  // changes.
  big.setFamilies({"DejaVu Sans Mono", "Liberation Mono", "Monospace"});
  p.setFont(big);
  // The position is drawn in the play-head colour while playing and in a fixed green while
  // stopped.
  p.setPen(IsSongPlaying() ? th::PlayHead() : QColor(0x9d, 0xe8, 0xb5));
  p.drawText(mode.adjusted(2, 10, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
             PlayPositionText().trimmed().isEmpty() ? QString(" --") : PlayPositionText());
  p.setFont(f);

  Button(p, SongControlRect(GridZone::kGainControl), "AGC", options.gainControl);
  Button(p, SongControlRect(GridZone::kFastRemix), "Remix", options.bufferedRemix);

  // Master level: a slider.
  QRect master = SongControlRect(GridZone::kMasterLevel);
  Captioned(p, master, "Master", "");
  // The slider groove is 5 pixels tall, 12 pixels above the control's bottom, and inset 8 pixels
  // on each side.
  QRect track(master.left() + 8, master.bottom() - 12, master.width() - 16, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x12, 0x14, 0x18));
  p.drawRoundedRect(track, 2, 2);
  // Scales masterVolume (0..255) to the groove width, e.g. 128 on a 100-pixel groove gives 50
  // pixels.
  int fill = song.settings.masterVolume * track.width() / 255;
  p.setBrush(th::Accent());
  p.drawRoundedRect(QRect(track.left(), track.top(), fill, track.height()), 2, 2);
  p.setBrush(th::Text());
  // The 5-pixel-radius knob is centred on the end of the fill; the 0.5 puts it on a pixel centre.
  p.drawEllipse(QPointF(track.left() + fill, track.center().y() + 0.5), 5, 5);
  p.setPen(th::Text());
  // The numeric level is right-aligned at the top, across from the "Master" caption.
  p.drawText(master.adjusted(0, 2, -6, 0), Qt::AlignRight | Qt::AlignTop,
             QString::number(song.settings.masterVolume));

  Button(p, SongControlRect(GridZone::kDetails), showDetails_ ? "Details" : "Details",
         showDetails_);
  Captioned(p, SongControlRect(GridZone::kFrequency), "Rate",
            QString("%1 Hz").arg(FrequencyHz(song.settings.frequency)));
  // Tempo is held in tenths, so 1200 shows as "120.0".
  Captioned(p, SongControlRect(GridZone::kTempo), "BPM", TenthsText(song.settings.tempo));
  // The up button's triangle points up and the down button's points down; both are drawn on a
  // square face.
  for (GridZone z : {GridZone::kTempoUp, GridZone::kTempoDown}) {
    QRect r = SongControlRect(z);
    p.setPen(th::LineStrong());
    p.setBrush(th::PanelRaised());
    p.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(th::Text());
    QPointF m = QRectF(r).center();
    QPolygonF tri;
    if (z == GridZone::kTempoUp)
      tri << QPointF(m.x() - 4, m.y() + 2) << QPointF(m.x() + 4, m.y() + 2)
          << QPointF(m.x(), m.y() - 3);
    else
      tri << QPointF(m.x() - 4, m.y() - 2) << QPointF(m.x() + 4, m.y() - 2)
          << QPointF(m.x(), m.y() + 3);
    p.drawPolygon(tri);
  }
  Captioned(p, SongControlRect(GridZone::kBaseNote), "Key", Q(SongKeyText(song)));
  static const char* const kKeyTypes[] = {"b", "#", "+/-"};
  // keyType is capped at 2, so any larger value shows "+/-".
  Captioned(p, SongControlRect(GridZone::kKeyType), "Type",
            kKeyTypes[std::min<int>(song.settings.keyType, 2)]);

  PaintMeters(p);

  // The product name at the right, when there is room.
  QRect last = MetersRect();
  // The title area starts 16 pixels past the meters and ends 8 pixels before the right edge; the
  // title is drawn only when that area is wider than 90 pixels.
  QRect brand(last.right() + 16, 0, width() - last.right() - 24, topHeight_);
  if (brand.width() > 90) {
    QFont title = f;
    title.setPixelSize(16);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0x5d, 0x66, 0x75));
    p.drawText(brand, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(studio_.appTitle));
    p.setFont(f);
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

// Builds the text for the info column according to infoMode_: 0 gives the length in bars, 1 the
// audio file format, and anything else the render time.
QString TrackGrid::InfoText(int track) const {
  const TrackRecord& t = studio_.song.track(track);
  if (infoMode_ == 0) {
    const int bars = static_cast<int>(t.lengthHundredths / 100);
    // Zero shows "None". Under 1.5 bars shows "1 bar". Anything longer is rounded to the nearest
    // bar: 160 gives (160 + 50) / 100 = 2 bars, and 250 gives 3.
    return t.lengthHundredths == 0 ? QString("None")
           : bars <= 1 && t.lengthHundredths < 150
               ? QString("1 bar")
               : QString("%1 bars").arg((t.lengthHundredths + 50) / 100);
  }
  if (infoMode_ == 1)
    return t.sampleRate ? QString("%1k %2 %3")
                              .arg(t.sampleRate / 1000)
                              .arg(t.bits)
                              .arg(t.stereo ? "St" : "Mo")
                        : QString("-");
  // When trackRenderMicros is unset, or it returns a negative value, "-" is shown. Otherwise
  // microseconds are converted to milliseconds with one decimal, e.g. 1234 gives "1.2 ms".
  const int us = trackRenderMicros ? trackRenderMicros(track) : -1;
  return us >= 0 ? QString("%1 ms").arg(us / 1000.0, 0, 'f', 1) : QString("-");
}

// Each entry of meters_ is drawn as two 5-pixel bars, one per side, 6 pixels apart; entries sit 14
// pixels apart across MetersRect().
void TrackGrid::PaintMeters(QPainter& p) {
  const QRect area = MetersRect();
  const int h = area.height();
  // The top quarter of the scale warns of a loud mix.
  const int warn = h * 3 / 4;
  p.setPen(Qt::NoPen);
  for (size_t o = 0; o < meters_.size(); ++o) {
    for (int side = 0; side < 2; ++side) {
      const QRect bar(area.left() + static_cast<int>(o) * 14 + side * 6, area.top(), 5, h);
      p.fillRect(bar, th::PanelRaised());
      // The level is clamped to 0..kMeterSteps and then scaled to the meter height in pixels.
      const int lit = std::clamp(meters_[o][side], 0, kMeterSteps) * h / kMeterSteps;
      // The lit part up to the warning height is drawn from the bottom in the LED colour. Anything
      // above it is drawn in the Off colour. Example: height 40 gives warn 30, and lit 36 gives 30
      // LED pixels with 6 Off pixels on top.
      p.fillRect(QRect(bar.left(), bar.bottom() + 1 - std::min(lit, warn), 5, std::min(lit, warn)),
                 th::LedOn());
      if (lit > warn)
        p.fillRect(QRect(bar.left(), bar.bottom() + 1 - lit, 5, lit - warn), th::Off());
    }
  }
}

void TrackGrid::PaintHeadings(QPainter& p) {
  const Song& song = studio_.song;
  const int top = topHeight_;
  p.fillRect(QRect(0, top, width(), headingHeight_), th::Panel());
  p.fillRect(QRect(0, top + headingHeight_ - 1, width(), 1), th::LineStrong());
  QFont f = p.font();
  QFont small = f;
  small.setPixelSize(10);
  small.setBold(true);
  p.setFont(small);
  for (const Column& c : columns_) {
    QRect r(c.x, top, c.width, headingHeight_);
    QString text;
    switch (c.zone) {
      // The select column gets a button instead of a text label, so continue skips the text
      // drawing below.
      case GridZone::kSelect:
        // The selected-tracks mode switch sits over the track numbers.
        Button(p, r.adjusted(3, 3, -3, -3), "Sel", song.selectedTracksMode);
        continue;
      case GridZone::kName:
        text = "Name";
        break;
      case GridZone::kTime:
        text = display_.barCutoff ? "Cutoff" : " Delay ";
        break;
      case GridZone::kLength:
        text = "Length";
        break;
      case GridZone::kLevel:
        text = display_.attackRelease ? "Attack  " : "Level       ";
        break;
      case GridZone::kPitch:
        text = "Pitch";
        break;
      case GridZone::kPan:
        text = display_.attackRelease ? "Release" : "Pan    ";
        break;
      case GridZone::kTrackBpm:
        text = "BPM";
        break;
      case GridZone::kInfo:
        // The heading follows the same infoMode_ values that InfoText uses.
        text = infoMode_ == 0 ? "Bars" : infoMode_ == 1 ? "File" : "CPU";
        break;
      case GridZone::kThreeFour:
        text = "3/4";
        break;
      case GridZone::kSequence:
        text = "Sequence";
        break;
      default:
        break;
    }
    p.setPen(th::TextDim());
    p.drawText(r.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, text.trimmed());
  }

  // Bar numbers: every bar when they fit, else every fourth.
  const int sb = kScrollExtent;
  p.save();
  // Bar numbers are clipped to the area right of the track columns and left of the vertical scroll
  // bar.
  p.setClipRect(QRect(cellsLeft_, top, width() - cellsLeft_ - sb, headingHeight_));
  const int first = song.firstVisibleBar;
  // Using <= includes the partly visible bar at the right edge.
  for (int i = 0; i <= VisibleBars(); ++i) {
    int bar = first + i;
    if (bar >= kMaxBars) break;
    int x = cellsLeft_ + i * cellWidth_;
    QRect r(x, top, cellWidth_, headingHeight_);
    bool selected =
        song.firstSelectedBar >= 0 && bar >= song.firstSelectedBar && bar <= song.lastSelectedBar;
    // Selected bars are tinted first, and bars past the song's end get the outside tint over that.
    if (selected) p.fillRect(r.adjusted(0, 0, 0, -1), QColor(0x35, 0x54, 0x7d));
    if (bar >= song.barCount()) p.fillRect(r.adjusted(0, 0, 0, -1), th::OutsideSong());
    // The tick mark starts 6 pixels down on every fourth bar and 14 pixels down on the others, so
    // the four-bar groups stand out.
    p.fillRect(QRect(x, top + (bar % 4 == 0 ? 6 : 14), 1, headingHeight_), th::LineStrong());
    // Cells 24 pixels or wider label even bars and every selected bar; narrower cells label every
    // fourth bar only. The label box is two cells wide, and numbers are shown 1-based.
    bool label = cellWidth_ >= 24 ? (bar % 2 == 0 || selected) : bar % 4 == 0;
    if (label) {
      p.setPen(selected                 ? QColor(255, 255, 255)
               : bar >= song.barCount() ? th::LineStrong()
                                        : th::TextDim());
      p.drawText(QRect(x + 3, top, cellWidth_ * 2, headingHeight_),
                 Qt::AlignVCenter | Qt::AlignLeft, QString::number(bar + 1));
    }
    if (bar == playBar_ && IsSongPlaying()) {
      p.setPen(Qt::NoPen);
      p.setBrush(th::PlayHead());
      p.setRenderHint(QPainter::Antialiasing, true);
      QPolygonF tri;
      // The marker moves a quarter cell per beat, with the beat clamped to 1..4. Example:
      // cellWidth_ 24 and beat 3 give x + 12.
      int px = x + (std::clamp(playBeat_, 1, 4) - 1) * cellWidth_ / 4;
      tri << QPointF(px - 5, top + headingHeight_ - 7) << QPointF(px + 5, top + headingHeight_ - 7)
          << QPointF(px, top + headingHeight_ - 1);
      p.drawPolygon(tri);
      p.setRenderHint(QPainter::Antialiasing, false);
    }
  }
  p.restore();
  p.setFont(f);
}

// Paints the left panel of one row: background, selection, a section divider, each column's
// content, and the separators.
void TrackGrid::PaintTrackRow(QPainter& p, int track, int y) {
  const Song& song = studio_.song;
  QRect row(0, y, cellsLeft_, rowHeight_);
  bool selected = song.trackSelected[track] != 0;
  p.fillRect(row, track % 2 ? th::RowOdd() : th::RowEven());
  if (selected) p.fillRect(row, th::Selection());
  // A section starts a group: a divider above it.
  if (IsTrackUsed(song, track) && song.track(track).type == kTypeSection)
    p.fillRect(QRect(0, y, width(), 1), th::KindColour(kTypeSection, true));
  for (const Column& c : columns_)
    PaintTrackColumn(p, c, track, QRect(c.x, y, c.width, rowHeight_));
  p.fillRect(QRect(0, y + rowHeight_ - 1, cellsLeft_, 1), th::Line());
  // A 4-pixel background strip at the panel's right edge separates the panel from the bar cells.
  p.fillRect(QRect(cellsLeft_ - 4, y, 4, rowHeight_), th::Background());
}

// Draws one column of one row; the switch on the column's zone chooses what each track kind shows
// there.
void TrackGrid::PaintTrackColumn(QPainter& p, const Column& c, int track, const QRect& r) {
  const Song& song = studio_.song;
  const TrackRecord& t = song.track(track);
  const bool used = IsTrackUsed(song, track);
  const bool audio = IsAudioFileTrack(song, track);
  const bool midi = IsMidiTrack(song, track);
  const bool effects = used && t.type == kTypeEffects;
  const bool cutoff = used && t.type == kTypeCutoff;
  const QColor kind = th::KindColour(t.type, used);
  const QRect text = r.adjusted(4, 0, -3, 0);
  auto dim = [&](const QString& s) {
    p.setPen(th::TextDim());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, s);
  };
  auto plain = [&](const QString& s, Qt::Alignment align = Qt::AlignLeft) {
    // Text of a used but inactive track is dimmed. Unused tracks keep the normal colour.
    p.setPen(t.active || !used ? th::Text() : th::TextDim());
    p.drawText(text, Qt::AlignVCenter | align, s);
  };

  switch (c.zone) {
    case GridZone::kSelect: {
      bool selected = song.trackSelected[track] != 0;
      if (selected) p.fillRect(r.adjusted(2, 2, -2, -2), th::Accent());
      p.setPen(selected ? QColor(255, 255, 255) : th::TextDim());
      p.drawText(r.adjusted(0, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight,
                 QString::number(track + 1));
      break;
    }
    case GridZone::kKind: {
      static const char* const kLetters[] = {"A", "M", "FX", "FX", "S", "CH", "CO"};
      QRect box = r.adjusted(3, 3, -3, -3);
      p.setRenderHint(QPainter::Antialiasing, true);
      if (used) {
        p.setPen(Qt::NoPen);
        p.setBrush(kind);
        p.drawRoundedRect(box, 3, 3);
        QFont f = p.font();
        QFont b = f;
        b.setPixelSize(9);
        b.setBold(true);
        p.setFont(b);
        p.setPen(QColor(0x10, 0x12, 0x15));
        // The track type picks a letter, with types above 6 clamped to the last entry.
        p.drawText(box, Qt::AlignCenter, kLetters[std::min<int>(t.type, 6)]);
        p.setFont(f);
      } else {
        p.setPen(QPen(th::LineStrong(), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p.setPen(th::TextDim());
        p.drawText(box, Qt::AlignCenter, "+");
      }
      p.setRenderHint(QPainter::Antialiasing, false);
      break;
    }
    case GridZone::kActive:
      // Sections have no active LED.
      if (used && t.type != kTypeSection) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(t.active ? th::LedOn() : th::LedOff());
        p.drawEllipse(QRectF(r.center().x() - 4, r.center().y() - 4, 9, 9));
        p.setRenderHint(QPainter::Antialiasing, false);
      }
      break;
    case GridZone::kName: {
      if (!used) {
        dim(QString("Track %1").arg(track + 1));
        break;
      }
      // Effects, cutoff and audio channel tracks are indented 12 pixels, and a connector line is
      // drawn into the indent below.
      int indent =
          (t.type == kTypeEffects || t.type == kTypeCutoff || t.type == kTypeAudioChannel) ? 12 : 0;
      p.fillRect(QRect(r.left() + indent, r.top() + 3, 3, r.height() - 6), kind);
      QRect nameRect = text.adjusted(indent + 4, 0, 0, 0);
      QString name;
      QFont f = p.font();
      if (midi) {
        // A MIDI row splits the column at 9/20 of its width: the channel name on the left and the
        // elided sound name on the right. Example: width 200 gives split 90. The & 15 keeps the
        // channel in 0..15.
        int split = c.width * 9 / 20;
        nameRect.setRight(r.left() + split - 3);
        p.setPen(th::Text());
        p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                   Q(ChannelName(names_, t.midiChannel & 15)));
        p.fillRect(QRect(r.left() + split, r.top() + 5, 1, r.height() - 10), th::Line());
        p.setPen(th::TextDim());
        p.drawText(QRect(r.left() + split + 4, r.top(), c.width - split - 6, r.height()),
                   Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(Q(SoundName(names_, t.midiChannel & 15, t.effect)),
                                              Qt::ElideRight, c.width - split - 8));
        break;
      }
      if (audio) {
        name = Q(SampleName(song, track));
        // An audio track with an empty file name shows the placeholder instead of the sample name.
        if (t.fileName[0] == 0) name = "Select Audio file";
      } else if (t.type == kTypeSection) {
        QFont b = f;
        b.setBold(true);
        p.setFont(b);
        name = "New Section";
      } else if (t.type == kTypeAudioFile) {
        name = "Select Audio file";
      } else {
        name = Q(TrackName(studio_, names_, track));
      }
      if (indent) {
        p.setPen(th::LineStrong());
        p.drawLine(r.left() + 5, r.top(), r.left() + 5, r.center().y());
        p.drawLine(r.left() + 5, r.center().y(), r.left() + indent - 1, r.center().y());
      }
      p.setPen(t.active || t.type == kTypeSection ? th::Text() : th::TextDim());
      // A missing sample overrides the colour with the Missing colour.
      if (audio && song.sampleMissing[track]) p.setPen(th::Missing());
      p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                 p.fontMetrics().elidedText(name, Qt::ElideRight, nameRect.width()));
      if (audio && t.isSet) {
        p.setPen(kind);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignRight, "set");
      }
      p.setFont(f);
      break;
    }
    case GridZone::kTime:
      // barCutoff is shown as bar:beat with four beats per bar, both 1-based, so 9 gives "3:2".
      // Audio and MIDI tracks otherwise show the delay in milliseconds.
      if (audio && display_.barCutoff)
        plain(QString("%1:%2").arg(t.barCutoff / 4 + 1).arg(t.barCutoff % 4 + 1), Qt::AlignRight);
      else if (audio || midi)
        plain(QString("%1 ms").arg(t.delay), Qt::AlignRight);
      else if (effects && HasTimeParameter(t))
        plain(t.effect == effect::kDelay && !(t.flags169 & 1) ? QString("1/%1").arg(t.delay)
              : t.effect == effect::kFlanger                  ? QString::number(t.delay)
                                                              : QString("%1 ms").arg(t.delay),
              Qt::AlignRight);
      break;
    case GridZone::kLength:
      if (audio || midi)
        plain(PlayModeShort(t, audio));
      else if (effects && t.effect == effect::kDelay)
        plain(QString("x%1").arg(t.noteLength > 32 ? t.noteLength - 32 : 1));
      else if (effects && t.effect == effect::kShuffle)
        plain(QString("1/%1").arg(t.noteLength));
      else if (cutoff)
        plain(QString("1/%1").arg(t.noteLength));
      break;
    case GridZone::kLevel:
      if (effects)
        Meter(p, r, t.volume, 0, 127, kind, QString::number(t.volume));
      else if (audio || midi)
        Meter(p, r, display_.attackRelease ? t.attack : t.volume, 0, 127, kind,
              QString::number(display_.attackRelease ? t.attack : t.volume));
      break;
    case GridZone::kPan:
      if (audio || midi) {
        if (display_.attackRelease)
          Meter(p, r, t.release, 0, 127, kind, QString::number(t.release));
        else
          Meter(p, r, t.pan, -127, 127, kind,
                t.pan == 0 ? QString("C")
                           : QString("%1%2").arg(t.pan < 0 ? "L" : "R").arg(std::abs(t.pan)),
                true);
      }
      break;
    case GridZone::kPitch:
      // Pitch text appears only where FieldEditable allows the pitch field for this track.
      if (FieldEditable(song, kFieldPitch, track, display_))
        plain(Q(PitchText(song, track)), Qt::AlignRight);
      break;
    case GridZone::kTrackBpm:
      if (audio) {
        // A trackBpm of zero shows "Song". Otherwise it is in tenths, and "A" at the left marks
        // autoBpm.
        plain(t.trackBpm ? TenthsText(t.trackBpm) : QString("Song"), Qt::AlignRight);
        if (t.autoBpm) {
          p.setPen(th::Accent());
          p.drawText(r.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, "A");
        }
      }
      break;
    case GridZone::kInfo:
      if (audio) dim(InfoText(track));
      break;
    case GridZone::kSwitch: {
      // The switch appears on effects that have a cross switch, and on audio or MIDI tracks in
      // patternMode 1 with a noteLength of 2..32.
      bool shown = (effects && HasCrossSwitch(t)) || ((audio || midi) && t.patternMode == 1 &&
                                                      t.noteLength >= 2 && t.noteLength <= 32);
      if (!shown) break;
      // On effects the switch is lit when crossDelay is nonzero; on other tracks it is lit when
      // flags169 is zero.
      bool on = effects ? t.crossDelay != 0 : t.flags169 == 0;
      QRect box = r.adjusted(4, 5, -4, -5);
      p.fillRect(box, on ? th::Accent() : th::PanelRaised());
      p.setPen(on ? QColor(255, 255, 255) : th::TextDim());
      QFont f = p.font();
      QFont b = f;
      b.setPixelSize(9);
      p.setFont(b);
      p.drawText(box, Qt::AlignCenter, effects ? "X" : "S");
      p.setFont(f);
      break;
    }
    case GridZone::kThreeFour:
      // The 3/4 toggle is shown only on tracks IsRunTrack accepts.
      if (IsRunTrack(song, track)) {
        QRect box = r.adjusted(3, 5, -3, -5);
        bool on = t.threeFourMode != 0;
        p.fillRect(box, on ? th::Accent() : th::PanelRaised());
        QFont f = p.font();
        QFont b = f;
        b.setPixelSize(9);
        p.setFont(b);
        p.setPen(on ? QColor(255, 255, 255) : th::TextDim());
        p.drawText(box, Qt::AlignCenter, "3/4");
        p.setFont(f);
      }
      break;
    case GridZone::kSequence: {
      if (!used) break;
      int steps = PatternStepCount(song, track);
      if (steps > 0) {
        // The one-bar pattern: one box per step, lit where note bar 0 has a hit.
        QRect strip = r.adjusted(4, 5, -4, -5);
        // The stride spaces the pattern's steps over the bar's step positions. Example: 16 steps
        // per bar with 8 pattern steps gives stride 2, so step s tests position 2s.
        int stride = StepsPerBar(song, track) / steps;
        for (int s = 0; s < steps; ++s) {
          // Box edges come from s * width / steps, so rounding spreads evenly and the strip is
          // filled exactly. Each box leaves a 1-pixel gap but is at least 1 pixel wide.
          int x0 = strip.left() + s * strip.width() / steps;
          int x1 = strip.left() + (s + 1) * strip.width() / steps;
          QRect box(x0, strip.top(), std::max(1, x1 - x0 - 1), strip.height());
          bool hit = NoteAt(song, track, 0, 12, s * stride);
          // Unlit boxes alternate shade every steps / 4 steps (at least 1), e.g. groups of 4 boxes
          // for 16 steps.
          int beat = steps >= 4 ? steps / 4 : 1;
          p.fillRect(box, hit              ? kind
                          : (s / beat) % 2 ? QColor(0x2a, 0x2e, 0x36)
                                           : QColor(0x33, 0x38, 0x42));
        }
        if (t.sequenceLength > 1) {
          p.setPen(th::TextDim());
          p.drawText(r.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignTop, "");
        }
      } else if (effects) {
        int half = c.width / 2;
        QRect left(r.left() + 3, r.top() + 3, half - 4, r.height() - 6);
        QRect right(r.left() + half + 1, r.top() + 3, c.width - half - 4, r.height() - 6);
        QFont f = p.font();
        QFont b = f;
        b.setPixelSize(10);
        p.setFont(b);
        Button(p, left, "Levels");
        Button(p, right, "Env", HasSequence(song, track), kind);
        p.setFont(f);
      } else if (midi || (audio && t.noteLength <= 32)) {
        QFont f = p.font();
        QFont b = f;
        b.setPixelSize(10);
        p.setFont(b);
        Button(p, r.adjusted(3, 3, -3, -3), HasSequence(song, track) ? "Notes" : "+ Notes",
               HasSequence(song, track), kind);
        p.setFont(f);
      }
      break;
    }
    default:
      break;
  }
}

// Paints the bar cells firstBar..lastBar of one row. Background, selection and bar lines are drawn
// for every cell. Content appears only for bars inside the song on a used track, drawn as a run,
// an effect level or an audio channel value.
void TrackGrid::PaintCells(QPainter& p, int track, int y, int firstBar, int lastBar) {
  const Song& song = studio_.song;
  const TrackRecord& t = song.track(track);
  const bool used = IsTrackUsed(song, track);
  const bool runs = used && IsRunTrack(song, track);
  const bool effects = used && t.type == kTypeEffects;
  const QColor kind = th::KindColour(t.type, used);
  // Inactive tracks draw their runs with the kind colour darkened; run bodies are that colour at
  // alpha 150.
  const QColor runFill = t.active ? kind : kind.darker(190);
  const QColor runBody(runFill.red(), runFill.green(), runFill.blue(), 150);
  const int first = song.firstVisibleBar;
  const bool rowSelected = song.trackSelected[track] != 0;
  const QColor base = track % 2 ? th::RowOdd() : th::RowEven();
  // Numbers are written in cells only when they are at least 20 pixels wide.
  const bool numbers = cellWidth_ >= 20;

  // The level in force before the first painted bar, for effects tracks.
  int held =
      effects ? EffectLevelAt(song, track, std::min(firstBar, song.barCount() - 1) - 1) : kNone;
  for (int bar = firstBar; bar <= lastBar; ++bar) {
    const int x = cellsLeft_ + (bar - first) * cellWidth_;
    QRect cell(x, y, cellWidth_, rowHeight_);
    const bool inSong = bar < song.barCount();
    p.fillRect(cell, inSong ? base : th::OutsideSong());
    if (rowSelected) p.fillRect(cell, th::Selection());
    // Bar lines, stronger every four bars.
    p.fillRect(QRect(x, y, 1, rowHeight_), bar % 4 == 0 ? th::LineStrong() : th::Line());
    p.fillRect(QRect(x, y + rowHeight_ - 1, cellWidth_, 1), th::Line());
    // Bars outside the song, or on an unused track, get only background and lines.
    if (!inSong || !used) continue;
    const uint16_t raw = song.cell(bar, track);
    const int value = SignedCell(raw);
    if (runs) {
      if (value >= 1) {
        const bool start = value == 1;
        const int next = bar + 1 < song.barCount() ? SignedCell(song.cell(bar + 1, track)) : 0;
        // A run continues when the next bar holds this value plus one, e.g. 1, 2, 3. A continuing
        // body runs flush into the next cell, while the last bar keeps a 2-pixel gap. Past the
        // song's end the next value is taken as 0.
        const bool continues = next >= 2 && next == value + 1;
        QRect body(x + (start ? 2 : 0), y + 4, cellWidth_ - (start ? 2 : 0) - (continues ? 0 : 2),
                   rowHeight_ - 8);
        p.fillRect(body, runBody);
        // The first bar of a run gets a lighter 3-pixel edge and its number in bold.
        if (start)
          p.fillRect(QRect(body.left(), body.top(), 3, body.height()), runFill.lighter(130));
        if (numbers) {
          p.setPen(start ? QColor(0x10, 0x12, 0x15) : QColor(0x10, 0x12, 0x15, 170));
          QFont f = p.font();
          QFont s = f;
          s.setPixelSize(10);
          s.setBold(start);
          p.setFont(s);
          p.drawText(body.adjusted(3, 0, 0, 0), Qt::AlignCenter, QString::number(value));
          p.setFont(f);
        }
      } else if (value == -2) {
        // A value of -2 draws an Off-coloured mark: a short vertical bar with a horizontal bar
        // half a cell long.
        p.fillRect(QRect(x + 2, y + 4, 3, rowHeight_ - 8), th::Off());
        p.fillRect(QRect(x + 2, y + rowHeight_ / 2 - 1, cellWidth_ / 2, 2), th::Off());
      }
    } else if (effects) {
      if (raw == kLevelOff) {
        // kLevelOff ends any held level, so the following cells show nothing until a new level is
        // set, and the cell itself shows an X.
        held = kNone;
        p.setPen(QPen(th::Off(), 1.5));
        p.setRenderHint(QPainter::Antialiasing, true);
        QRect m = cell.adjusted(cellWidth_ / 2 - 4, rowHeight_ / 2 - 4, -(cellWidth_ / 2 - 4),
                                -(rowHeight_ / 2 - 4));
        p.drawLine(m.topLeft(), m.bottomRight());
        p.drawLine(m.topRight(), m.bottomLeft());
        p.setRenderHint(QPainter::Antialiasing, false);
      } else {
        // Cells at or above kLevelCellBase set their own level, capped at 127. The other cells
        // show the held level faintly: alpha 45 against 170 for a cell's own level.
        bool own = raw >= kLevelCellBase;
        if (own) held = std::min(raw - kLevelCellBase, 127);
        if (held != kNone) {
          int inner = rowHeight_ - 4;
          // The height scales 0..127 to the row height minus 4, at least 1 pixel. Example: row
          // height 24 and level 64 give 64 * 20 / 127 = 10 pixels.
          int h = std::max(1, held * inner / 127);
          QRect level(x + 2, y + 2 + inner - h, cellWidth_ - 3, h);
          p.fillRect(level, own ? QColor(kind.red(), kind.green(), kind.blue(), 170)
                                : QColor(kind.red(), kind.green(), kind.blue(), 45));
          if (own)
            p.fillRect(QRect(level.left(), level.top(), level.width(), 2), kind.lighter(125));
        }
      }
    } else if (t.type == kTypeAudioChannel && raw != 0) {
      QRect box = cell.adjusted(2, 4, -1, -4);
      p.fillRect(box, QColor(kind.red(), kind.green(), kind.blue(), 150));
      if (numbers) {
        p.setPen(QColor(0x10, 0x12, 0x15));
        p.drawText(box, Qt::AlignCenter, QString::number(raw));
      }
    }
  }
}

void TrackGrid::PaintOverlays(QPainter& p) {
  const Song& song = studio_.song;
  const int first = song.firstVisibleBar;
  const int sb = kScrollExtent;
  // Bar selection: over every row, or over the selected tracks only in selected-tracks mode.
  if (song.firstSelectedBar >= 0) {
    // The selection is cut to the visible bars, and nothing is drawn when it lies wholly off
    // screen.
    int a = std::max(song.firstSelectedBar, first);
    int b = std::min(song.lastSelectedBar, first + VisibleBars());
    if (a <= b) {
      int x = cellsLeft_ + (a - first) * cellWidth_;
      int w = (b - a + 1) * cellWidth_;
      for (int row = 0; row <= VisibleTracks(); ++row) {
        int track = song.firstVisibleTrack + row;
        if (track >= kMaxTracks) break;
        // In selected-tracks mode, only rows of selected tracks get the selection fill.
        if (song.selectedTracksMode && !song.trackSelected[track]) continue;
        p.fillRect(QRect(x, RowsTop() + row * rowHeight_, w, rowHeight_), th::Selection());
      }
      p.setPen(QColor(0x4f, 0xa3, 0xff, 160));
      // The edge lines use the uncut selection bounds. The left line is drawn only when it falls
      // at or right of cellsLeft_; the clip set in paintEvent hides a right line that lands off
      // screen.
      int left = cellsLeft_ + (song.firstSelectedBar - first) * cellWidth_;
      int right = cellsLeft_ + (song.lastSelectedBar + 1 - first) * cellWidth_;
      if (left >= cellsLeft_) p.drawLine(left, RowsTop(), left, height() - sb);
      p.drawLine(right, RowsTop(), right, height() - sb);
    }
  }
  // The play head, at the beat within the bar being heard.
  if (IsSongPlaying() && playBar_ >= first && playBar_ <= first + VisibleBars()) {
    int x = cellsLeft_ + (playBar_ - first) * cellWidth_ +
            (std::clamp(playBeat_, 1, 4) - 1) * cellWidth_ / 4;
    p.fillRect(QRect(x, RowsTop(), 2, height() - RowsTop() - sb), th::PlayHead());
  }
}
