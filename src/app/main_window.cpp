/*
 * Hosts the studio's main window: menus, the song toolbar, the track grid, a 50 ms timer and the
 * link to other instances. The constructor installs the studio, edit and user hooks that point
 * back here, builds the grid and the windows it drives, reads the first song's options and starts
 * the timer and the link; the destructor clears those hooks because the studio outlives the
 * window. Menu items, toolbar buttons and shortcut keys all end in RunCommand, keys mostly through
 * PostCommand so the command runs after the key event returns. Each tick runs the grid's
 * housekeeping and then playback, a pending exit or idle work.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdio>

#include "app/audio_engine.h"
#include "app/command_ids.h"
#include "app/file_dialogs.h"
#include "app/grid_values.h"
#include "app/list_popup.h"
#include "app/midi_setup/midi_setup.h"
#include "app/mixer_window/mixer_window.h"
#include "app/note_window/note_window.h"
#include "app/note_window/sample_note_windows.h"
#include "app/pattern_window/pattern_window.h"
#include "app/qt_clipboard.h"
#include "app/qt_user.h"
#include "app/track_grid.h"
#include "app/utility_commands.h"
#include "edit/clipboard.h"
#include "edit/undo.h"
#include "midi/midi_state.h"
#include "song/config.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/studio.h"

namespace kv {

namespace {

// 20 ticks a second; the 200 ms sample preview delay is about four ticks.
constexpr int kTimerMs = 50;
// A right click in this margin, outside the grid, toggles the menu bar.
constexpr int kWindowMargin = 4;  // the frame around the grid that a right click toggles the menus

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

MainWindow::MainWindow(Studio& studio, QtUser* user, ShellOptions options, QWidget* parent)
    : QMainWindow(parent), studio_(studio), user_(user), options_(std::move(options)) {
  // The studio's flags and title are set before any menu or the grid is built.
  const StartArgs& args = options_.args;
  studio_.isLoopEditor = args.isLoopEditor;
  studio_.isPreview = args.isPreview;
  if (args.isLoopEditor) studio_.appTitle = "Loop Editor";
  if (args.isPreview) studio_.user.SetSilenced(true);
  if (options_.program.empty())
    options_.program = QCoreApplication::applicationFilePath().toStdString();

  setWindowTitle(Q(studio_.appTitle));
  if (args.isLoopEditor) setWindowFlag(Qt::WindowMinimizeButtonHint, false);
  resize(900, 600);

  // The menus stay inside the window so that a right click there can hide them.
  menuBar()->setNativeMenuBar(false);
  // Right clicks on the menu bar must not open a context menu; the event filter turns them into a
  // toggle of the menu bar.
  menuBar()->setContextMenuPolicy(Qt::PreventContextMenu);
  menuBar()->installEventFilter(this);
  menus_ = BuildMainMenus(menuBar());
  // Opening any top-level menu first ends the grid's value edit and brings every item's state up
  // to date.
  for (QMenu* menu : {menus_.file, menus_.edit, menus_.midi, menus_.audio, menus_.settings,
                      menus_.utilities, menus_.help})
    connect(menu, &QMenu::aboutToShow, this, &MainWindow::OnMenuOpening);

  // The song toolbar: New, Open and Save with their prompts.
  toolbar_ = addToolBar(QStringLiteral("Song"));
  toolbar_->setObjectName("KVTOOLBAR");
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
  toolbar_->setIconSize(QSize(16, 16));
  // Its prompts show even while another window is active.
  toolbar_->setAttribute(Qt::WA_AlwaysShowToolTips);
  const struct {
    int id;
    QStyle::StandardPixmap icon;
    const char* text;
    const char* prompt;
  } kTools[] = {{cmd::kNew, QStyle::SP_FileIcon, "New", "Start a new Song"},
                {cmd::kOpen, QStyle::SP_DialogOpenButton, "Open", "Open an existing Song"},
                {cmd::kSave, QStyle::SP_DialogSaveButton, "Save", "Save current Song"}};
  for (const auto& tool : kTools) {
    QAction* action = toolbar_->addAction(style()->standardIcon(tool.icon), tool.text);
    action->setToolTip(tool.prompt);
    const int id = tool.id;
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    // The filter sees the tool buttons' ToolTip events, so their prompts can be suppressed when
    // prompts are off.
    toolbar_->widgetForAction(action)->installEventFilter(this);
  }
  // New, Open and Save belong to the main instance.
  if (args.isLoopEditor || args.isPreview) toolbar_->hide();

  // The grid adds its own hooks on top of these.
  InstallHooks();
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(kWindowMargin, kWindowMargin, kWindowMargin, kWindowMargin);
  grid_ = new TrackGrid(studio_, central);
  grid_->setFocusPolicy(Qt::StrongFocus);
  // This window's timer runs the grid's housekeeping, once a tick.
  grid_->UseOwnerTick();
  InstallMidiHooks();
  layout->addWidget(grid_);
  setCentralWidget(central);
  connect(grid_, &TrackGrid::selectionChanged, this, &MainWindow::RefreshMenus);
  connect(grid_, &TrackGrid::songChanged, this, &MainWindow::RefreshMenus);
  connect(grid_, &TrackGrid::playRequested, this, [this] { StartSongPlayback(); });
  connect(grid_, &TrackGrid::stopRequested, this, [this] { StopSongPlayback(); });
  connect(grid_, &TrackGrid::levelDetectRequested, this, [this] { RunCommand(cmd::kLevelDetect); });
  connect(grid_, &TrackGrid::loadEditorRequested, this,
          [this](int track) { LaunchLoopEditor(track); });
  // The grid writes the setting itself.
  connect(grid_, &TrackGrid::showDetailsChanged, this, &MainWindow::RefreshMenus);

  // After an output is chosen on a machine with several sound cards, the user assigns the
  // further outputs in the list popup.
  DevicesOf(studio_).assignFurtherOutputs = [this] {
    grid_->OpenListPopup(kListOutputDevices, -1);
  };
  // The grid gets -1 for every track while there is no mixer.
  grid_->trackRenderMicros = [this](int track) {
    return studio_.mixer ? studio_.mixer->renderMicros[track] : -1;
  };
  // Automatic gain control lowers the master level as it renders: the display follows.
  MixerOf(studio_).onMasterLevel = [this](int) { grid_->update(); };
  // Keys typed in the list popup are the program's shortcuts, except those that move in it.
  grid_->listPopup()->list()->installEventFilter(this);
  ConnectNoteWindow();
  ConnectNoteRecording();
  ConnectMixers();
  ConnectMidiSetup(*this, studio_);
  ConnectPatternWindows();

  // The first song, which also reads every option of the configuration.
  NewSong(studio_, 1);
  // The first song starts with no undo steps.
  ClearUndo(studio_);
  const Options& o = ConfigOf(studio_).options;
  grid_->SetShowDetails(o.trackDetails);
  grid_->SetAutoSequence(o.autofill);
  grid_->SetPrompts(o.showPrompts);

  if (!args.isLoopEditor && !args.isPreview) InsertRecentSongs();
  // There is no DirectX here: its note recording option goes.
  if (QAction* dx = Action(cmd::kDirectXRecording)) menus_.audio->removeAction(dx);
  ConfigOf(studio_).options.dxRecording = false;
  BuildDeviceMenus();
  WireActions();

  connect(&timer_, &QTimer::timeout, this, &MainWindow::TimerTick);
  timer_.start(kTimerMs);

  connect(&link_, &InstanceLink::received, this, &MainWindow::HandleInstanceMessage);
  // An id from the options wins over this process's own id.
  link_.Listen(options_.instanceId ? options_.instanceId : OwnInstanceId());

  // Trimmed after WireActions, so the removed items are still connected but no longer reachable
  // from the menus.
  if (args.isLoopEditor) TrimLoopEditorMenus();
  RefreshMenus();
  UpdateCaption(0);
}

MainWindow::~MainWindow() {
  // Stopping the timer first keeps any tick from running while the hooks are torn down.
  timer_.stop();
  // The studio outlives the window: its hooks must not call back into it.
  if (noteWindow_) noteWindow_->hooks() = NoteWindowHooks{};
  if (sampleNotes_) sampleNotes_->DropHooks();
  if (patterns_) patterns_->hooks() = PatternWindowHooks{};
  for (MixerWindow* mixer : mixers_)
    if (mixer) mixer->hooks() = MixerWindowHooks{};
  studio_.hooks = SongHooks{};
  GetEditHooks(studio_) = EditHooks{};
  if (studio_.devices) studio_.devices->assignFurtherOutputs = nullptr;
  if (studio_.mixer) studio_.mixer->onMasterLevel = nullptr;
  MidiOf(studio_).postInput = nullptr;
  // Both are run again after the studio's hooks were emptied.
  ConnectSequenceUndo(studio_);
  InstallSampleHooks(studio_);
  if (user_) {
    user_->beforeMessage = nullptr;
    user_->afterFileDialog = nullptr;
    user_->fileHighlighted = nullptr;
    user_->playSong = nullptr;
    // Detaches the window from the user object while keeping the studio attached.
    user_->Attach(&studio_, nullptr);
  }
}

void MainWindow::InstallHooks() {
  SongHooks& h = studio_.hooks;
  h.updateCaption = [this] { UpdateCaption(); };
  h.addRecentSong = [this](const std::string& path) { AddRecentSong(path); };
  // Repainting and closing the list popup are the grid's; a new song's view (which the grid
  // resets too) starts at the song's first bar.
  h.repaintTrack = nullptr;
  // A new song's view returns to its first bar; see ResetPlayDisplay.
  h.resetView = [this] { ResetPlayDisplay(); };
  h.closeTrackEditors = nullptr;
  ConnectSequenceUndo(studio_);
  InstallSampleHooks(studio_);
  if (!studio_.config) InstallConfig(studio_);

  EditHooks& e = GetEditHooks(studio_);
  e.refreshTrack = [this](int track) {
    if (grid_) grid_->RedrawTrack(track);
  };
  e.invalidateTrack = [this](int track) { InvalidateTrack(studio_, track); };
  e.trackReplaced = [this](int track) { InvalidateReplacedTrack(studio_, track); };
  e.applySongSettings = [this] { ApplySongSettings(); };
  // Queued, so the refresh runs after the edit that reported the change has returned; each call
  // queues one refresh.
  e.editMenuChanged = [this] {
    QMetaObject::invokeMethod(
        this, [this] { RefreshMenus(); }, Qt::QueuedConnection);
  };
  e.isPlaying = [this] { return IsPlaying(studio_); };
  e.stopPlayback = [this] { StopSongPlayback(); };
  // The sample is released first, then measured again through the song hook when one is set.
  e.reloadTrackSample = [this](int track) {
    ReleaseTrackSample(studio_, track);
    CallHook(studio_.hooks.measureTrackSample, false, track);
  };
  SetSystemClipboard(studio_, std::make_shared<QtSystemClipboard>(options_.clipboardStash));

  if (user_) {
    user_->Attach(&studio_, this);
    // Before any message box: the inline edit ends and a mouse grab is released so the box gets
    // the input.
    user_->beforeMessage = [this] {
      grid_->EndValueEdit();
      if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
      update();
    };
    user_->afterFileDialog = [this](const FileDialogRequest& request) {
      update();
      grid_->update();
      if (request.kind == kDialogOpenSong) LaunchPreview({});
      // After a track's sample was chosen, any pending or playing preview stops and the candidate
      // is dropped so IdleDuties does not start it later.
      if (request.kind == kDialogTrackAudio || request.kind == kDialogSetSample) {
        StopSamplePreview(studio_);
        shell_.previewCandidate.clear();
        activateWindow();
        if (request.track >= 0) grid_->RedrawTrack(request.track);
      }
    };
    // Each highlighted file restarts the 200 ms wait, so moving quickly through a dialog previews
    // only the file the highlight stays on. The set-sample dialog always previews; other dialogs
    // only with the preview option on and the song stopped.
    user_->fileHighlighted = [this](const FileDialogRequest& request, const std::string& path) {
      const bool wanted = request.kind == kDialogSetSample ||
                          (ConfigOf(studio_).options.preview && !IsPlaying(studio_));
      if (!wanted) return;
      StopSamplePreview(studio_);
      shell_.previewCandidate = path;
      shell_.previewSince.start();
      shell_.previewStarted = false;
    };
    user_->playSong = [this](const std::string& path) { LaunchPreview(path); };
  }
  // A do-nothing default; the caller may replace it after construction.
  hooks_.openDocument = [](const std::string&) {};
  InstallUtilityCommands(*this, studio_);
}

void MainWindow::TrimLoopEditorMenus() {
  for (QMenu* menu : {menus_.help, menus_.utilities, menus_.settings, menus_.audio, menus_.midi})
    menuBar()->removeAction(menu->menuAction());
  const QList<QAction*> items = menus_.file->actions();
  // The positions index the list taken before any removal; positions past its end are skipped.
  for (int position : {9, 4, 3, 2, 1, 0})
    if (position < items.size()) menus_.file->removeAction(items[position]);
  shell_.menuShown = false;
  menuBar()->hide();
}

void MainWindow::BuildDeviceMenus() {
  AudioDevices& devices = DevicesOf(studio_);
  QStringList outs, ins;
  for (const auto& d : devices.system->WaveOutDevices()) outs << Q(d.name);
  for (const auto& d : devices.system->WaveInDevices()) ins << Q(d.name);
  // The checked item is the first output's device id, counted from the menu's first command id.
  FillDeviceMenu(menus_.audioOut, cmd::kAudioOutFirst, outs,
                 cmd::kAudioOutFirst + devices.outputIds[0], menus_.actions);
  FillDeviceMenu(menus_.audioIn, cmd::kAudioInFirst, ins, cmd::kAudioInFirst + devices.inputId,
                 menus_.actions);
  FillMidiDeviceMenus(false);
}

// The "wired" property keeps a second call from connecting an action twice, so only new actions
// are connected.
void MainWindow::WireActions() {
  // Each item runs its own command: submenu items chosen from code reach no menu bar signal.
  for (const auto& entry : menus_.actions) {
    QAction* action = entry.second;
    if (action->property("wired").toBool()) continue;
    action->setProperty("wired", true);
    connect(action, &QAction::triggered, this,
            [this, action] { RunCommand(action->data().toInt()); });
  }
}

QAction* MainWindow::Action(int id) const {
  auto it = menus_.actions.find(id);
  // Unknown ids give nullptr, which every caller checks.
  return it == menus_.actions.end() ? nullptr : it->second;
}

// Queued: the command runs once control returns to the event loop, after the current handler
// finishes.
void MainWindow::PostCommand(int id) {
  QMetaObject::invokeMethod(
      this, [this, id] { RunCommand(id); }, Qt::QueuedConnection);
}

// ---- Menu state ------------------------------------------------------------------------------

void MainWindow::SetCheck(int id, bool on) {
  // Making the item checkable on each call lets plain actions show a check without being set up
  // beforehand.
  if (QAction* a = Action(id)) {
    a->setCheckable(true);
    a->setChecked(on);
  }
}

void MainWindow::OnMenuOpening() {
  grid_->EndValueEdit();
  RefreshMenus();
}

void MainWindow::RefreshMenus() {
  const Options& o = ConfigOf(studio_).options;
  SetCheck(cmd::kTransmitClock, o.clock);
  // Radio groups are laid out by index: with mtc equal to 2, only kMtcFirst + 2 is checked.
  for (int i = 0; i < 4; ++i) SetCheck(cmd::kMtcFirst + i, o.mtc == i);
  SetCheck(cmd::kUseMidiKeyboard, o.keyboard);
  SetCheck(cmd::kRecordVelocities, o.velocity);
  // Velocities can be recorded only from a MIDI keyboard, so the item follows that option.
  if (QAction* a = Action(cmd::kRecordVelocities)) a->setEnabled(o.keyboard);
  SetCheck(cmd::kRecordControllers, o.recordControls);
  SetCheck(cmd::kPreviewSamples, o.preview);
  for (int i = 0; i < 4; ++i) SetCheck(cmd::kAudioRecFreqFirst + i, o.recordFileFrequency == i);
  SetCheck(cmd::kEightBitPlayback, o.eightBitRecord);
  for (int i = 0; i < 4; ++i) SetCheck(cmd::kNoteRecFreqFirst + i, o.recordFrequency == i);
  SetCheck(cmd::kDirectXRecording, o.dxRecording);
  SetCheck(cmd::kIncludeMidiInExport, o.includeMidi);
  for (int i = 0; i < cmd::kRenderThreadItems; ++i)
    SetCheck(cmd::kRenderThreadsFirst + i, o.renderThreads == cmd::kRenderThreadChoices[i]);
  SetCheck(cmd::kUseLoopEditor, o.loopEditor);
  SetCheck(cmd::kShowTrackDetails, grid_->ShowDetails());
  SetCheck(cmd::kAutoSequence, o.autofill);
  for (int i = 0; i < 3; ++i) SetCheck(cmd::kPlayPosFirst + i, o.playPos == i);
  SetCheck(cmd::kAutosizePatterns, o.autoSize);
  SetCheck(cmd::kCueSong, o.cueSong);
  SetCheck(cmd::kDisableMidi, o.midiDisabled);
  SetCheck(cmd::kShowPrompts, o.showPrompts);
  if (studio_.devices) {
    const AudioDevices& d = *studio_.devices;
    for (int i = 0; i < cmd::kDevicesPerMenu; ++i) {
      // Only checkable items are touched, so device menus that are not radio lists keep their
      // state.
      if (QAction* a = Action(cmd::kAudioOutFirst + i); a && a->isCheckable())
        a->setChecked(i == d.outputIds[0]);
      if (QAction* a = Action(cmd::kAudioInFirst + i); a && a->isCheckable())
        a->setChecked(i == d.inputId);
    }
  }

  // The settings command stores what the selection calls for.
  if (QAction* a = Action(cmd::kSaveDefaultSettings)) {
    const Song& song = studio_.song;
    int selected = -1, count = 0;
    for (int t = 0; t < kMaxTracks; ++t)
      if (song.trackSelected[t]) selected = t, ++count;
    QString text = QStringLiteral("&Set Song Defaults");
    if (count == 1 && IsSourceTrack(song, selected)) {
      if (IsAudioFileTrack(song, selected))
        text = QStringLiteral("&Set Default Sample Level");
      else if (IsMidiTrack(song, selected))
        text = QStringLiteral("&Set Midi Timing Offset");
    }
    a->setText(text);
  }

  // The MIDI menu is enabled or disabled only when the option changed, and on the first call, when
  // nothing is stored yet.
  if (!lastMidiDisabled_ || *lastMidiDisabled_ != o.midiDisabled) {
    menus_.midi->menuAction()->setEnabled(!o.midiDisabled);
    if (QAction* a = Action(cmd::kImportMidi)) a->setEnabled(!o.midiDisabled);
    lastMidiDisabled_ = o.midiDisabled;
  }
  RefreshEditItems();
}

void MainWindow::RefreshEditItems() {
  EditMenuInputs in = GatherEditMenuInputs(studio_);
  in.focus = EditFocus::Grid;
  // A pattern window takes precedence over a note window; otherwise the grid is the focus.
  if (PatternWindowActive()) {
    FillPatternEditInputs(in);
  } else if (NoteWindowActive()) {
    const NoteWindowState& st = noteWindow_->state();
    in.focus = EditFocus::NoteWindow;
    in.noteView = st.view == kViewBarLevels  ? NoteView::BarLevels
                  : st.view == kViewEnvelope ? NoteView::Envelope
                                             : NoteView::Notes;
    in.noteClipboardFits = noteWindow_->CanPaste();
    in.noteClipboardHoldsLevels = in.noteClipboardFits && st.view == kViewBarLevels;
    in.noteInsertAllowed = noteWindow_->CanInsert();
  }
  in.playing = IsPlaying(studio_);
  in.midiEnabled = !ConfigOf(studio_).options.midiDisabled;
  const MenuItem undo = UndoMenuItem(studio_);
  // Nothing changed since the last call: the edit items are left as they are.
  if (lastEditInputs_ && *lastEditInputs_ == in && lastUndo_ == undo) return;
  lastEditInputs_ = in;
  lastUndo_ = undo;
  const EditMenu m = UpdateEditMenu(in, undo);
  auto set = [this](int id, const MenuItem& item, const char* shortcut = nullptr) {
    QAction* a = Action(id);
    if (!a) return;
    // The shortcut is appended after a tab, which the menu shows right-aligned.
    a->setText(Q(item.text) + (shortcut ? QString::fromUtf8(shortcut) : QString()));
    a->setEnabled(item.enabled);
  };
  set(cmd::kUndo, m.undo);
  set(cmd::kCut, m.cut);
  set(cmd::kCopy, m.copy);
  set(cmd::kPaste, m.paste);
  set(cmd::kInsert, m.insert);
  set(cmd::kClear, m.clear);
  set(cmd::kCopyToWav, m.copyToSample, "\tCtrl+W");
  set(cmd::kCopyToMidi, m.copyToMidi, "\tCtrl+M");
  set(cmd::kLevelDetect, m.levelDetect);
  set(cmd::kConvertSet, m.convertSet);
}

bool MainWindow::IsGreyed(int id) const {
  // An id with no action counts as greyed, so shortcuts for it are refused.
  QAction* a = Action(id);
  return !a || !a->isEnabled();
}

void MainWindow::UpdateCaption() {
  UpdateCaption(IsPlaying(studio_) ? 1 : 0);
}

// playState 0 is stopped, 1 playing, 2 paused. The title is cut at its first dot ("demo.song"
// shows "demo"), and the main instance's caption starts with a space.
void MainWindow::UpdateCaption(int playState) {
  std::string caption = studio_.isLoopEditor ? "Loop Editor - " : " ";
  const std::string& title = studio_.song.title;
  caption += title.substr(0, title.find('.'));
  // The recording flag is dropped once recording has actually stopped.
  if (shell_.recordingFile && !IsRecording(studio_)) shell_.recordingFile = false;
  const int countIn = CountInProgress(noteRecord_).barsLeft;
  if (shell_.recordingFile)
    caption += " [Recording File]";
  else if (countIn > 0)
    caption += " " + CountInText(countIn);
  else if (playState == 1)
    caption += " [Playing]";
  else if (playState == 2)
    caption += " [Paused]";
  const int mode = ConfigOf(studio_).options.playPos;
  char position[32] = "";
  if (studio_.mixer) {
    const PlayDisplay& d = studio_.mixer->display;
    // Mode 0 shows bar:beat with the bar counted from 1; mode 1 shows minutes and seconds with
    // whole hours dropped (3725 s gives 02:05); other modes show no position.
    if (mode == 0) std::snprintf(position, sizeof position, " - %d:%d", d.bar + 1, d.beat);
    if (mode == 1) {
      const int s = d.seconds % 3600;
      std::snprintf(position, sizeof position, " - %02d:%02d", s / 60, s % 60);
    }
  } else if (mode == 0) {
    std::snprintf(position, sizeof position, " - %d:%d", 1, 1);
  } else if (mode == 1) {
    std::snprintf(position, sizeof position, " - %02d:%02d", 0, 0);
  }
  caption += position;
  // Gaps heard while playing: the machine could not keep up.
  if (playState != 0 && studio_.mixer && studio_.mixer->underruns > 0)
    caption += " (" + std::to_string(studio_.mixer->underruns) + " underruns)";
  setWindowTitle(Q(caption));
}

void MainWindow::ToggleMenuBar() {
  shell_.menuShown = !shell_.menuShown;
  menuBar()->setVisible(shell_.menuShown);
}

// ---- Keys and the mouse ----------------------------------------------------------------------

bool MainWindow::HandleShortcutKey(int key, bool fromEditField, Qt::KeyboardModifiers modifiers) {
  // F1 always stops playback and opens the readme, whatever else has focus.
  if (key == Qt::Key_F1) {
    StopSongPlayback();
    grid_->EndValueEdit();
    PostCommand(cmd::kViewReadmeKey);
    return true;
  }
  switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const int bar = grid_->FirstVisibleBar();
      const int track = grid_->FirstVisibleTrack();
      // Page keys move by the number of visible tracks, at least one. Example: first visible track
      // 10, 12 visible, PageUp scrolls to track 0.
      const int page = std::max(1, grid_->VisibleTracks());
      const int lastTrack = kMaxTracks - 1;
      // With no bars the last bar is 0, so Right cannot scroll past the start.
      const int lastBar = std::max(0, studio_.song.barCount() - 1);
      if (key == Qt::Key_PageUp) grid_->ScrollGrid(bar, std::max(0, track - page));
      if (key == Qt::Key_PageDown) grid_->ScrollGrid(bar, std::min(lastTrack, track + page));
      if (key == Qt::Key_Up) grid_->ScrollGrid(bar, std::max(0, track - 1));
      if (key == Qt::Key_Down) grid_->ScrollGrid(bar, std::min(lastTrack, track + 1));
      if (key == Qt::Key_Left) grid_->ScrollGrid(std::max(0, bar - 1), track);
      if (key == Qt::Key_Right) grid_->ScrollGrid(std::min(lastBar, bar + 1), track);
      return true;
    }
    case Qt::Key_Space:
      grid_->CloseListPopup();
      if (IsPlaying(studio_))
        StopSongPlayback();
      else
        StartSongPlayback();
      return true;
    default:
      break;
  }
  const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
  // Below here only Ctrl combinations, Insert, Delete and keys from the edit field are shortcuts;
  // any other key is left to the caller.
  if (!ctrl && !fromEditField && key != Qt::Key_Insert && key != Qt::Key_Delete) return false;

  // The menu state may be older than the selection: bring it up to date before asking.
  RefreshMenus();
  const bool extraInstance = studio_.isLoopEditor || studio_.isPreview;
  int id = 0;
  bool needsEnabled = true;
  switch (key) {
    case Qt::Key_I:
    case Qt::Key_Insert:
      id = cmd::kInsert;
      break;
    case Qt::Key_X:
    case Qt::Key_Delete:
      id = cmd::kCut;
      break;
    case Qt::Key_C:
      id = cmd::kCopy;
      break;
    case Qt::Key_V:
      id = cmd::kPaste;
      break;
    case Qt::Key_K:
      id = cmd::kClear;
      break;
    case Qt::Key_Z:
      id = cmd::kUndo;
      break;
    case Qt::Key_D:
      // These commands run whether or not their item is greyed.
      id = cmd::kShowTrackDetails, needsEnabled = false;
      break;
    case Qt::Key_E:
      id = cmd::kTidyEffectLevels, needsEnabled = false;
      break;
    case Qt::Key_R:
      id = cmd::kRandomisePan, needsEnabled = false;
      break;
    case Qt::Key_T:
      id = cmd::kReduceTrackLevels, needsEnabled = false;
      break;
    case Qt::Key_M:
      id = cmd::kCopyToMidi;
      break;
    case Qt::Key_W:
      // Ctrl+H asks the same of a note or pattern window; the grid takes Ctrl+W.
      if (!NoteWindowActive() && !PatternWindowActive()) id = cmd::kCopyToWav;
      break;
    case Qt::Key_H:
      if (NoteWindowActive() || PatternWindowActive()) id = cmd::kCopyToWav;
      break;
    case Qt::Key_N:
      // Extra instances take no New, Open or Save shortcut.
      if (!extraInstance) id = cmd::kNew, needsEnabled = false;
      break;
    case Qt::Key_O:
      if (!extraInstance) id = cmd::kOpen, needsEnabled = false;
      break;
    case Qt::Key_S:
      // Ctrl+Shift+S is Save As, as on the rest of the desktop.
      if (!extraInstance) {
        id = modifiers.testFlag(Qt::ShiftModifier) ? cmd::kSaveAs : cmd::kSave;
        needsEnabled = false;
      }
      break;
    case Qt::Key_Q:
      // Q without Ctrl is no shortcut here.
      if (ctrl) {
        id = cmd::kExit;
        needsEnabled = false;
      }
      break;
    default:
      break;
  }
  // A greyed command refuses the key, which then passes on as an ordinary key.
  if (id == 0 || (needsEnabled && IsGreyed(id))) return false;
  PostCommand(id);
  return true;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // A held Space would toggle playback on every repeat: repeats are swallowed.
  if (event->key() == Qt::Key_Space && event->isAutoRepeat()) {
    event->accept();
    return;
  }
  if (HandleShortcutKey(event->key(), false, event->modifiers())) {
    // The value edit ends before the posted command runs.
    grid_->EndValueEdit();
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  // A right click on the frame around the grid shows or hides the menu bar.
  if (event->button() == Qt::RightButton) {
    // The click position is mapped into the grid's coordinates; outside its rect is the margin.
    const QPoint at = grid_->mapFrom(this, event->position().toPoint());
    if (!grid_->rect().contains(at)) {
      ToggleMenuBar();
      event->accept();
      return;
    }
  }
  QMainWindow::mousePressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (!grid_) return QMainWindow::eventFilter(watched, event);
  // Keys that move in the list, choose, or close it go to the list untouched.
  if (watched == grid_->listPopup()->list() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Escape:
        return false;
      default:
        break;
    }
    if (key->key() == Qt::Key_Space && key->isAutoRepeat()) return true;
    // A shortcut runs and the key still reaches the list; any other key is dropped.
    return !HandleShortcutKey(key->key(), false, key->modifiers());
  }
  // Right clicking the menu bar hides it, the same toggle as the margin.
  if (watched == menuBar() && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    ToggleMenuBar();
    return true;
  }
  // Toolbar prompts follow "Show &Prompts".
  if (event->type() == QEvent::ToolTip && watched->parent() == toolbar_ && !grid_->Prompts())
    return true;
  // The pointer on the menu bar leaves the grid: its prompt goes.
  if (watched == menuBar() && event->type() == QEvent::Enter) grid_->HidePrompt();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event) {
  // Only the active window shows prompts.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) grid_->HidePrompt();
  QMainWindow::changeEvent(event);
}

// Exit sets the exited flag; the close is accepted only after that.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (shell_.exited) {
    event->accept();
    return;
  }
  // Closing the window is the Exit command, which may ask to save first.
  event->ignore();
  // The close is refused here and the Exit command is queued instead.
  PostCommand(cmd::kExit);
}

// ---- The timer -------------------------------------------------------------------------------

void MainWindow::TimerTick() {
  // The guard keeps a tick from running inside another, or while playback is being started, or
  // after exit.
  if (inTick_ || startingPlayback_ || shell_.exited) return;
  inTick_ = true;
  grid_->Housekeeping();
  if (IsPlaying(studio_)) {
    PlaybackTick(studio_);
    FollowPlayPosition();
    ShowCountIn();
  } else if (shell_.exitPending) {
    // The guard is cleared before FinishExit, which returns without the playing check below.
    inTick_ = false;
    FinishExit();
    return;
  } else if (!studio_.user.IsShowingMessage()) {
    IdleDuties();
  }
  const bool playing = IsPlaying(studio_);
  // The change from playing to stopped runs PlaybackEnded once.
  if (wasPlaying_ && !playing) PlaybackEnded();
  wasPlaying_ = playing;
  inTick_ = false;
}

void MainWindow::ResetPlayDisplay() {
  // The mixer's display is cleared only while stopped, so a running song keeps its position.
  if (studio_.mixer && !IsPlaying(studio_)) {
    studio_.mixer->display = PlayDisplay{};
    studio_.mixer->renderMicros.fill(-1);
  }
  // -1 matches no position, so the next FollowPlayPosition redraws.
  shownBar_ = shownBeat_ = shownSeconds_ = -1;
  if (grid_) grid_->ResetPlayPosition();
}

void MainWindow::FollowPlayPosition() {
  const MixerState& m = MixerOf(studio_);
  const PlayDisplay& d = m.display;
  static_assert(TrackGrid::kMeterSteps == kMeterSteps);
  // The meters take one to kMaxAudioOutputs outputs, even when the mixer reports none.
  grid_->ShowLevelMeters(
      {d.meters.begin(), d.meters.begin() + std::clamp(m.outputs, 1, kMaxAudioOutputs)});
  // Position, time and caption are redrawn only when bar, beat or seconds changed; the meters are
  // updated every tick.
  if (d.bar == shownBar_ && d.beat == shownBeat_ && d.seconds == shownSeconds_) return;
  shownBar_ = d.bar;
  shownBeat_ = d.beat;
  shownSeconds_ = d.seconds;
  grid_->ShowPlayPosition(d.bar, d.beat);
  grid_->ShowSongTime(d.seconds);
  UpdateCaption(1);
}

void MainWindow::PlaybackEnded() {
  // A looping recording run ends with its loop.
  if (noteRecord_.recording && noteRecord_.looping) StopNoteRecordingRun(false);
  grid_->SetPlaying(false);
  grid_->ShowLevelMeters({});
  UpdateCaption(0);
  RefreshMenus();
  // A preview instance has done its work once its song stops.
  if (studio_.isPreview) PostCommand(cmd::kExit);
}

void MainWindow::IdleDuties() {
  CallHook(hooks_.noteRecordingIdle);
  // The candidate starts once it has been highlighted for 200 ms; the started flag is set even for
  // a file that is not played, so it is not tried again.
  if (!shell_.previewCandidate.empty() && !shell_.previewStarted && shell_.previewSince.isValid() &&
      shell_.previewSince.elapsed() >= 200) {
    shell_.previewStarted = true;
    const std::string& path = shell_.previewCandidate;
    // Only paths ending in ".wav" in any case are previewed: "kick.WAV" plays, a bare ".wav" does
    // not.
    const bool wav =
        path.size() > 4 &&
        QString::fromStdString(path.substr(path.size() - 4)).compare(".wav", Qt::CaseInsensitive) ==
            0;
    if (wav) StartSamplePreview(studio_, path);
  }
  if (IsPreviewing(studio_)) SamplePreviewTick(studio_);
}

// ---- Playing ---------------------------------------------------------------------------------

int MainWindow::StartSongPlayback() {
  // Only one instance plays at a time.
  shell_.broadcastGuard = true;
  // The guard is set only for the duration of this broadcast.
  BroadcastStop(link_.id(), 0);
  shell_.broadcastGuard = false;
  StopSamplePreview(studio_);

  const PlayRange range = GridPlayRange();
  // Starting reads samples and renders bars, pumping messages as it goes: the timer must not
  // feed the stream until it is set up.
  startingPlayback_ = true;
  const int started = StartPlayback(studio_, range);
  startingPlayback_ = false;
  // Set from the outcome, so a start that failed leaves wasPlaying_ false and the tick sees no
  // ending.
  wasPlaying_ = IsPlaying(studio_);
  grid_->SetPlaying(wasPlaying_);
  shownBar_ = shownBeat_ = shownSeconds_ = -1;
  UpdateCaption();
  RefreshMenus();
  return started;
}

PlayRange MainWindow::GridPlayRange() const {
  const Song& song = studio_.song;
  PlayRange range;
  // The grid's play mode: 0 the whole song, 1 the selected bars, 2 the selected bars looping.
  // Without a bar selection the whole song is played (and looped).
  const int mode = grid_->PlayMode();
  range.loop = mode == 2;
  // A reversed selection plays just its first bar: first 3, last 1 plays bar 3 only.
  if (mode != 0 && song.firstSelectedBar >= 0) {
    range.first = song.firstSelectedBar;
    range.last = std::max(song.firstSelectedBar, song.lastSelectedBar);
  } else {
    range.first = 0;
    // The whole song runs from bar 0 to the last used bar.
    range.last = UsedBarCount(song) - 1;
  }
  range.start = range.first;
  return range;
}

void MainWindow::ApplySongSettings() {
  const Song& song = studio_.song;
  for (int t = 0; t < kMaxTracks; ++t) UpdateSampleLength(studio_, t);
  const MixerState* m = studio_.mixer.get();
  // A running song restarts only when its bar length in samples or its playback rate changed;
  // otherwise audio-file tracks are rendered again.
  const bool restart = IsPlaying(studio_) && m &&
                       (m->samplesPerBar != SamplesPerBar(song) ||
                        m->rate != static_cast<int>(PlaybackRate(song.settings.frequency)));
  if (restart) {
    StopSongPlayback();
    StartSongPlayback();
  } else {
    for (int t = 0; t < kMaxTracks; ++t)
      if (IsAudioFileTrack(song, t)) InvalidateTrack(studio_, t);
  }
  if (grid_) grid_->update();
  UpdateCaption();
}

void MainWindow::StopSongPlayback() {
  // Does nothing when not playing. wasPlaying_ stays true, so the next tick runs PlaybackEnded.
  if (!IsPlaying(studio_)) return;
  StopPlayback(studio_);
  grid_->SetPlaying(false);
  grid_->ShowLevelMeters({});
  UpdateCaption(0);
  RefreshMenus();
  // The tick sees the stop (a preview instance then exits).
}

}  // namespace kv
