#include "app/track_grid.h"

#include <QPainter>
#include <QScrollBar>

#include "song/studio.h"

TrackGrid::TrackGrid(kv::Studio& studio, QWidget* parent) : QWidget(parent), studio_(studio) {
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  vbar_ = new QScrollBar(Qt::Vertical, this);
}

TrackGrid::~TrackGrid() = default;

void TrackGrid::RedrawTrack(int) {
  update();
}
void TrackGrid::RedrawBars(int, int, int) {
  update();
}
void TrackGrid::ShowPlayPosition(int bar, int beat) {
  playBar_ = bar;
  playBeat_ = beat;
  update();
}
void TrackGrid::ShowSongTime(int seconds) {
  songTime_ = seconds;
  update();
}
void TrackGrid::EndValueEdit() {}
void TrackGrid::ScrollGrid(int bar, int track) {
  firstVisibleBar_ = bar;
  firstVisibleTrack_ = track;
  update();
}
void TrackGrid::SetShowDetails(bool show) {
  showDetails_ = show;
  update();
}
bool TrackGrid::ShowDetails() const {
  return showDetails_;
}
void TrackGrid::SetSelectedTracksMode(bool on) {
  selectedTracksMode_ = on;
}
bool TrackGrid::SelectedTracksMode() const {
  return selectedTracksMode_;
}
void TrackGrid::SetAutoSequence(bool on) {
  autoSequence_ = on;
}
void TrackGrid::SetPrompts(bool on) {
  prompts_ = on;
}
void TrackGrid::ResetView() {
  ScrollGrid(0, 0);
}
int TrackGrid::FirstVisibleBar() const {
  return firstVisibleBar_;
}
int TrackGrid::FirstVisibleTrack() const {
  return firstVisibleTrack_;
}
int TrackGrid::FirstSelectedBar() const {
  return firstSelectedBar_;
}
int TrackGrid::LastSelectedBar() const {
  return lastSelectedBar_;
}
void TrackGrid::SelectBars(int first, int last) {
  firstSelectedBar_ = first;
  lastSelectedBar_ = last;
  update();
}
bool TrackGrid::IsTrackSelected(int) const {
  return false;
}
void TrackGrid::SelectTrack(int, bool) {}

void TrackGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(30, 32, 36));
}

void TrackGrid::resizeEvent(QResizeEvent*) {}
