#pragma once
// The studio's main window: the track grid in its client area, the menu bar and its command
// table, the shortcut keys (decoded by hand, not menu accelerators), the menu refresh that
// renames and greys items, the caption that doubles as the status line, the 50 ms housekeeping
// timer, the talk with loop editor and preview instances, and the orderly exit.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/instance_link.h"
#include "app/menu_bar.h"
#include "app/shell_registration.h"
#include "edit/edit_menu.h"
#include "edit/note_record.h"
#include "song/song_hooks.h"

class QLabel;
class QProgressBar;
class QToolBar;
class TrackGrid;

namespace kv {
class NoteWindow;
class MixerWindow;
class PatternWindows;
class SampleNoteWindows;
class RecordingKeys;
}  // namespace kv

namespace kv {

struct Studio;
struct PlayRange;
class QtUser;

// How this window was started and what it needs from outside.
struct ShellOptions {
  StartArgs args;
  // This instance's id on the instance link; 0: the process id.
  uint32_t instanceId = 0;
  // The program started for loop editor and preview instances; empty: this executable.
  std::string program;
  // Where the desktop entry and MIME types go; empty: under $XDG_DATA_HOME.
  std::optional<ShellPaths> shellPaths;
  // Where copied tracks are kept for a later studio; empty: DefaultClipboardStash().
  std::string clipboardStash;
};

// The shell's per-process state.
struct ShellState {
  bool menuShown = true;
  uint32_t childId = 0;  // the loop editor or preview instance this one started, 0 for none
  bool exitPending = false;
  bool broadcastGuard = false;
  bool exited = false;
  bool recordingFile = false;  // a sample file is being recorded
  // The file most recently highlighted in a dialog that previews samples, played once it has
  // stayed highlighted for 200 ms.
  std::string previewCandidate;
  QElapsedTimer previewSince;
  bool previewStarted = false;
};

// Operations of other parts of the studio that the menus start; each does nothing until its
// part fills it in.
struct ShellHooks {
  std::function<void()> importMidiFile;
  std::function<void()> copyToMidiFile;
  std::function<void()> recordSampleFile;
  std::function<void()> copySongFiles;
  std::function<void()> newPercussionSet;
  std::function<void()> convertSetToTracks;
  std::function<void()> tidyEffectLevels;
  std::function<void()> reduceTrackLevels;
  std::function<void()> randomisePan;
  std::function<void(int device)> chooseMidiOutput;
  std::function<void(int device)> chooseMidiInput;
  std::function<void()> midiSettingsChanged;
  std::function<void()> noteRecordingIdle;
  // Opens a document with the desktop's viewer (the readme); QDesktopServices by default.
  std::function<void(const std::string& path)> openDocument;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(Studio& studio, QtUser* user, ShellOptions options, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The last start-up step: shows the window (or not, for a preview), loads the song of the
  // command line, tells the starting instance, checks the desktop registration.
  void Start();

  // A menu command, run now / after the events already queued.
  void RunCommand(int id);
  void PostCommand(int id);
  void RefreshMenus();
  // playState 0 stopped, 1 playing, 2 paused; without it, the current state.
  void UpdateCaption(int playState);
  void UpdateCaption();
  // True when the key was a shortcut (and its command was posted).
  bool HandleShortcutKey(int key, bool fromEditField, Qt::KeyboardModifiers modifiers);
  void ToggleMenuBar();

  void AddRecentSong(const std::string& path);
  void OpenRecentSong(int n);
  void LaunchPreview(const std::string& songPath);
  void LaunchLoopEditor(int track);
  // Starts playing (telling the related instances to stop first); 1 when playing.
  int StartSongPlayback();
  // The bars the grid's play mode plays: the selection (looping in mode 2) or the whole song.
  PlayRange GridPlayRange() const;
  void StopSongPlayback();
  void TimerTick();
  void HandleInstanceMessage(const InstanceMessage& message);

  QAction* Action(int id) const;
  const MainMenus& Menus() const { return menus_; }
  ShellState& Shell() { return shell_; }
  ShellHooks& Hooks() { return hooks_; }
  InstanceLink& Link() { return link_; }
  TrackGrid* Grid() const { return grid_; }
  QToolBar* Toolbar() const { return toolbar_; }
  NoteWindow* Notes() const { return noteWindow_; }
  SampleNoteWindows* SampleNotes() const { return sampleNotes_; }
  PatternWindows* Patterns() const { return patterns_; }
  // The "Volume Settings" (0) and "Pan Settings" (1) windows.
  MixerWindow* Mixer(int kind) const { return mixers_[kind]; }
  // Opens the mixer window, or closes it when it is open.
  void OpenMixer(int kind);
  // The note recording of the note window's track.
  NoteRecordState& NoteRecording() { return noteRecord_; }
  // Keypad 0 in the notes view: starts a recording run, or stops the one running.
  void ToggleNoteRecording();
  // Commits a running take and ends the run; a looping run restarts normal playback.
  void StopNoteRecordingRun(bool restartPlayback = true);
  // The status bar's count-in progress, null until a count-in first ran.
  QProgressBar* CountInBar() const { return countInBar_; }
  // True while the note window (or its toolbox) is the active window.
  bool NoteWindowActive() const;
  // True while a pattern edit window is the active window.
  bool PatternWindowActive() const;
  uint32_t ParentId() const { return options_.args.parentId; }

 signals:
  // The exit has finished; the application should quit with `code`.
  void exited(int code);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void InstallHooks();
  void ConnectNoteWindow();
  void ConnectMixers();
  void ConnectNoteRecording();
  bool NoteRecordingKey(int key, bool keypad, bool down);
  // Shows the count-in of a looping take on the status bar, which is hidden the rest of the time.
  void ShowCountIn();
  void ConnectPatternWindows();
  // The Edit menu's commands go to the active pattern window; true when it took one.
  bool RouteToPatternWindow(int id);
  // The Edit menu's inputs while a pattern window is active.
  void FillPatternEditInputs(EditMenuInputs& in) const;
  // The note window and sample note windows showing `track` show it again.
  void RefreshNoteWindows(int track);
  // The Edit menu's commands go to the note window while it is active; true when it took one.
  bool RouteToNoteWindow(int id);
  void TrimLoopEditorMenus();
  void BuildDeviceMenus();
  void WireActions();
  void InsertRecentSongs();
  void OnMenuOpening();
  void RefreshEditItems();
  void SetCheck(int id, bool on);
  void Exit();
  void FinishExit();
  void NewSongCommand();
  void OpenSongCommand();
  void CopyToSampleFile();
  // Records the chosen input into a new sample file while the bars play.
  void RecordSampleFileCommand();
  void WriteLoopEditorFile(const std::string& samplePath);
  void ViewReadme();
  void ShowAbout();
  void SelectWaveEditor();
  void ToggleFlag(int id);
  void ExitChild();
  void BroadcastStop(uint32_t origin, uint32_t except);
  void Send(uint32_t target, InstanceMessageKind kind, int command = 0);
  void ReloadSamples();
  // After Undo put the song settings back: the tracks' lengths follow the tempo again, and
  // playback starts again when the bar length or rate it runs with no longer holds.
  void ApplySongSettings();
  void FollowPlayPosition();
  // A new or opened song plays from its start: the position shown (and the render times) reset.
  void ResetPlayDisplay();
  void PlaybackEnded();
  void IdleDuties();
  void StartProgram(const std::string& program, const QStringList& arguments);
  bool IsGreyed(int id) const;
  // The MIDI side: the Midi menu's device lists (filled again when they open), a chosen device,
  // the grid's MIDI names, immediate sends of a MIDI track's edits and the input's messages.
  void InstallMidiHooks();
  void FillMidiDeviceMenus(bool rescan);
  void ChooseMidiDevice(bool output, int position);
  bool RunsWithoutEndingEdit(int id) const;

  Studio& studio_;
  QtUser* user_;
  ShellOptions options_;
  ShellState shell_;
  ShellHooks hooks_;
  MainMenus menus_;
  TrackGrid* grid_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  NoteWindow* noteWindow_ = nullptr;
  SampleNoteWindows* sampleNotes_ = nullptr;
  PatternWindows* patterns_ = nullptr;
  std::array<MixerWindow*, 2> mixers_{};
  NoteRecordState noteRecord_;
  RecordingKeys* recordingKeys_ = nullptr;
  QLabel* countInLabel_ = nullptr;
  QProgressBar* countInBar_ = nullptr;
  QTimer timer_;
  InstanceLink link_;

  // RefreshMenus: the inputs of the last Edit items and the MIDI state they were made for.
  std::optional<EditMenuInputs> lastEditInputs_;
  MenuItem lastUndo_;
  std::optional<bool> lastMidiDisabled_;
  bool inTick_ = false;
  bool startingPlayback_ = false;
  bool wasPlaying_ = false;
  int shownBar_ = -1, shownBeat_ = -1, shownSeconds_ = -1;
  // Device indices of the MIDI Out / MIDI In menu positions.
  std::vector<int> midiOutDevices_, midiInDevices_;
};

}  // namespace kv
