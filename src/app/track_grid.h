#pragma once
// The track grid: song controls across the top, one row per track with its controls and detail
// columns, and one cell per track and bar, scrolled by bars and tracks. It owns the selection,
// the prompts, the inline value edit and the play position display.
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QScrollBar;

namespace kv {
struct Studio;
}

class TrackGrid : public QWidget {
  Q_OBJECT

 public:
  explicit TrackGrid(kv::Studio& studio, QWidget* parent = nullptr);
  ~TrackGrid() override;

  // Repaint after a change made elsewhere.
  void RedrawTrack(int track);
  void RedrawBars(int track, int firstBar, int lastBar);
  // The playback tick's report; scrolls to the bar when it leaves the visible bars.
  void ShowPlayPosition(int bar, int beat);
  void ShowSongTime(int seconds);
  // Applies or drops the inline edit in progress; called before every command.
  void EndValueEdit();
  void ScrollGrid(int bar, int track);
  void SetShowDetails(bool show);
  bool ShowDetails() const;
  void SetSelectedTracksMode(bool on);
  bool SelectedTracksMode() const;
  void SetAutoSequence(bool on);
  void SetPrompts(bool on);
  // After a new or loaded song: scroll to the origin, drop the selection, repaint everything.
  void ResetView();

  int FirstVisibleBar() const;
  int FirstVisibleTrack() const;
  int FirstSelectedBar() const;
  int LastSelectedBar() const;
  void SelectBars(int first, int last);
  bool IsTrackSelected(int track) const;
  void SelectTrack(int track, bool selected);

  // Called after every edit the grid makes with the edited track (-1: many); the mixer's
  // InvalidateTrack is called directly, this is for anything else that caches the song.
  std::function<void(int track)> onTrackEdited;

 signals:
  void songChanged();
  void selectionChanged();
  void playRequested();
  void stopRequested();
  void showDetailsChanged(bool shown);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  kv::Studio& studio_;
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  int firstVisibleBar_ = 0;
  int firstVisibleTrack_ = 0;
  int firstSelectedBar_ = -1;
  int lastSelectedBar_ = -1;
  bool showDetails_ = true;
  bool selectedTracksMode_ = false;
  bool autoSequence_ = false;
  bool prompts_ = true;
  int playBar_ = -1;
  int playBeat_ = -1;
  int songTime_ = -1;
};
