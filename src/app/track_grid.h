#pragma once
// The track grid: song controls across the top, one row per track with its controls and detail
// columns, and one cell per track and bar, scrolled by bars and tracks. It owns the selection
// (kept in the song), the prompts, the inline value edit, the list popup and the play position
// display. Everything is painted; only the visible rows and bars are drawn.
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/grid_names.h"
#include "app/grid_values.h"

class QScrollBar;
class QLineEdit;
class QLabel;
class QTimer;
class ListPopup;

namespace kv {
struct Studio;
}

// The places of the grid the mouse can act on.
enum class GridZone {
  kNone,
  // Song controls.
  kPlay,
  kPlayMode,
  kGainControl,
  kFastRemix,
  kMasterLevel,
  kDetails,
  kFrequency,
  kTempo,
  kTempoUp,
  kTempoDown,
  kBaseNote,
  kKeyType,
  // Heading row.
  kSelectedTracksMode,
  kHeading,
  kBarHeader,
  // Track row columns.
  kSelect,
  kKind,
  kActive,
  kName,
  kSound,  // MIDI tracks: the second half of the name column
  kTime,
  kLength,
  kLevel,
  kPitch,
  kPan,
  kTrackBpm,
  kInfo,
  kSwitch,
  kThreeFour,
  kSequence,
  // Bar cells.
  kCell,
};

struct GridHit {
  GridZone zone = GridZone::kNone;
  int track = -1;
  int bar = -1;
  QRect rect;
  int step = -1;  // pattern step under the pointer in the sequence column, -1 none
  bool secondHalf = false;
  bool operator==(const GridHit& o) const {
    return zone == o.zone && track == o.track && bar == o.bar && step == o.step &&
           secondHalf == o.secondHalf;
  }
};

class TrackGrid : public QWidget {
  Q_OBJECT

 public:
  explicit TrackGrid(kv::Studio& studio, QWidget* parent = nullptr);
  ~TrackGrid() override;

  // Repaint after a change made elsewhere (track -1: every row).
  void RedrawTrack(int track);
  void RedrawBars(int track, int firstBar, int lastBar);
  // The playback tick's report; scrolls to the bar when it leaves the visible bars.
  void ShowPlayPosition(int bar, int beat);
  void ShowSongTime(int seconds);
  // The level meters of the audio outputs while playing (left and right, 0..kMeterSteps each);
  // none when stopped.
  static constexpr int kMeterSteps = 16;
  void ShowLevelMeters(const std::vector<std::array<int, 2>>& meters);
  const std::vector<std::array<int, 2>>& LevelMeters() const { return meters_; }
  // What the play position display shows now ("  5:3      ", "  02:05    " or nothing).
  QString PlayPositionText() const;
  // Applies or drops the inline edit in progress; called before every command.
  void EndValueEdit();
  void CancelValueEdit();
  bool IsEditingValue() const;
  // Opens the inline edit of a field (kFieldTempo ignores the track).
  bool BeginValueEdit(int field, int track);
  QLineEdit* valueEditor() const { return editor_; }
  void ScrollGrid(int bar, int track);
  void SetShowDetails(bool show);
  bool ShowDetails() const;
  void SetSelectedTracksMode(bool on);
  bool SelectedTracksMode() const;
  void SetAutoSequence(bool on);
  bool AutoSequence() const;
  void SetPrompts(bool on);
  bool Prompts() const;
  // The shell tells the grid whether the song plays (the play button and tempo edits use it).
  void SetPlaying(bool playing);
  bool Playing() const { return playing_; }
  // Playing as the shell said, or as the player reports.
  bool IsSongPlaying() const;
  // 0 whole song, 1 selected bars, 2 selected bars looping.
  int PlayMode() const { return playMode_; }
  void SetPlayMode(int mode);
  // After a new or loaded song: scroll to the origin, close the popup, repaint everything.
  void ResetView();
  // The play position display back at the song's start.
  void ResetPlayPosition();

  int FirstVisibleBar() const;
  int FirstVisibleTrack() const;
  int VisibleBars() const;
  int VisibleTracks() const;
  int FirstSelectedBar() const;
  int LastSelectedBar() const;
  void SelectBars(int first, int last);
  bool IsTrackSelected(int track) const;
  void SelectTrack(int track, bool selected);
  void ClearSelection();

  // The 50 ms housekeeping tick: repeats a held value button, scrolls while a drag is past the
  // edge of the bars, and shows the prompt after 1000 ms of rest.
  void Housekeeping();
  // The owner's 50 ms timer calls Housekeeping from now on; the grid's own timer stops.
  void UseOwnerTick();
  void HidePrompt();
  bool PromptVisible() const;
  QString PromptText() const;
  // The prompt of whatever lies at a point of the grid (empty for nothing).
  QString PromptAt(QPoint pos) const;

  // The list popup of the grid's own kinds.
  ListPopup* listPopup() const { return popup_; }
  void OpenListPopup(int kind, int track);
  // Closes the popup when it shows this track (-1: whatever it shows).
  void CloseListPopup(int track = -1);

  // Where things are, for the shell and tests.
  GridHit HitTest(QPoint pos) const;
  QRect CellRect(int track, int bar) const;
  QRect ZoneRect(GridZone zone, int track = -1) const;

  kv::GridNames& names() { return names_; }
  // Time the track's last rendering of a bar took, in microseconds, for the information
  // column (-1: unknown).
  std::function<int(int track)> trackRenderMicros;
  // What the information column shows for an audio-file track: its length in bars, its file
  // format or its render time, as the column's heading says.
  QString InfoText(int track) const;

  QScrollBar* barScrollBar() const { return hbar_; }
  QScrollBar* trackScrollBar() const { return vbar_; }

 signals:
  void songChanged();
  void selectionChanged();
  void playRequested();
  void stopRequested();
  void showDetailsChanged(bool shown);
  void playModeChanged(int mode);
  void levelDetectRequested();
  // Editors the grid opens through the shell (view 0 notes, 1 envelope, 2 bar levels).
  void editSequenceRequested(int track, int view);
  void editPatternRequested(int track);
  void loadEditorRequested(int track);
  void editPercussionSetRequested(int track);
  void editChannelSettingsRequested(int track);
  void editSoundListRequested(int track);
  void editEffectListRequested(int track);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Column {
    GridZone zone;
    int x;
    int width;
  };

  // Geometry.
  void LayoutGrid();
  void UpdateScrollBars();
  int RowsTop() const;
  int CellsLeft() const { return cellsLeft_; }
  int RowY(int track) const;
  const Column* ColumnOf(GridZone zone) const;
  QRect SongControlRect(GridZone zone) const;
  int PatternStepAt(int track, const QRect& rect, int x) const;

  // Painting.
  void PaintSongControls(QPainter& p);
  void PaintHeadings(QPainter& p);
  void PaintTrackRow(QPainter& p, int track, int y);
  void PaintTrackColumn(QPainter& p, const Column& c, int track, const QRect& r);
  void PaintCells(QPainter& p, int track, int y, int firstBar, int lastBar);
  void PaintOverlays(QPainter& p);

  // Input.
  void LeftClick(const GridHit& hit, Qt::KeyboardModifiers mods, QPoint pos);
  void RightClick(const GridHit& hit, QPoint pos);
  void ClickCell(const GridHit& hit, QPoint pos, bool right);
  void ClickBarHeader(int bar, Qt::KeyboardModifiers mods);
  void ClickSelect(int track, Qt::KeyboardModifiers mods);
  void ChooseFromPopup(int kind, int track, int value);
  void SetHover(const GridHit& hit, QPoint pos);
  void ShowPrompt();
  std::string PromptFor(const GridHit& hit) const;
  void RepeatHeldButton();
  void ScrollWhileDragging();
  void Edited(int track);

  kv::Studio& studio_;
  kv::GridNames names_;
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  QLineEdit* editor_ = nullptr;
  QLabel* prompt_ = nullptr;
  ListPopup* popup_ = nullptr;
  QTimer* timer_ = nullptr;

  static constexpr int kScrollExtent = 14;  // the scroll bars' thickness (their style sheet's)

  std::vector<Column> columns_;
  int cellsLeft_ = 0;
  int cellWidth_ = 26;
  int rowHeight_ = 22;
  int topHeight_ = 44;
  int headingHeight_ = 24;

  bool showDetails_ = false;
  bool prompts_ = true;
  bool autoSequence_ = false;
  bool playing_ = false;
  int playMode_ = 0;
  int infoMode_ = 0;  // 0 length in bars, 1 file information, 2 render time
  kv::GridDisplay display_;

  std::vector<std::array<int, 2>> meters_;
  QRect MetersRect() const;
  void PaintMeters(QPainter& p);

  int playBar_ = -1;
  int playBeat_ = 0;
  int songSeconds_ = 0;

  // Inline edit in progress.
  int editField_ = kv::kFieldNone;
  int editTrack_ = -1;
  std::string editOriginal_;

  // Prompt state.
  GridHit hover_;
  QPoint hoverPos_;
  int restTicks_ = 0;
  std::string promptText_;

  // A value button held down, and the ticks it has been held.
  GridZone repeatZone_ = GridZone::kNone;
  int repeatTicks_ = 0;

  // Dragging.
  int dragBarAnchor_ = -1;
  int trackAnchor_ = -1;
  int levelDragTrack_ = -1;
  bool levelDragChanged_ = false;
};
