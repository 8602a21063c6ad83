// Geometry of the track grid: the song controls, the columns of a track row, the bar cells,
// and which of them lies under a point.
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "app/grid_actions.h"
#include "app/track_grid.h"
#include "song/song_model.h"
#include "song/studio.h"

using namespace kv;

namespace {

// A song control's zone and its width in pixels, laid out in array order by SongControlRect.
struct ControlSpec {
  GridZone zone;
  int width;
};

// The song controls from left to right; the tempo's arrows sit at the right of its value.
constexpr ControlSpec kSongControls[] = {
    {GridZone::kPlay, 34},      {GridZone::kPlayMode, 148},    {GridZone::kGainControl, 46},
    {GridZone::kFastRemix, 58}, {GridZone::kMasterLevel, 128}, {GridZone::kDetails, 70},
    {GridZone::kFrequency, 92}, {GridZone::kTempo, 74},        {GridZone::kTempoUp, 18},
    {GridZone::kBaseNote, 44},  {GridZone::kKeyType, 34},
};

// Left margin and space between song controls, and twice this before the meters.
constexpr int kGap = 8;

}  // namespace

// Columns are placed left to right in a fixed order; the detail columns exist only while
// showDetails_ is set, and the name column widens then. Without details the widths sum to 330, so
// cellsLeft_ is 334. With details they sum to 796, giving 800.
void TrackGrid::LayoutGrid() {
  columns_.clear();
  int x = 0;
  auto add = [&](GridZone zone, int w) {
    columns_.push_back({zone, x, w});
    x += w;
  };
  add(GridZone::kSelect, 34);
  add(GridZone::kKind, 26);
  add(GridZone::kActive, 20);
  add(GridZone::kName, showDetails_ ? 168 : 150);
  if (showDetails_) {
    add(GridZone::kTime, 56);
    add(GridZone::kLength, 92);
    add(GridZone::kLevel, 46);
    add(GridZone::kPitch, 46);
    add(GridZone::kPan, 46);
    add(GridZone::kTrackBpm, 50);
    add(GridZone::kInfo, 62);
    add(GridZone::kSwitch, 22);
    add(GridZone::kThreeFour, 28);
  }
  add(GridZone::kSequence, 100);
  cellsLeft_ = x + 4;

  const int sb = kScrollExtent;
  // The horizontal bar spans the cell area along the bottom. The vertical bar runs down the right
  // below the headings, and the two leave a corner free.
  hbar_->setGeometry(cellsLeft_, height() - sb, std::max(0, width() - cellsLeft_ - sb), sb);
  vbar_->setGeometry(width() - sb, RowsTop(), sb, std::max(0, height() - RowsTop() - sb));
  UpdateScrollBars();
}

void TrackGrid::resizeEvent(QResizeEvent*) {
  LayoutGrid();
  // Applies the current scroll position again against the new size.
  ScrollGrid(studio_.song.firstVisibleBar, studio_.song.firstVisibleTrack);
}

void TrackGrid::UpdateScrollBars() {
  const Song& song = studio_.song;
  // The blockers stop the setValue calls below from emitting valueChanged back into scrolling.
  QSignalBlocker hb(hbar_);
  QSignalBlocker vb(vbar_);
  hbar_->setRange(0, std::max(0, song.barCount() - 1));
  hbar_->setPageStep(VisibleBars());
  hbar_->setValue(song.firstVisibleBar);
  // The track range ends where a full page of tracks still shows. The bar range runs to the last
  // bar.
  vbar_->setRange(0, std::max(0, kMaxTracks - VisibleTracks()));
  vbar_->setPageStep(VisibleTracks());
  vbar_->setValue(song.firstVisibleTrack);
}

int TrackGrid::RowsTop() const {
  return topHeight_ + headingHeight_;
}

int TrackGrid::RowY(int track) const {
  int row = track - studio_.song.firstVisibleTrack;
  // row may equal VisibleTracks() for a partly shown last row. Rows scrolled out of view give -1.
  if (track < 0 || track >= kMaxTracks || row < 0 || row > VisibleTracks()) return -1;
  return RowsTop() + row * rowHeight_;
}

const TrackGrid::Column* TrackGrid::ColumnOf(GridZone zone) const {
  // The sound zone shares the MIDI track's name column.
  if (zone == GridZone::kSound) zone = GridZone::kName;
  for (const Column& c : columns_)
    if (c.zone == zone) return &c;
  return nullptr;
}

// Controls start at x = 8 with kGap between them, each 7 px from the top and topHeight_ - 14 tall.
// Play sits at 8 and the play mode control at 8 + 34 + 8 = 50.
QRect TrackGrid::SongControlRect(GridZone zone) const {
  int x = kGap;
  for (const ControlSpec& c : kSongControls) {
    if (c.zone == GridZone::kTempoUp) {
      // The arrows: up in the top half, down in the bottom half of one column.
      QRect r(x, 7, c.width, topHeight_ - 14);
      if (zone == GridZone::kTempoUp) return r.adjusted(0, 0, 0, -r.height() / 2);
      if (zone == GridZone::kTempoDown) return r.adjusted(0, r.height() / 2, 0, 0);
      x += c.width + kGap;
      continue;
    }
    if (c.zone == zone) return QRect(x, 7, c.width, topHeight_ - 14);
    // The tempo's value and arrows form one control.
    x += c.width + (c.zone == GridZone::kTempo ? 0 : kGap);
  }
  // Zones not in kSongControls, such as kSelectedTracksMode, get an empty rect.
  return {};
}

QRect TrackGrid::MetersRect() const {
  // Right of the song controls: two thin bars (left, right) per output.
  const QRect last = SongControlRect(GridZone::kKeyType);
  const int outputs = static_cast<int>(meters_.size());
  // Each output gets 14 px, starting two gaps right of the key type control.
  return QRect(last.right() + 1 + 2 * kGap, 7, outputs * 14, topHeight_ - 14);
}

QRect TrackGrid::ZoneRect(GridZone zone, int track) const {
  // Zones ordered before kSelectedTracksMode in GridZone are taken as song controls.
  if (zone < GridZone::kSelectedTracksMode) return SongControlRect(zone);
  int y = RowY(track);
  const Column* c = ColumnOf(zone);
  if (y < 0 || !c) return {};
  QRect r(c->x, y, c->width, rowHeight_);
  // On a MIDI track the name takes 9/20 of the column and sound takes the rest. A 150 px column
  // gives a 67 px name, and sound starts 67 px in.
  if (zone == GridZone::kName && IsMidiTrack(studio_.song, track)) r.setWidth(c->width * 9 / 20);
  if (zone == GridZone::kSound) r.setLeft(c->x + c->width * 9 / 20);
  return r;
}

QRect TrackGrid::CellRect(int track, int bar) const {
  int y = RowY(track);
  int col = bar - studio_.song.firstVisibleBar;
  // col may equal VisibleBars() for a partly shown last column.
  if (y < 0 || col < 0 || col > VisibleBars()) return {};
  return QRect(cellsLeft_ + col * cellWidth_, y, cellWidth_, rowHeight_);
}

// Maps x into the pattern strip, inset 4 px on each side. With 16 steps and a 92 px strip, a point
// 46 px in gives 46*16/92 = 8. Returns -1 for tracks without steps or outside the strip.
int TrackGrid::PatternStepAt(int track, const QRect& rect, int x) const {
  int count = PatternStepCount(studio_.song, track);
  if (count == 0) return -1;
  QRect strip = rect.adjusted(4, 0, -4, 0);
  if (x < strip.left() || x > strip.right()) return -1;
  return std::clamp((x - strip.left()) * count / std::max(1, strip.width()), 0, count - 1);
}

GridHit TrackGrid::HitTest(QPoint pos) const {
  GridHit hit;
  const Song& song = studio_.song;
  const int x = pos.x();
  const int y = pos.y();
  const int sb = kScrollExtent;
  if (x < 0 || y < 0 || x >= width() || y >= height()) return hit;
  if (y < topHeight_) {
    for (GridZone z :
         {GridZone::kPlay, GridZone::kPlayMode, GridZone::kGainControl, GridZone::kFastRemix,
          GridZone::kMasterLevel, GridZone::kDetails, GridZone::kFrequency, GridZone::kTempo,
          GridZone::kTempoUp, GridZone::kTempoDown, GridZone::kBaseNote, GridZone::kKeyType}) {
      QRect r = SongControlRect(z);
      if (r.contains(pos)) {
        hit.zone = z;
        hit.rect = r;
        return hit;
      }
    }
    return hit;
  }
  if (y < RowsTop()) {
    if (x < cellsLeft_) {
      const Column* c = ColumnOf(GridZone::kSelect);
      // In the heading row, the width of the select column toggles selected tracks mode; the rest
      // left of the cells is plain heading.
      hit.zone = c && x < c->x + c->width ? GridZone::kSelectedTracksMode : GridZone::kHeading;
      hit.rect =
          QRect(0, topHeight_, hit.zone == GridZone::kSelectedTracksMode ? c->width : cellsLeft_,
                headingHeight_);
    } else if (x < width() - sb) {
      hit.zone = GridZone::kBarHeader;
      hit.bar = song.firstVisibleBar + (x - cellsLeft_) / cellWidth_;
      hit.rect = QRect(cellsLeft_ + (hit.bar - song.firstVisibleBar) * cellWidth_, topHeight_,
                       cellWidth_, headingHeight_);
      // Header columns past the last bar give an empty hit.
      if (hit.bar >= kMaxBars) hit = GridHit{};
    }
    return hit;
  }
  // The horizontal scroll bar below the cells gives an empty hit.
  if (y >= height() - sb && x >= cellsLeft_) return hit;
  // y is at least RowsTop() here, so the track is never below firstVisibleTrack.
  int track = song.firstVisibleTrack + (y - RowsTop()) / rowHeight_;
  if (track >= kMaxTracks) return hit;
  hit.track = track;
  if (x < cellsLeft_) {
    for (const Column& c : columns_) {
      if (x < c.x || x >= c.x + c.width) continue;
      hit.zone = c.zone;
      if (c.zone == GridZone::kName && IsMidiTrack(song, track) && x >= c.x + c.width * 9 / 20)
        hit.zone = GridZone::kSound;
      hit.rect = ZoneRect(hit.zone, track);
      if (c.zone == GridZone::kSequence) {
        // The sequence column reports the pattern step and which half was hit; the pitch column
        // below uses the vertical half instead.
        hit.step = PatternStepAt(track, hit.rect, x);
        hit.secondHalf = x >= c.x + c.width / 2;
      }
      if (c.zone == GridZone::kPitch) hit.secondHalf = y >= RowY(track) + rowHeight_ / 2;
      return hit;
    }
    // The 4 px between the last column and cellsLeft_ give a track with no zone.
    hit.zone = GridZone::kNone;
    return hit;
  }
  // The vertical scroll bar gives an empty hit.
  if (x >= width() - sb) return GridHit{};
  hit.zone = GridZone::kCell;
  hit.bar = song.firstVisibleBar + (x - cellsLeft_) / cellWidth_;
  // Cells past the last bar give an empty hit.
  if (hit.bar >= kMaxBars) return GridHit{};
  hit.rect = CellRect(track, hit.bar);
  return hit;
}
