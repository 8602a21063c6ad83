/*
 * Implements the grid widget's repainting, scrolling, option switches, selection, inline value
 * edit, prompts and list popup. The view and selection state lives in `studio_.song`, so scrolling
 * and selecting write there and repaint. The constructor installs studio hooks that reach back
 * into the grid, chaining any hook already present, and the destructor clears them. A 50 ms timer
 * drives `Housekeeping`, which repeats held buttons, scrolls during drags and times the prompt.
 * Both inline edits and popup choices finish in `Edited`, which repaints, resyncs the scroll bars
 * and emits `songChanged`.
 */
#include "app/track_grid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "app/grid_actions.h"
#include "app/grid_theme.h"
#include "app/list_popup.h"
#include "edit/undo.h"
#include "song/config.h"
#include "song/song_model.h"
#include "song/studio.h"

using namespace kv;

namespace {

// Compared with `restTicks_`, which `Housekeeping` raises once per quiet tick and
// `SetHover`/`HidePrompt` reset to 0, so the prompt appears on the 20th quiet tick.
constexpr int kTicksToPrompt = 20;     // 1000 ms of rest in 50 ms ticks
// `RepeatHeldButton` never resets `repeatTicks_` itself, so once the count reaches 8 the tempo
// steps on every following 50 ms tick.
constexpr int kTicksBeforeRepeat = 8;  // a held value button repeats after 400 ms

}  // namespace

TrackGrid::TrackGrid(Studio& studio, QWidget* parent) : QWidget(parent), studio_(studio) {
  setObjectName("KVGRID");
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(480, 240);

  // The configured family comes first, with common sans families as fallbacks; with no configured
  // font the inherited family stays, and the pixel size is 12 either way.
  QFont f = font();
  const Options& options = ConfigOf(studio_).options;
  if (!options.font.empty())
    f.setFamilies(
        {QString::fromStdString(options.font), "Arial", "Liberation Sans", "DejaVu Sans"});
  f.setPixelSize(12);
  setFont(f);
  // The options are copied into members here; the setters below write changes back through
  // `SetFlag`.
  showDetails_ = options.trackDetails;
  prompts_ = options.showPrompts;
  autoSequence_ = options.autofill;

  hbar_ = new QScrollBar(Qt::Horizontal, this);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  hbar_->setObjectName("bars");
  vbar_->setObjectName("tracks");
  hbar_->setStyleSheet(grid_theme::kScrollStyle);
  vbar_->setStyleSheet(grid_theme::kScrollStyle);
  // Each bar passes the other axis's current first visible value, so scrolling one axis never
  // moves the other; `ScrollGrid` clamps both and writes them to the song.
  connect(hbar_, &QScrollBar::valueChanged, this,
          [this](int v) { ScrollGrid(v, studio_.song.firstVisibleTrack); });
  connect(vbar_, &QScrollBar::valueChanged, this,
          [this](int v) { ScrollGrid(studio_.song.firstVisibleBar, v); });

  editor_ = new QLineEdit(this);
  editor_->setObjectName("KVEDIT");
  editor_->setStyleSheet(grid_theme::kEditStyle);
  editor_->setMaxLength(16);
  editor_->hide();
  // Return/Enter, Escape and focus loss in the editor are handled in `eventFilter`.
  editor_->installEventFilter(this);

  prompt_ = new QLabel(this);
  prompt_->setObjectName("KVSTATUS");
  prompt_->setStyleSheet(grid_theme::kPromptStyle);
  // The prompt floats over the cells; letting mouse events through keeps hover and clicks reaching
  // the grid underneath.
  prompt_->setAttribute(Qt::WA_TransparentForMouseEvents);
  prompt_->setTextFormat(Qt::RichText);
  prompt_->hide();

  popup_ = new ListPopup(this);
  connect(popup_, &ListPopup::chosen, this, &TrackGrid::ChooseFromPopup);

  timer_ = new QTimer(this);
  // `kTicksToPrompt` and `kTicksBeforeRepeat` count ticks of this interval; `UseOwnerTick` stops
  // this timer when an owner's tick takes over.
  timer_->setInterval(50);
  connect(timer_, &QTimer::timeout, this, &TrackGrid::Housekeeping);
  timer_->start();

  // The song model and the editing operations reach the grid through these hooks; whatever a
  // hook did before keeps being done.
  auto previousRepaint = studio_.hooks.repaintTrack;
  studio_.hooks.repaintTrack = [this, previousRepaint](int track) {
    if (previousRepaint) previousRepaint(track);
    RedrawTrack(track);
  };
  // Unlike the other hooks, this one replaces any earlier `setSingleNoteSpan` rather than chaining
  // it.
  studio_.hooks.setSingleNoteSpan = [this](int track, int bars) {
    SetSingleNoteSpan(studio_, track, bars);
  };
  auto previousReset = studio_.hooks.resetView;
  studio_.hooks.resetView = [this, previousReset] {
    if (previousReset) previousReset();
    ResetView();
  };
  auto previousClose = studio_.hooks.closeTrackEditors;
  studio_.hooks.closeTrackEditors = [this, previousClose](int track) {
    if (previousClose) previousClose(track);
    CloseListPopup(track);
  };
  // Editing operations ask the grid whether attack/release values are the ones on display.
  GetEditHooks(studio_).attackReleaseShown = [this] { return display_.attackRelease; };

  LayoutGrid();
}

TrackGrid::~TrackGrid() {
  // The hooks point at this widget: leave the studio without them.
  studio_.hooks.repaintTrack = nullptr;
  studio_.hooks.setSingleNoteSpan = nullptr;
  studio_.hooks.resetView = nullptr;
  studio_.hooks.closeTrackEditors = nullptr;
  GetEditHooks(studio_).attackReleaseShown = nullptr;
}

// ---- Repainting -------------------------------------------------------------------------

void TrackGrid::RedrawTrack(int track) {
  // Track -1 means every row; the scroll ranges may have changed too, so they are resynced before
  // the full repaint.
  if (track < 0) {
    UpdateScrollBars();
    update();
    return;
  }
  int y = RowY(track);
  // A negative `RowY` is treated as a row out of view, so nothing is repainted.
  if (y < 0) return;
  update(QRect(0, y, width(), rowHeight_));
}

void TrackGrid::RedrawBars(int track, int firstBar, int lastBar) {
  if (track < 0) {
    update();
    return;
  }
  int y = RowY(track);
  if (y < 0) return;
  // Clips the range to the window: with `firstVisibleBar` 10 and 20 visible bars, bars 5..40
  // become 10..30, repainting 21 cells starting at `cellsLeft_`.
  int first = std::max(firstBar, studio_.song.firstVisibleBar);
  int last = std::min(lastBar, studio_.song.firstVisibleBar + VisibleBars());
  if (last < first) return;
  int x = cellsLeft_ + (first - studio_.song.firstVisibleBar) * cellWidth_;
  update(QRect(x, y, (last - first + 1) * cellWidth_, rowHeight_));
}

void TrackGrid::ShowPlayPosition(int bar, int beat) {
  // Repeated reports of the same bar and beat cost no repaint.
  if (bar == playBar_ && beat == playBeat_) return;
  int old = playBar_;
  playBar_ = bar;
  playBeat_ = beat;
  const int first = studio_.song.firstVisibleBar;
  // Bar -1 (stopped) never scrolls. A bar outside the window scrolls the grid to start at it, and
  // the return relies on `ScrollGrid`'s full repaint when the view moved.
  if (bar >= 0 && (bar < first || bar >= first + VisibleBars())) {
    ScrollGrid(bar, studio_.song.firstVisibleTrack);
    return;
  }
  update(SongControlRect(GridZone::kPlayMode));
  // Render times change as the bars are rendered.
  if (infoMode_ == 2 && bar != old)
    if (const Column* info = ColumnOf(GridZone::kInfo))
      update(QRect(info->x, RowsTop(), info->width, height() - RowsTop()));
  // The play head moves between bars: repaint the columns it left and entered.
  for (int b : {old, bar}) {
    // `old` is -1 after a stop or reset and is skipped here; each column is repainted one pixel
    // beyond either side of its cell.
    if (b < first) continue;
    int x = cellsLeft_ + (b - first) * cellWidth_;
    update(QRect(x - 1, topHeight_, cellWidth_ + 2, height() - topHeight_));
  }
}

void TrackGrid::ShowLevelMeters(const std::vector<std::array<int, 2>>& meters) {
  // The union of the areas before and after the assignment is repainted, so a meter area that
  // shrank is cleared as well.
  if (meters == meters_) return;
  const QRect before = MetersRect();
  meters_ = meters;
  update(before.united(MetersRect()));
}

void TrackGrid::ShowSongTime(int seconds) {
  if (seconds == songSeconds_) return;
  songSeconds_ = seconds;
  // Only play-position setting 1 shows seconds, so other settings skip the repaint.
  if (ConfigOf(studio_).options.playPos == 1) update(SongControlRect(GridZone::kPlayMode));
}

QString TrackGrid::PlayPositionText() const {
  char text[32] = "";
  switch (ConfigOf(studio_).options.playPos) {
    case 0:
      // Bars are stored from 0: bar 4, beat 3 reads "  5:3      ", and bar -1 (stopped) reads as
      // bar 1 with the beat clamped to 1..4.
      std::snprintf(text, sizeof text, "  %d:%d      ", std::max(playBar_, 0) + 1,
                    std::clamp(playBeat_, 1, 4));
      break;
    case 1: {
      // Hours are dropped: 3725 seconds leaves 125, which prints "  02:05    ".
      int s = songSeconds_ % 3600;
      std::snprintf(text, sizeof text, "  %02d:%02d    ", s / 60, s % 60);
      break;
    }
    // Any other setting yields an empty string.
    default:
      break;
  }
  return QString::fromLatin1(text);
}

// ---- Scrolling and options --------------------------------------------------------------

void TrackGrid::ScrollGrid(int bar, int track) {
  Song& song = studio_.song;
  // An empty song still allows bar 0, since the upper bound is never below 0; tracks stop where a
  // full page of rows remains below the first.
  bar = std::clamp(bar, 0, std::max(0, song.barCount() - 1));
  track = std::clamp(track, 0, std::max(0, kMaxTracks - VisibleTracks()));
  bool moved = bar != song.firstVisibleBar || track != song.firstVisibleTrack;
  song.firstVisibleBar = bar;
  song.firstVisibleTrack = track;
  // The scroll bars are resynced even when nothing moved, to pick up range changes; the edit and
  // prompt close only on a real move.
  UpdateScrollBars();
  if (moved) {
    EndValueEdit();
    HidePrompt();
    update();
  }
}

void TrackGrid::SetShowDetails(bool show) {
  if (show == showDetails_) return;
  // An open edit is applied before the columns are laid out again.
  EndValueEdit();
  showDetails_ = show;
  // A loop editor instance hides them for itself; the setting is the main instance's.
  if (!studio_.isLoopEditor) SetFlag(ConfigOf(studio_), Flag::kTrackDetails, show);
  LayoutGrid();
  update();
  emit showDetailsChanged(show);
}

bool TrackGrid::ShowDetails() const {
  return showDetails_;
}

void TrackGrid::SetSelectedTracksMode(bool on) {
  if (studio_.song.selectedTracksMode == on) return;
  studio_.song.selectedTracksMode = on;
  update();
  emit selectionChanged();
}

bool TrackGrid::SelectedTracksMode() const {
  return studio_.song.selectedTracksMode;
}

void TrackGrid::SetAutoSequence(bool on) {
  // There is no early return: the flag is written on every call.
  autoSequence_ = on;
  SetFlag(ConfigOf(studio_), Flag::kAutofill, on);
}

bool TrackGrid::AutoSequence() const {
  return autoSequence_;
}

void TrackGrid::SetPrompts(bool on) {
  prompts_ = on;
  SetFlag(ConfigOf(studio_), Flag::kShowPrompts, on);
  if (!on) HidePrompt();
}

bool TrackGrid::Prompts() const {
  return prompts_;
}

void TrackGrid::SetPlaying(bool playing) {
  if (playing == playing_) return;
  playing_ = playing;
  // Forgetting the bar on stop hides the play head; -1 is the value `ShowPlayPosition` skips.
  if (!playing) playBar_ = -1;
  update();
}

bool TrackGrid::IsSongPlaying() const {
  // `false` is the value passed to `CallHook` alongside the `isPlaying` hook.
  return playing_ || CallHook(GetEditHooks(studio_).isPlaying, false);
}

void TrackGrid::SetPlayMode(int mode) {
  // Out-of-range modes are clamped: 5 becomes 2, and -1 becomes 0.
  mode = std::clamp(mode, 0, 2);
  if (mode == playMode_) return;
  playMode_ = mode;
  update(SongControlRect(GridZone::kPlayMode));
  emit playModeChanged(mode);
}

void TrackGrid::ResetPlayPosition() {
  playBar_ = -1;
  // With bar -1 and beat 1, the display reads "  1:1      ".
  playBeat_ = 1;
  songSeconds_ = 0;
  update(SongControlRect(GridZone::kPlayMode));
}

void TrackGrid::ResetView() {
  // The edit is dropped, not applied, since the song it belonged to has been replaced.
  CancelValueEdit();
  CloseListPopup();
  HidePrompt();
  ResetPlayPosition();
  studio_.song.firstVisibleBar = 0;
  studio_.song.firstVisibleTrack = 0;
  UpdateScrollBars();
  update();
}

int TrackGrid::FirstVisibleBar() const {
  return studio_.song.firstVisibleBar;
}

int TrackGrid::FirstVisibleTrack() const {
  return studio_.song.firstVisibleTrack;
}

int TrackGrid::VisibleBars() const {
  // The scroll bar's thickness is taken off the width: 700 wide with `cellsLeft_` 300 gives 386/26
  // = 14 bars. At least 1 bar always counts as visible.
  int w = width() - cellsLeft_ - kScrollExtent;
  return std::max(1, w / cellWidth_);
}

int TrackGrid::VisibleTracks() const {
  int h = height() - RowsTop() - kScrollExtent;
  // A height of 300 after the top area and scroll bar, with `rowHeight_` 22, gives 13 rows; the
  // result stays within 1..`kMaxTracks`.
  return std::clamp(h / rowHeight_, 1, kMaxTracks);
}

// ---- Selection ----------------------------------------------------------------------------

int TrackGrid::FirstSelectedBar() const {
  return studio_.song.firstSelectedBar;
}

int TrackGrid::LastSelectedBar() const {
  return studio_.song.lastSelectedBar;
}

void TrackGrid::SelectBars(int first, int last) {
  Song& song = studio_.song;
  // Either end negative clears the bar selection to -1/-1. Otherwise the ends are ordered and
  // capped at `kMaxBars`-1, so `SelectBars(9, 3)` stores 3..9.
  if (first < 0 || last < 0) {
    first = last = -1;
  } else {
    if (last < first) std::swap(first, last);
    first = std::min(first, kMaxBars - 1);
    last = std::min(last, kMaxBars - 1);
  }
  // An unchanged selection emits no signal.
  if (first == song.firstSelectedBar && last == song.lastSelectedBar) return;
  song.firstSelectedBar = first;
  song.lastSelectedBar = last;
  update();
  emit selectionChanged();
}

bool TrackGrid::IsTrackSelected(int track) const {
  return track >= 0 && track < kMaxTracks && studio_.song.trackSelected[track] != 0;
}

void TrackGrid::SelectTrack(int track, bool selected) {
  // Out-of-range tracks and unchanged states return without repainting or signalling.
  if (track < 0 || track >= kMaxTracks || IsTrackSelected(track) == selected) return;
  studio_.song.trackSelected[track] = selected ? 1 : 0;
  RedrawTrack(track);
  emit selectionChanged();
}

void TrackGrid::ClearSelection() {
  // Always emits, even when nothing was selected.
  studio_.song.trackSelected.fill(0);
  studio_.song.firstSelectedBar = studio_.song.lastSelectedBar = -1;
  update();
  emit selectionChanged();
}

// ---- Inline value edit ----------------------------------------------------------------------

bool TrackGrid::BeginValueEdit(int field, int track) {
  // Any edit already in progress is applied first, so at most one field is open at a time.
  EndValueEdit();
  const Song& song = studio_.song;
  // Tempo is a song control and is always editable; the other fields are checked with the current
  // display settings.
  if (field != kFieldTempo && !FieldEditable(song, field, track, display_)) return false;
  QRect r;
  switch (field) {
    case kFieldTempo:
      r = SongControlRect(GridZone::kTempo);
      break;
    case kFieldPan:
      r = ZoneRect(GridZone::kPan, track);
      break;
    case kFieldLevel:
      r = ZoneRect(GridZone::kLevel, track);
      break;
    case kFieldTrackBpm:
      r = ZoneRect(GridZone::kTrackBpm, track);
      break;
    case kFieldPitch:
      r = ZoneRect(GridZone::kPitch, track);
      break;
    case kFieldTime:
      r = ZoneRect(GridZone::kTime, track);
      break;
    default:
      return false;
  }
  // An empty rectangle is treated as a field not on screen, so no edit opens.
  if (r.isEmpty()) return false;
  HidePrompt();
  editField_ = field;
  editTrack_ = track;
  // The original text goes to `ApplyFieldText` together with the typed text when the edit ends.
  editOriginal_ = FieldText(song, field, track, display_);
  // Inset by 1 px on the sides and 2 px at top and bottom of the field's rectangle.
  editor_->setGeometry(r.adjusted(1, 2, -1, -2));
  editor_->setText(QString::fromStdString(editOriginal_));
  editor_->selectAll();
  editor_->show();
  editor_->setFocus();
  return true;
}

void TrackGrid::EndValueEdit() {
  if (editField_ == kFieldNone) return;
  // The state is cleared first: a range message may take the focus and end the edit again.
  const int field = editField_;
  const int track = editTrack_;
  const std::string original = editOriginal_;
  const std::string text = editor_->text().toStdString();
  editField_ = kFieldNone;
  editTrack_ = -1;
  editor_->hide();
  // Read before the text is applied; a stored tempo change made during playback then emits
  // `playRequested`.
  const bool wasPlaying = CallHook(GetEditHooks(studio_).isPlaying, false);
  int result = ApplyFieldText(studio_, field, track, display_, original, text);
  if (result == kEditStored) {
    Edited(field == kFieldTempo ? -1 : track);
    if (field == kFieldTempo && wasPlaying) emit playRequested();
  }
  // Focus returns to the grid so its keys work again.
  setFocus();
}

void TrackGrid::CancelValueEdit() {
  // Nothing is applied, so there is no repaint and no signal.
  editField_ = kFieldNone;
  editTrack_ = -1;
  editor_->hide();
}

bool TrackGrid::IsEditingValue() const {
  return editField_ != kFieldNone;
}

bool TrackGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        EndValueEdit();
        // Consumed, so the line edit does not also handle the key.
        return true;
      }
      if (key->key() == Qt::Key_Escape) {
        CancelValueEdit();
        setFocus();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Deferred to the event loop, after the editor has finished its own focus change; if Return
      // or Escape already ended the edit, `EndValueEdit` returns at once.
      QTimer::singleShot(0, this, [this] { EndValueEdit(); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Prompts ----------------------------------------------------------------------------------

void TrackGrid::UseOwnerTick() {
  // Nothing here restarts it.
  timer_->stop();
}

void TrackGrid::Housekeeping() {
  RepeatHeldButton();
  ScrollWhileDragging();
  // While a button is held or a drag runs, the rest count does not advance.
  if (repeatZone_ != GridZone::kNone || dragBarAnchor_ >= 0 || levelDragTrack_ >= 0) return;
  if (!prompts_ || hover_.zone == GridZone::kNone || prompt_->isVisible()) return;
  if (!window()->isActiveWindow() || IsEditingValue() || popup_->isOpen()) return;
  // Counting stops once the prompt is visible, because of the visibility test above.
  if (++restTicks_ >= kTicksToPrompt) ShowPrompt();
}

void TrackGrid::RepeatHeldButton() {
  // Held away from the button, it waits until the pointer comes back.
  if (repeatZone_ == GridZone::kNone || hover_.zone != repeatZone_) return;
  if (++repeatTicks_ < kTicksBeforeRepeat) return;
  // `kTempoUp` steps +1 and any other held zone steps -1, once per tick after the delay.
  StepTempo(studio_, repeatZone_ == GridZone::kTempoUp ? 1 : -1);
  Edited(-1);
}

void TrackGrid::ScrollWhileDragging() {
  if (dragBarAnchor_ < 0 && levelDragTrack_ < 0) return;
  const Song& song = studio_.song;
  const int right = cellsLeft_ + VisibleBars() * cellWidth_;
  // Steps +1 when the pointer is at or past the last whole visible bar, -1 when it is left of the
  // cells, and 0 otherwise: one bar per tick.
  const int step = hoverPos_.x() >= right ? 1 : hoverPos_.x() < cellsLeft_ ? -1 : 0;
  if (step == 0) return;
  const int first = song.firstVisibleBar;
  ScrollGrid(first + step, song.firstVisibleTrack);
  // Stops when the scroll hit an end (the first bar is unchanged) or the drag is a level drag with
  // no bar anchor.
  if (song.firstVisibleBar == first || dragBarAnchor_ < 0) return;
  // The selection follows to the bar now at the edge.
  SelectBars(dragBarAnchor_,
             step > 0 ? song.firstVisibleBar + VisibleBars() - 1 : song.firstVisibleBar);
}

void TrackGrid::HidePrompt() {
  restTicks_ = 0;
  if (prompt_->isVisible()) prompt_->hide();
}

bool TrackGrid::PromptVisible() const {
  return prompt_->isVisible();
}

QString TrackGrid::PromptText() const {
  // Empty while hidden, even though `promptText_` keeps its last value.
  return prompt_->isVisible() ? QString::fromStdString(promptText_) : QString();
}

QString TrackGrid::PromptAt(QPoint pos) const {
  return QString::fromStdString(PromptFor(HitTest(pos)));
}

void TrackGrid::SetHover(const GridHit& hit, QPoint pos) {
  hoverPos_ = pos;
  // `GridHit`'s `==` ignores `rect`, so only a change of zone, track, bar, step or half counts as
  // a new target.
  if (!(hit == hover_)) {
    HidePrompt();
    hover_ = hit;
  } else if (!prompt_->isVisible()) {
    restTicks_ = 0;  // still moving: the rest starts again
  }
}

void TrackGrid::ShowPrompt() {
  promptText_ = PromptFor(hover_);
  if (promptText_.empty()) return;
  // "Button:\tAction" lines become two aligned columns; spaces are kept as written ("Track 1
  // Bar 3" has two).
  QString html = "<table cellspacing=0 cellpadding=0>";
  const QString td = "<td style=\"white-space:pre\"";
  for (const QString& line : QString::fromStdString(promptText_).split('\n')) {
    int tab = line.indexOf('\t');
    // A line with no tab becomes one cell spanning both columns.
    if (tab < 0)
      html += "<tr>" + td + " colspan=2>" + line.toHtmlEscaped() + "</td></tr>";
    else
      html += "<tr>" + td + "><b>" + line.left(tab).toHtmlEscaped() + "</b>  </td>" + td + ">" +
              line.mid(tab + 1).toHtmlEscaped() + "</td></tr>";
  }
  html += "</table>";
  prompt_->setText(html);
  // Sized before positioning, so the width and height used below are those of the new text.
  prompt_->adjustSize();
  QPoint at = hoverPos_ + QPoint(14, 20);
  // Offset 14 px right and 20 px down from the pointer. At width 600 with a 200 px prompt and
  // pointer x 450, 464+200 overflows, so x becomes 398.
  if (at.x() + prompt_->width() > width()) at.setX(std::max(0, width() - prompt_->width() - 2));
  if (at.y() + prompt_->height() > height())
    at.setY(std::max(0, hoverPos_.y() - prompt_->height() - 6));
  prompt_->move(at);
  // Raised above the sibling editor and scroll bars.
  prompt_->raise();
  prompt_->show();
}

// ---- List popup -------------------------------------------------------------------------------

void TrackGrid::OpenListPopup(int kind, int track) {
  EndValueEdit();
  HidePrompt();
  Song& song = studio_.song;
  std::vector<ListRow> rows;
  switch (kind) {
    case kListTrackKind:
      rows = TrackKindRows(song, track);
      break;
    case kListAudioEffect:
      rows = AudioEffectRows(song, track);
      break;
    case kListMidiEffect: {
      int owner = OwnerOf(song, track);
      // `& 15` keeps the channel in 0..15; with no owner track, channel 0 is used.
      int channel = owner >= 0 ? song.track(owner).midiChannel & 15 : 0;
      int current = track >= 0 ? song.track(track).effect : -1;
      std::vector<std::pair<int, std::string>> list;
      if (names_.controllers) list = names_.controllers(channel);
      // With no names from `names_.controllers`, controllers 0..120 plus 127 are listed: 122 rows.
      if (list.empty()) {
        for (int c = 0; c <= 120; ++c) list.emplace_back(c, ControllerName(names_, channel, c));
        list.emplace_back(127, ControllerName(names_, channel, 127));
      }
      for (auto& [number, name] : list) rows.push_back({name, number, number == current});
      break;
    }
    case kListCutoff:
      rows = CutoffRows(song, track);
      break;
    case kListPlayMode:
      rows = PlayModeListRows(song, track);
      break;
    case kListDelay:
      rows = DelayRows(song, track);
      break;
    case kListOutputDevices:
      rows = OutputDeviceRows(studio_);
      break;
    case kListMidiChannel:
      for (int c = 0; c < 16; ++c)
        rows.push_back({ChannelName(names_, c), c, song.track(track).midiChannel == c});
      break;
    case kListProgram: {
      int channel = song.track(track).midiChannel & 15;
      int current = song.track(track).effect;
      rows.push_back({"Default Sound", 255, current == 255});
      for (int prog = 0; prog < 128; ++prog) {
        // With a `soundName` function, programs it names empty are left out; without one, all 128
        // programs use `SoundName`.
        std::string name = names_.soundName ? names_.soundName(channel, prog) : std::string();
        if (names_.soundName && name.empty()) continue;
        rows.push_back(
            {name.empty() ? SoundName(names_, channel, prog) : name, prog, current == prog});
      }
      break;
    }
    default:
      return;
  }
  // With nothing to show, no popup opens.
  if (rows.empty()) return;
  QRect anchor;
  switch (kind) {
    case kListTrackKind:
      anchor = ZoneRect(GridZone::kKind, track);
      break;
    case kListProgram:
      anchor = ZoneRect(GridZone::kSound, track);
      break;
    case kListPlayMode:
      anchor = ZoneRect(GridZone::kLength, track);
      break;
    case kListDelay:
      anchor = ZoneRect(GridZone::kTime, track);
      break;
    case kListOutputDevices:
      anchor = QRect(cellsLeft_, RowsTop(), 1, 1);
      break;
    default:
      anchor = ZoneRect(GridZone::kName, track);
      break;
  }
  // Falls back to the top-left of the cells when the anchor zone is not on screen.
  if (anchor.isEmpty()) anchor = QRect(cellsLeft_, RowsTop(), 1, 1);
  // Opens 2 px to the right of the anchor, level with its top.
  popup_->Open(kind, track, rows, QPoint(anchor.right() + 2, anchor.top()));
}

void TrackGrid::CloseListPopup(int track) {
  if (!popup_->isOpen()) return;
  // -1 closes whatever is open; a popup showing another track stays open.
  if (track >= 0 && popup_->track() != track) return;
  popup_->Close();
}

void TrackGrid::ChooseFromPopup(int kind, int track, int value) {
  if (kind == kListOutputDevices) {
    // Output devices toggle in place: the popup stays open with its rows rebuilt, and nothing
    // passes through `Edited`.
    if (ToggleOutputDevice(studio_, value)) {
      popup_->SetRows(OutputDeviceRows(studio_));
      update();
    }
    return;
  }
  // The popup closes before the choice is applied.
  popup_->Close();
  int done = 0;
  switch (kind) {
    case kListTrackKind:
      done = ChooseTrackKind(studio_, track, value);
      break;
    case kListAudioEffect:
      done = ChooseEffect(studio_, track, value, 5);
      break;
    case kListMidiEffect:
      done = ChooseEffect(studio_, track, value, 4);
      break;
    case kListCutoff:
      done = ChooseCutoff(studio_, track, value);
      break;
    case kListPlayMode:
      done = ChoosePlayMode(studio_, track, value);
      break;
    case kListDelay:
      done = ChooseDelay(studio_, track, value);
      break;
    case kListMidiChannel:
      done = ChooseMidiChannel(studio_, track, value);
      break;
    case kListProgram:
      done = ChooseProgram(studio_, track, value);
      break;
    default:
      break;
  }
  // A nonzero result from a `Choose*` call marks an edit to report.
  if (done) Edited(track);
  // Focus returns to the grid after the popup.
  setFocus();
}

void TrackGrid::Edited(int) {
  // A change of one track shows in the rows of its effects tracks too: repaint them all.
  update();
  // Runs and levels may have grown the song.
  UpdateScrollBars();
  emit songChanged();
}
