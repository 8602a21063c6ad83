// The note window: opening and re-targeting, the title, scrolling, and the range commands of
// the Edit menu and the toolbox on its selection.
#include "app/note_window/note_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "app/note_window/effects_toolbox.h"
#include "app/window_place.h"
#include "edit/note_edits.h"
#include "edit/sequence_clip.h"
#include "sequences/range_ops.h"
#include "sequences/sequence_store.h"
#include "sequences/waveform.h"
#include "song/config.h"
#include "song/song_model.h"
#include "song/studio.h"

namespace kv {

namespace {

// 256 frames at 4 ms each, about a second if the timer keeps up. scaleFrame_ is -1 when idle.
constexpr int kScaleFrames = 256;
constexpr int kScaleFrameMs = 4;
// Where a sample note window first appears.
constexpr int kSampleWindowX = 144;
constexpr int kSampleWindowY = 144;

}  // namespace

QString PitchRowName(const Studio& studio, int row) {
  const Song& song = studio.song;
  // Row 12 is the song's key note; the octaves below and above it are marked.
  const int n = SongTonic(song) + row - 12;
  QString name = QString::fromStdString(NoteName(n, song.settings.keyType));
  if (n >= 12) name += QStringLiteral(" +");
  if (n < 0) name += QStringLiteral(" -");
  return name;
}

// Strong focus lets the window take keys. With mouse tracking off, moves arrive only while a
// button is held. The scroll bar writes scrollPos directly; the window's own changes to it are
// made under QSignalBlocker, so they do not come back through this lambda.
NoteWindow::NoteWindow(Studio& studio, const GridNames* names, QWidget* parent, int sampleSlot)
    : QWidget(parent, Qt::Window), studio_(studio), names_(names), sampleSlot_(sampleSlot) {
  setObjectName(IsSampleWindow() ? QStringLiteral("KVSNOTE") : QStringLiteral("KVNOTE"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  scroll_ = new QScrollBar(Qt::Horizontal, this);
  scroll_->setFocusPolicy(Qt::NoFocus);
  connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
    state_.scrollPos = value;
    update();
  });
  toolbox_ = new EffectsToolbox(studio_, this);
}

NoteWindow::~NoteWindow() = default;

// Computed fresh from size and state on every call, so it must be taken after any state change
// that affects layout.
NoteGeometry NoteWindow::Geometry() const {
  return MakeNoteGeometry(size(), state_.view, state_.stepsShown, state_.totalSteps,
                          state_.scrollPos, ShowsPitchLabels(), IsSampleWindow());
}

bool NoteWindow::ShowsPitchLabels() const {
  return !IsSampleWindow() && state_.view == kViewNotes &&
         IsSourceTrack(studio_.song, state_.track);
}

// Track numbers are shown 1-based. Effects and cutoff tracks name their owner, or "Song" when they
// have none. The recording suffix always ends the title.
QString NoteWindow::TitleText() const {
  const Song& song = studio_.song;
  const int t = state_.track;
  if (t < 0) return QStringLiteral("Korvella");
  const GridNames none;
  const GridNames& names = names_ ? *names_ : none;
  const TrackRecord& r = song.track(t);
  QString title;
  if (r.type == kTypeEffects || r.type == kTypeCutoff) {
    const int owner = OwnerOf(song, t);
    const QString ownerName = owner >= 0 ? QString::fromStdString(TrackName(studio_, names, owner))
                                         : QStringLiteral("Song");
    const QString effectName = QString::fromStdString(TrackName(studio_, names, t));
    title = QStringLiteral("Track %1 - %2 - %3").arg(t + 1).arg(ownerName, effectName);
    if (state_.view == kViewEnvelope) title += QStringLiteral(" Envelope");
  } else {
    title = QStringLiteral("Track %1 - %2")
                .arg(t + 1)
                .arg(QString::fromStdString(TrackName(studio_, names, t)));
  }
  return title + QString::fromStdString(recordingSuffix_);
}

void NoteWindow::SetRecordingSuffix(const std::string& suffix) {
  recordingSuffix_ = suffix;
  setWindowTitle(TitleText());
}

// Kind 2 opens the envelope, 3 the bar levels and anything else the notes; Retarget may still
// force notes. Out-of-range tracks are ignored.
void NoteWindow::Open(int track, int kind) {
  if (track < 0 || track >= kMaxTracks) return;
  const int view = kind == 2 ? kViewEnvelope : kind == 3 ? kViewBarLevels : kViewNotes;
  const bool wasOpen = isVisible();
  Retarget(track, view);
  if (view == kViewBarLevels && !IsSampleWindow()) {
    // Bar levels start from the main grid's selected bars when the hook gives a first bar of 0 or
    // more. A last bar before the first is raised to it.
    const int first = CallHook(hooks_.gridFirstSelectedBar, -1);
    const int last = CallHook(hooks_.gridLastSelectedBar, -1);
    if (first >= 0) {
      state_.selection = SequenceSelection{first, std::max(first, last)};
      SetScroll(first);
    }
  }
  if (!wasOpen) {
    resize(PreferredNoteWindowSize(view, ShowsPitchLabels(), IsSampleWindow()));
    const WindowPos& pos = SavedPosition();
    // The fallback rect is used only when the widget has no screen.
    const QRect desk = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    if (IsSampleWindow() && (pos.x < 0 || pos.y < 0))
      MoveInsideDesktop(this, kSampleWindowX, kSampleWindowY);
    else if (pos.x < 0 || pos.y < 0)
      move(desk.center() - rect().center());
    else
      MoveInsideDesktop(this, pos.x, pos.y);
    // placed_ is set before show(), so moves from now on are saved by moveEvent.
    placed_ = true;
    show();
  } else {
    // An open window keeps its width and place; only its height follows the new view.
    resize(width(), PreferredNoteWindowSize(view, ShowsPitchLabels(), IsSampleWindow()).height());
  }
  raise();
  activateWindow();
  ShowToolbox(ToolboxFlag());
}

// Non-effects tracks always show notes. Selection and scroll reset unless both track and view stay
// the same. Any drag and the scale animation are cancelled, so no stale drag outlives the change.
void NoteWindow::Retarget(int track, int view) {
  const Song& song = studio_.song;
  if (song.track(track).type != kTypeEffects) view = kViewNotes;
  const bool sameTrack = track == state_.track && view == state_.view;
  state_.track = track;
  state_.view = view;
  state_.stepsShown = StepsShown(song, track, view);
  state_.totalSteps = TotalSteps(song, track, view);
  if (!sameTrack) {
    state_.selection = SequenceSelection{};
    state_.scrollPos = 0;
  }
  drag_ = Drag::kNone;
  scaleFrame_ = -1;
  if (scaleTimer_) scaleTimer_->stop();
  UpdateScrollBar();
  setWindowTitle(TitleText());
  SelectionChanged();
  update();
}

void NoteWindow::SetView(int view) {
  if (state_.track < 0) return;
  Retarget(state_.track, view);
  resize(width(),
         PreferredNoteWindowSize(state_.view, ShowsPitchLabels(), IsSampleWindow()).height());
  ShowToolbox(ToolboxFlag());
}

void NoteWindow::CloseFor(int track) {
  // A negative track closes the window whatever it shows; otherwise only a window showing that
  // track closes.
  if (!isVisible() || (track >= 0 && track != state_.track)) return;
  close();
}

bool NoteWindow::MoveToTrack(int direction) {
  const int next = NextSequencedTrack(studio_, state_.track, direction);
  // A negative next track means none; the caller then forwards the key.
  if (next < 0) return false;
  // The view stays: an effects track keeps its envelope or levels, others show notes.
  int view = kViewNotes;
  if (studio_.song.track(next).type == kTypeEffects)
    view = state_.view == kViewNotes ? kViewEnvelope : state_.view;
  Retarget(next, view);
  ShowToolbox(ToolboxFlag());
  return true;
}

// Recomputes step counts after outside changes; selection and scroll are kept, with scroll clamped
// by UpdateScrollBar.
void NoteWindow::Refresh() {
  if (state_.track < 0) return;
  state_.stepsShown = StepsShown(studio_.song, state_.track, state_.view);
  state_.totalSteps = TotalSteps(studio_.song, state_.track, state_.view);
  UpdateScrollBar();
  setWindowTitle(TitleText());
  if (toolbox_->isVisible()) toolbox_->UpdateButtons();
  update();
}

void NoteWindow::UpdateScrollBar() {
  // The blocker keeps setValue from writing back through the valueChanged lambda.
  const QSignalBlocker block(scroll_);
  // With totalSteps 64 and stepsShown 16 the range is 0..48, and a page is one screen.
  scroll_->setRange(0, std::max(0, state_.totalSteps - state_.stepsShown));
  scroll_->setSingleStep(1);
  scroll_->setPageStep(state_.stepsShown);
  state_.scrollPos = std::clamp(state_.scrollPos, 0, scroll_->maximum());
  scroll_->setValue(state_.scrollPos);
}

void NoteWindow::SetScroll(int pos) {
  // Same clamp as the scroll bar's range; the bar is updated silently.
  state_.scrollPos = std::clamp(pos, 0, std::max(0, state_.totalSteps - state_.stepsShown));
  const QSignalBlocker block(scroll_);
  scroll_->setValue(state_.scrollPos);
  update();
}

void NoteWindow::SelectionChanged() {
  if (toolbox_ && toolbox_->isVisible()) toolbox_->UpdateButtons();
  CallHook(hooks_.editMenuChanged);
}

void NoteWindow::Edited(bool rerender) {
  // The rerender is requested before the change is reported.
  if (rerender) CallHook(hooks_.rerenderTrack, state_.track);
  CallHook(hooks_.trackChanged, state_.track);
  // A level written past the song's end grows the song, and with it the bar-level view.
  const int total = TotalSteps(studio_.song, state_.track, state_.view);
  if (total != state_.totalSteps) {
    state_.totalSteps = total;
    UpdateScrollBar();
  }
  update();
}

void NoteWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int scrollHeight = Geometry().scrollHeight;
  // The scroll bar spans the bottom edge at the height the geometry reserves.
  scroll_->setGeometry(0, height() - scrollHeight, width(), scrollHeight);
}

void NoteWindow::closeEvent(QCloseEvent* event) {
  SaveWindowPosition();
  // A window closed mid-drag still ends its mouse edit, so the bracket from DataPress is closed.
  if (state_.editPending >= 0) {
    EndMouseEdit(studio_, state_.editPending, changed_);
    state_.editPending = -1;
  }
  drag_ = Drag::kNone;
  toolbox_->Hide();
  QWidget::closeEvent(event);
  emit closed();
  CallHook(hooks_.editMenuChanged);
}

void NoteWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (isVisible()) SaveWindowPosition();
}

// Returns a reference into the session config, so writes land there. Sample windows use the entry
// at sampleSlot_, the main window its own entry.
WindowPos& NoteWindow::SavedPosition() {
  SessionSettings& session = ConfigOf(studio_).session;
  return IsSampleWindow() ? session.noteWindows[static_cast<size_t>(sampleSlot_)] : session.note;
}

void NoteWindow::SaveWindowPosition() {
  // Before the first placement in Open, moves do not overwrite the saved position.
  if (!placed_) return;
  WindowPos& pos = SavedPosition();
  pos.x = x();
  pos.y = y();
}

void NoteWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Minimising the note window leaves a sample note window on its track and view; maximising
  // a sample note window brings the note window back. Both happen once the state change is
  // over.
  const bool minimised = !IsSampleWindow() && isMinimized();
  const bool maximised = IsSampleWindow() && isMaximized();
  if (event->type() == QEvent::WindowStateChange && (minimised || maximised)) {
    const int track = state_.track, view = state_.view;
    // Deferred to after the state change. Track and view are captured because close() comes first.
    // Clearing the min/max state keeps the window from reopening in that state.
    QTimer::singleShot(0, this, [this, track, view, minimised] {
      setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
      close();
      if (minimised)
        CallHook(hooks_.openSampleNoteWindow, false, track, view);
      else
        CallHook(hooks_.openNoteWindow, track, view);
    });
  }
  if (event->type() == QEvent::ActivationChange) CallHook(hooks_.editMenuChanged);
}

void NoteWindow::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  CallHook(hooks_.editMenuChanged);
}

// ---- Edit menu commands ----------------------------------------------------------------------

void NoteWindow::CopyCommand() {
  // Copying changes no data, so there is no Edited; refreshing the edit menu updates what can be
  // pasted.
  CopySequence(studio_, state_.track, state_.view, state_.selection);
  SelectionChanged();
}

void NoteWindow::CutCommand() {
  if (CutSequence(studio_, state_.track, state_.view, state_.selection)) Edited(true);
  SelectionChanged();
}

void NoteWindow::ClearCommand() {
  if (ClearSequence(studio_, state_.track, state_.view, state_.selection)) Edited(true);
}

void NoteWindow::PasteCommand() {
  if (PasteSequence(studio_, state_.track, state_.view, state_.selection)) Edited(true);
}

void NoteWindow::InsertCommand() {
  if (InsertSequence(studio_, state_.track, state_.view, state_.selection)) Edited(true);
}

bool NoteWindow::CanPaste() {
  return CanPasteSequence(studio_, state_.track, state_.view, state_.selection);
}

bool NoteWindow::CanInsert() {
  return CanInsertSequence(studio_, state_.track, state_.view, state_.selection);
}

// ---- Toolbox commands ------------------------------------------------------------------------

void NoteWindow::FillCommand(int shape, int cycleIndex) {
  const SequenceSelection& s = state_.selection;
  if (s.empty() || state_.view == kViewNotes) return;
  const CycleList list = CycleListFor(studio_.song, state_.track, state_.view);
  const int period = WavePeriod(list, cycleIndex, s.length());
  // Seeded from the selection, so the same selection gets the same random values. First 10 with
  // length 8 gives 79198.
  WaveRandom random{static_cast<uint32_t>(s.first * 7919 + s.length())};
  const std::vector<int> values = WaveformValues(shape, period, s.length(), state_.band, random);
  if (FillRange(studio_, state_.track, RangeOf(state_.view, s),
                [&values](int i, int) { return values[static_cast<size_t>(i)]; }))
    Edited(true);
}

void NoteWindow::LineCommand() {
  if (LineRange(studio_, state_.track, RangeOf(state_.view, state_.selection))) Edited(true);
}

void NoteWindow::FlipCommand() {
  if (FlipRange(studio_, state_.track, RangeOf(state_.view, state_.selection), state_.band))
    Edited(true);
}

void NoteWindow::MirrorCommand() {
  if (MirrorRange(studio_, state_.track, RangeOf(state_.view, state_.selection))) Edited(true);
}

void NoteWindow::NotesCommand() {
  if (PasteOwnerNotes(studio_, state_.track, state_.selection)) Edited(true);
  SelectionChanged();
}

void NoteWindow::TransposeCommand(bool up) {
  if (TransposeRange(studio_, state_.track, RangeOf(state_.view, state_.selection), up))
    Edited(true);
}

bool NoteWindow::ToolboxFlag() const {
  // Sample windows never use the toolbox. Each of the two views keeps its own flag in the session.
  if (IsSampleWindow()) return false;
  const EffectsPatternSettings& s = ConfigOf(studio_).session.effectsPattern;
  if (state_.view == kViewEnvelope) return s.envelope != 0;
  if (state_.view == kViewBarLevels) return s.bars != 0;
  return false;
}

void NoteWindow::SetToolboxFlag(bool on) {
  EffectsPatternSettings& s = ConfigOf(studio_).session.effectsPattern;
  if (state_.view == kViewEnvelope) s.envelope = on ? 1 : 0;
  if (state_.view == kViewBarLevels) s.bars = on ? 1 : 0;
  ShowToolbox(on);
}

void NoteWindow::ShowToolbox(bool show) {
  // Shown only for a visible window outside the notes view; otherwise hidden.
  if (show && isVisible() && state_.view != kViewNotes)
    toolbox_->ShowFor(state_.track, state_.view);
  else
    toolbox_->Hide();
  update();
}

void NoteWindow::AnimateScale() {
  // The new scaling is shown growing from level 0 to full on the visible steps.
  if (CallHook(hooks_.isPlaying, false)) return;
  // Created once on first use. Each tick repaints and advances; at 256 frames, or when idle, the
  // timer stops and scaleFrame_ returns to -1.
  if (!scaleTimer_) {
    scaleTimer_ = new QTimer(this);
    scaleTimer_->setInterval(kScaleFrameMs);
    connect(scaleTimer_, &QTimer::timeout, this, [this] {
      if (scaleFrame_ < 0 || ++scaleFrame_ >= kScaleFrames) {
        scaleFrame_ = -1;
        scaleTimer_->stop();
      }
      update();
    });
  }
  // A new scale change restarts from frame 0 even while an animation is running.
  scaleFrame_ = 0;
  scaleTimer_->start();
}

}  // namespace kv
