// The main window's command table: what each menu command does, and the exit.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <cstdio>

#include "app/audio_engine.h"
#include "app/command_ids.h"
#include "app/file_dialogs.h"
#include "app/main_window.h"
#include "app/mixer_window/mixer_geometry.h"
#include "app/track_grid.h"
#include "audio/live_stream.h"
#include "audio/note_sounds.h"
#include "audio/render_pool.h"
#include "edit/clipboard.h"
#include "edit/undo.h"
#include "song/config.h"
#include "song/path_resolve.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/studio.h"

namespace kv {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The toggles of the command table: their option and where it is kept.
struct Toggle {
  int id;
  Flag flag;
};
// RunCommand searches this table and flips the matching flag in the configuration. Adding a row is
// enough to make a new on/off menu item work; RefreshMenus shows its check state.
constexpr Toggle kToggles[] = {
    {cmd::kTransmitClock, Flag::kClock},
    {cmd::kCueSong, Flag::kCueSong},
    {cmd::kRecordControllers, Flag::kRecordControls},
    {cmd::kDisableMidi, Flag::kMidiDisabled},
    {cmd::kRecordVelocities, Flag::kVelocity},
    {cmd::kPreviewSamples, Flag::kPreview},
    {cmd::kUseMidiKeyboard, Flag::kKeyboard},
    {cmd::kEightBitPlayback, Flag::kEightBitRecord},
    {cmd::kShowPrompts, Flag::kShowPrompts},
    {cmd::kAutoSequence, Flag::kAutofill},
    {cmd::kAutosizePatterns, Flag::kAutoSize},
    {cmd::kUseLoopEditor, Flag::kLoopEditor},
    {cmd::kDirectXRecording, Flag::kDxRecording},
    {cmd::kIncludeMidiInExport, Flag::kIncludeMidi},
};

// Commands that stop playback before they run.
bool StopsPlayback(int id) {
  // The frequency and MTC radio groups are checked as ranges of four ids each. For example,
  // kMtcFirst + 3 stops playback, but kMtcFirst + 4 does not.
  switch (id) {
    case cmd::kNew:
    case cmd::kOpen:
    case cmd::kSaveDefaultSettings:
    case cmd::kCopyToWav:
    case cmd::kConvertSet:
    case cmd::kViewReadme:
    case cmd::kViewReadmeKey:
    case cmd::kCopyToMidi:
    case cmd::kTransmitClock:
    case cmd::kRecordSample:
    case cmd::kImportMidi:
    case cmd::kRecordControllers:
    case cmd::kLevelDetect:
    case cmd::kCopySongFiles:
    case cmd::kRecordVelocities:
    case cmd::kPreviewSamples:
    case cmd::kEightBitPlayback:
    case cmd::kNewPercussionSet:
    case cmd::kDirectXRecording:
      return true;
    default:
      return (id >= cmd::kNoteRecFreqFirst && id < cmd::kNoteRecFreqFirst + 4) ||
             (id >= cmd::kAudioRecFreqFirst && id < cmd::kAudioRecFreqFirst + 4) ||
             (id >= cmd::kMtcFirst && id < cmd::kMtcFirst + 4);
  }
}

// Commands after which a child instance is asked to exit.
bool ExitsChild(int id) {
  // These are the commands that load or replace the song, so a loop editor or preview instance
  // started for the old song is asked to exit.
  return id == cmd::kNew || id == cmd::kOpen || id == cmd::kImportMidi || id == cmd::kCopySongFiles;
}

// Commands that close the editor windows first.
bool ClosesEditors(int id) {
  // Commands that replace the song or rewrite many tracks close every track editor (-1 meaning
  // all), so no editor keeps showing outdated track data.
  switch (id) {
    case cmd::kNew:
    case cmd::kOpen:
    case cmd::kRecordSample:
    case cmd::kImportMidi:
    case cmd::kNewPercussionSet:
    case cmd::kTidyEffectLevels:
    case cmd::kRandomisePan:
    case cmd::kReduceTrackLevels:
    case cmd::kCopyToWav:
    case cmd::kConvertSet:
      return true;
    default:
      return false;
  }
}

}  // namespace

// These commands leave the grid's open value edit alone. Undo and level detection work on the song
// settings and master level, and Exit has its own save prompt.
bool MainWindow::RunsWithoutEndingEdit(int id) const {
  return id == cmd::kExit || id == cmd::kLevelDetect || id == cmd::kUndo ||
         id == cmd::kTidyEffectLevels || id == cmd::kSelectWaveEditor || id == cmd::kRandomisePan ||
         id == cmd::kReduceTrackLevels;
}

// Order matters here: a pending value edit in the grid ends first, then playback stops, the child
// instance is told to exit and the track editors close, and only then may the note window take the
// command. So even a command the note window handles has already ended the edit and stopped
// playback. An id of 0 and any command after FinishExit do nothing.
void MainWindow::RunCommand(int id) {
  if (shell_.exited || id == 0) return;
  if (!RunsWithoutEndingEdit(id)) grid_->EndValueEdit();
  if (StopsPlayback(id)) StopSongPlayback();
  if (ExitsChild(id)) ExitChild();
  if (ClosesEditors(id)) CallHook(studio_.hooks.closeTrackEditors, -1);
  if (RouteToNoteWindow(id)) {
    grid_->update();
    RefreshMenus();
    return;
  }

  // Track details is a view setting of the grid alone, so it is not kept in the configuration like
  // the toggles below.
  if (id == cmd::kShowTrackDetails) {
    grid_->SetShowDetails(!grid_->ShowDetails());
    RefreshMenus();
    return;
  }
  for (const Toggle& t : kToggles) {
    if (t.id != id) continue;
    Config& config = ConfigOf(studio_);
    // The flag is inverted in place. Only the prompts, auto-sequence and MIDI-disable flags are
    // also pushed out at once; the others are read from the configuration where they are used.
    SetFlag(config, t.flag, !GetFlag(config, t.flag));
    const Options& o = config.options;
    if (id == cmd::kShowPrompts) grid_->SetPrompts(o.showPrompts);
    if (id == cmd::kAutoSequence) grid_->SetAutoSequence(o.autofill);
    if (id == cmd::kDisableMidi) CallHook(hooks_.midiSettingsChanged);
    RefreshMenus();
    return;
  }
  struct Radio {
    int first, count;
    Choice choice;
  };
  // The index stored is the offset within the group. For example, cmd::kAudioRecFreqFirst + 2
  // stores choice 2 of kRecordFileFrequency, and kPlayPosFirst + 1 stores play-position choice 1.
  // A play-position change redraws the caption at once, because the caption shows that position.
  for (const Radio r :
       {Radio{cmd::kNoteRecFreqFirst, 4, Choice::kRecordFrequency},
        Radio{cmd::kAudioRecFreqFirst, 4, Choice::kRecordFileFrequency},
        Radio{cmd::kMtcFirst, 4, Choice::kMtc}, Radio{cmd::kPlayPosFirst, 3, Choice::kPlayPos}}) {
    if (id < r.first || id >= r.first + r.count) continue;
    SetChoice(ConfigOf(studio_), r.choice, id - r.first);
    if (r.choice == Choice::kPlayPos) UpdateCaption();
    RefreshMenus();
    return;
  }
  // The menu position is mapped through kRenderThreadChoices. Item 0 sets the count at
  // kRenderThreadChoices[0], not 0 threads.
  if (id >= cmd::kRenderThreadsFirst && id < cmd::kRenderThreadsFirst + cmd::kRenderThreadItems) {
    // Playback goes on: the next bar rendered uses the new count.
    SetRenderThreads(studio_, cmd::kRenderThreadChoices[id - cmd::kRenderThreadsFirst]);
    RefreshMenus();
    return;
  }
  // Recent songs are numbered from 1. kRecentSongFirst opens song 1, the first in the list.
  if (id >= cmd::kRecentSongFirst && id < cmd::kRecentSongFirst + cmd::kRecentSongs) {
    OpenRecentSong(id - cmd::kRecentSongFirst + 1);
    RefreshMenus();
    return;
  }
  const int devices = cmd::kDevicesPerMenu;
  // Changing the output device stops playback first, because the running stream plays through that
  // device. Changing the input device does not stop it.
  if (id >= cmd::kAudioOutFirst && id < cmd::kAudioOutFirst + devices) {
    StopSongPlayback();
    ChooseOutputDevice(studio_, id - cmd::kAudioOutFirst);
    RefreshMenus();
    return;
  }
  if (id >= cmd::kAudioInFirst && id < cmd::kAudioInFirst + devices) {
    ChooseInputDevice(studio_, id - cmd::kAudioInFirst);
    RefreshMenus();
    return;
  }
  // Each MIDI device choice returns before the grid update and menu refresh at the end. The hook
  // receives the menu position, not the device index that ChooseMidiDevice looks up.
  if (id >= cmd::kMidiOutFirst && id < cmd::kMidiOutFirst + devices) {
    ChooseMidiDevice(true, id - cmd::kMidiOutFirst);
    CallHook(hooks_.chooseMidiOutput, id - cmd::kMidiOutFirst);
    return;
  }
  if (id >= cmd::kMidiInFirst && id < cmd::kMidiInFirst + devices) {
    ChooseMidiDevice(false, id - cmd::kMidiInFirst);
    CallHook(hooks_.chooseMidiInput, id - cmd::kMidiInFirst);
    return;
  }

  // Cases that break reach the grid update and menu refresh below. Exit returns so that nothing
  // touches the window after it may have closed, and unknown ids return without any effect.
  switch (id) {
    case cmd::kNew:
      NewSongCommand();
      break;
    case cmd::kOpen:
      OpenSongCommand();
      break;
    case cmd::kSave:
      SaveSong(studio_);
      UpdateCaption();
      break;
    case cmd::kSaveAs:
      SaveSongAs(studio_);
      UpdateCaption();
      break;
    case cmd::kSaveDefaultSettings:
      SaveDefaultSettings(studio_);
      break;
    case cmd::kExit:
      Exit();
      return;
    case cmd::kCut:
      // The numeric arguments of the clipboard calls are passed as they stand. Paste goes to the
      // first selected bar.
      CutSelection(studio_, 1);
      break;
    case cmd::kCopy:
      CopySelection(studio_, 0);
      break;
    case cmd::kPaste:
      PasteClipboard(studio_, 0, studio_.song.firstSelectedBar, 0);
      break;
    case cmd::kInsert:
      InsertEmpty(studio_);
      break;
    case cmd::kClear:
      ClearSelection(studio_);
      break;
    case cmd::kCopyToWav:
    case cmd::kConvertSet: {
      const Song& song = studio_.song;
      // count is the number of selected tracks and selected is the last of them. For example, with
      // no bars selected and exactly track 5 selected, where track 5 is an audio-file track marked
      // isSet, the set is converted into tracks. Every other selection exports a sample file,
      // which CopyToSampleFile refuses when no bar is selected.
      int selected = -1, count = 0;
      for (int t = 0; t < kMaxTracks; ++t)
        if (song.trackSelected[t]) selected = t, ++count;
      if (song.firstSelectedBar < 0 && count == 1 && IsAudioFileTrack(song, selected) &&
          song.track(selected).isSet)
        CallHook(hooks_.convertSetToTracks);
      else
        CopyToSampleFile();
      break;
    }
    case cmd::kViewReadme:
    case cmd::kViewReadmeKey:
      ViewReadme();
      break;
    case cmd::kCopyToMidi:
      CallHook(hooks_.copyToMidiFile);
      break;
    case cmd::kAbout:
      ShowAbout();
      break;
    case cmd::kRecordSample:
      // An installed hook takes over sample recording completely; without one, the window's own
      // dialog-driven recording runs.
      if (hooks_.recordSampleFile)
        hooks_.recordSampleFile();
      else
        RecordSampleFileCommand();
      break;
    case cmd::kImportMidi:
      CallHook(hooks_.importMidiFile);
      break;
    case cmd::kLevelDetect:
      // The master level it sets can be taken back.
      PrepareTrackUndo(studio_, kSongSettingsTrack, kUndoKindLevelDetect);
      // The undo step prepared above is committed only when level detection reports a change.
      // Otherwise the song stays unmodified.
      if (LevelDetect(studio_, ConfigOf(studio_).options.includeMidi)) {
        CommitTrackUndo(studio_, kSongSettingsTrack);
        studio_.song.modified = true;
      }
      grid_->update();
      break;
    case cmd::kCopySongFiles:
      CallHook(hooks_.copySongFiles);
      break;
    case cmd::kNewPercussionSet:
      CallHook(hooks_.newPercussionSet);
      break;
    case cmd::kUndo:
      Undo(studio_);
      grid_->update();
      break;
    case cmd::kTidyEffectLevels:
      CallHook(hooks_.tidyEffectLevels);
      break;
    case cmd::kSelectWaveEditor:
      SelectWaveEditor();
      break;
    case cmd::kRandomisePan:
      CallHook(hooks_.randomisePan);
      break;
    case cmd::kReduceTrackLevels:
      CallHook(hooks_.reduceTrackLevels);
      break;
    case cmd::kVolumeSettings:
      OpenMixer(kMixerVolume);
      break;
    case cmd::kPanSettings:
      OpenMixer(kMixerPan);
      break;
    default:
      return;
  }
  grid_->update();
  RefreshMenus();
}

void MainWindow::NewSongCommand() {
  // When NewSong refuses, for example because the user kept the old song, the undo history and the
  // grid view stay as they were.
  if (!NewSong(studio_, 0)) return;
  ClearUndo(studio_);
  grid_->ResetView();
  UpdateCaption();
}

void MainWindow::OpenSongCommand() {
  // A true result from AskToSave ends the command, and so does a cancelled dialog or an empty
  // path.
  if (AskToSave(studio_, true)) return;
  FileDialogRequest request;
  request.kind = kDialogOpenSong;
  std::string path;
  if (!studio_.user.ShowFileDialog(request, path) || path.empty()) return;
  // The play display is reset before loading, so the caption does not show the old song's position
  // against the new song.
  ResetPlayDisplay();
  const std::string before = studio_.song.path;
  const bool wasModified = studio_.song.modified;
  // A refused file leaves the song (and so its undo history) as it was.
  if (LoadSong(studio_, path) || studio_.song.path != before ||
      studio_.song.modified != wasModified)
    ClearUndo(studio_);
  UpdateCaption();
}

void MainWindow::CopyToSampleFile() {
  const Song& song = studio_.song;
  // The export covers the selected bars, so without a bar selection the command does nothing.
  if (song.firstSelectedBar < 0) return;
  FileDialogRequest request;
  request.kind = kDialogSampleFile;
  request.save = true;
  std::string path;
  if (!studio_.user.ShowFileDialog(request, path) || path.empty()) return;
  if (!ExportWav(studio_, path, ConfigOf(studio_).options.includeMidi)) return;
  // A loop editor file is written beside the exported sample when the loop editor option is on,
  // and always inside a loop editor instance.
  if (ConfigOf(studio_).options.loopEditor || studio_.isLoopEditor) WriteLoopEditorFile(path);
  // The starting instance plays the sample this one has just remade.
  if (studio_.isLoopEditor) Send(ParentId(), InstanceMessageKind::kSamplesChanged);
}

void MainWindow::RecordSampleFileCommand() {
  FileDialogRequest request;
  request.kind = kDialogSampleFile;
  request.track = 0;  // any track: the dialog records rather than copies
  request.save = true;
  request.initialFile = MixerOf(studio_).record.path;
  std::string path;
  if (!studio_.user.ShowFileDialog(request, path) || path.empty()) return;
  // Starting reads samples and renders bars while pumping messages, as a normal start does.
  startingPlayback_ = true;
  const int started = RecordSampleFile(studio_, path, GridPlayRange());
  startingPlayback_ = false;
  shell_.recordingFile = started && IsRecording(studio_);
  wasPlaying_ = IsPlaying(studio_);
  grid_->SetPlaying(wasPlaying_);
  UpdateCaption();
}

void MainWindow::WriteLoopEditorFile(const std::string& samplePath) {
  Song& song = studio_.song;
  // The last four characters are replaced. For example, "drums.wav" becomes "drums.tkl", while a
  // path shorter than four characters, such as "a.b", becomes "a.b.tkl".
  std::string loopPath = samplePath;
  if (loopPath.size() >= 4)
    loopPath.replace(loopPath.size() - 4, 4, ".tkl");
  else
    loopPath += ".tkl";
  const std::string songPath = song.path;
  song.path = loopPath;
  // Stored loop bars are numbered from 1. With bars 3 to 7 selected, loopStartBar is 4 and
  // loopEndBar is 8. When lastSelectedBar is below the first bar, the loop ends on the first bar.
  song.settings.loopStartBar = static_cast<uint16_t>(song.firstSelectedBar + 1);
  song.settings.loopEndBar =
      static_cast<uint16_t>(std::max(song.firstSelectedBar, song.lastSelectedBar) + 1);
  song.settings.loopTracksOnly = song.selectedTracksMode ? 1 : 0;
  for (int t = 0; t < kMaxTracks; ++t) song.track(t).loopSelected = song.trackSelected[t] ? 1 : 0;
  // The file usually lies in another folder than the song: sample names relative to the song's
  // folder are written as whole paths, so that the loop editor finds the samples.
  std::vector<std::pair<int, std::string>> storedNames;
  const std::string songFolder = FolderOf(songPath);
  for (int t = 0; t < kMaxTracks; ++t) {
    TrackRecord& r = song.track(t);
    if (!IsAudioFileTrack(song, t) || !r.fileName[0] || IsAbsoluteStoredName(r.fileName)) continue;
    const std::string whole = ResolveStoredPath(r.fileName, songFolder);
    // A resolved path that would not fit the fixed fileName buffer is skipped, so that track keeps
    // its relative name rather than a cut-off path.
    if (whole.empty() || whole.size() >= sizeof r.fileName) continue;
    storedNames.emplace_back(t, r.fileName);
    std::snprintf(r.fileName, sizeof r.fileName, "%s", whole.c_str());
  }
  // The song is written under the loop path with the changed names and loop settings. Everything
  // is then put back: the names, the path, and the loop fields, which return to 0. The song in
  // memory is therefore unchanged afterwards.
  WriteSong(studio_, 2);
  for (const auto& [t, name] : storedNames)
    std::snprintf(song.track(t).fileName, sizeof song.track(t).fileName, "%s", name.c_str());
  song.settings.loopStartBar = 0;
  song.settings.loopEndBar = 0;
  song.settings.loopTracksOnly = 0;
  for (int t = 0; t < kMaxTracks; ++t) song.track(t).loopSelected = 0;
  song.path = songPath;
}

void MainWindow::ViewReadme() {
  // The readme sits at the top of the source tree, some folders above the built program, or
  // beside an installed one.
  QDir dir(QCoreApplication::applicationDirPath());
  // The search starts in the program's own folder and climbs at most five levels. It stops early
  // when cdUp fails at the root, then falls back to the installed documentation path.
  for (int up = 0; up < 6; ++up) {
    const QString candidate = dir.filePath(QStringLiteral("README.md"));
    if (QFileInfo(candidate).isFile()) {
      CallHook(hooks_.openDocument, candidate.toStdString());
      return;
    }
    if (!dir.cdUp()) break;
  }
  const QString installed = QStringLiteral("/usr/share/doc/korvella/README.md");
  if (QFileInfo(installed).isFile()) {
    CallHook(hooks_.openDocument, installed.toStdString());
    return;
  }
  studio_.user.ShowMessage("Can't find the readme file README.md", studio_.appTitle,
                           Icon::Information);
}

void MainWindow::ShowAbout() {
  unsigned long cacheKb = 0;
  if (studio_.mixer && studio_.mixer->allocated) {
    const MixerState& m = *studio_.mixer;
    // The count is converted to unsigned long before the multiplication. For example, 10 slots ×
    // 44100 samples per bar × 2 outputs × 4 / 1024 gives 3445 K. With no mixer allocated, 0 K is
    // shown.
    cacheKb = static_cast<unsigned long>(m.slotCount) * m.samplesPerBar * m.outputs * 4 / 1024;
  }
  char text[512];
  // snprintf cuts the text at 511 characters, so a long version string cannot overrun the buffer.
  std::snprintf(text, sizeof text,
                "Korvella\nA loop-based music studio\n\nVersion %s. Korvella is free software "
                "by its contributors.\n\nSystem memory: %llu K\nCache size: %lu K",
                KORVELLA_VERSION, static_cast<unsigned long long>(PhysicalMemoryKb(studio_)),
                cacheKb);
  studio_.user.ShowMessage(text, "About Korvella", Icon::Information);
}

void MainWindow::SelectWaveEditor() {
  FileDialogRequest request;
  request.kind = kDialogWaveEditor;
  std::string path;
  // A cancelled dialog or an empty path leaves the stored editor path as it was.
  if (studio_.user.ShowFileDialog(request, path) && !path.empty())
    WriteEditorPath(ConfigOf(studio_), path);
}

// ---- Recent songs ----------------------------------------------------------------------------

void MainWindow::InsertRecentSongs() {
  // When the first recent item exists, the items are already in the menu; AddRecentSong removes
  // them all before calling this again. Each item's data holds its command id, so WireActions
  // routes it to RunCommand.
  if (Action(cmd::kRecentSongFirst)) return;
  const std::vector<std::string> songs = RecentSongs(ConfigOf(studio_));
  for (size_t i = 0; i < songs.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    QAction* item = menus_.file->addAction(Q(RecentSongMenuText(n, songs[i])));
    item->setData(cmd::kRecentSongFirst + n - 1);
    item->setProperty("path", Q(songs[i]));
    menus_.actions[cmd::kRecentSongFirst + n - 1] = item;
  }
  WireActions();
}

void MainWindow::AddRecentSong(const std::string& path) {
  // The list is rebuilt from the configuration after the push, so the order and length come from
  // PushRecentSong. The old actions are released with deleteLater, so an action whose signal is
  // still being handled is not deleted under it.
  PushRecentSong(ConfigOf(studio_), path);
  for (int i = 0; i < cmd::kRecentSongs; ++i) {
    auto it = menus_.actions.find(cmd::kRecentSongFirst + i);
    if (it == menus_.actions.end()) continue;
    menus_.file->removeAction(it->second);
    it->second->deleteLater();
    menus_.actions.erase(it);
  }
  // Loop editor and preview instances never show recent songs.
  if (!studio_.isLoopEditor && !studio_.isPreview) InsertRecentSongs();
}

void MainWindow::OpenRecentSong(int n) {
  QAction* item = Action(cmd::kRecentSongFirst + n - 1);
  if (!item) return;
  // Unlike OpenSongCommand, this runs the same preparation as RunCommand's prelude itself, and it
  // clears the undo history even when the load fails.
  if (AskToSave(studio_, false)) return;
  // The item keeps the whole path: the menu text lacks the extension, which need not be ".trk".
  const std::string path = item->property("path").toString().toStdString();
  StopSongPlayback();
  ExitChild();
  CallHook(studio_.hooks.closeTrackEditors, -1);
  ResetPlayDisplay();
  LoadSong(studio_, path);
  ClearUndo(studio_);
  UpdateCaption();
}

// ---- Exit ------------------------------------------------------------------------------------

void MainWindow::Exit() {
  // exitPending makes repeated Exit calls do nothing while playback winds down.
  if (shell_.exitPending) return;
  if (studio_.isLoopEditor || studio_.isPreview) {
    // A loop editor or preview instance tells the instance that started it that it has ended. A
    // loop editor never asks to save its song; for any other instance a true AskToSave result
    // cancels the exit.
    Send(ParentId(), InstanceMessageKind::kChildEnded);
  }
  ExitChild();
  const bool wasPlaying = IsPlaying(studio_);
  StopSongPlayback();
  if (!studio_.isLoopEditor && AskToSave(studio_, false)) return;
  CallHook(studio_.hooks.closeTrackEditors, -1);
  StopSamplePreview(studio_);
  if (studio_.devices) CloseAudio(studio_);
  ClearUndo(studio_);
  if (wasPlaying) {
    // The timer finishes once playback has wound down.
    shell_.exitPending = true;
    return;
  }
  FinishExit();
}

void MainWindow::FinishExit() {
  // The exited guard lets FinishExit run once, whether it is called from Exit or from the timer.
  // Stopping the timer first keeps a tick from entering the exit again while resources are
  // released.
  if (shell_.exited) return;
  shell_.exitPending = false;
  timer_.stop();
  // Everything counted as a large block goes back before the counts are compared.
  StopPlayback(studio_);
  StopSamplePreview(studio_);
  ReleaseNoteSounds(studio_);  // with the live stream that plays them
  CloseLiveStream(studio_);
  FreePlaybackBuffers(studio_);
  FreeAllSlots(studio_);
  CloseAllTrackFiles(studio_);
  ClearUndo(studio_);
  if (studio_.devices) CloseAudio(studio_);
  // Copied tracks stay on the desktop clipboard: they are whole copies, which another instance
  // (or this one started again) can paste.
  if (ParentId() == 0) WriteSessionSettings(ConfigOf(studio_));
  link_.Close();
  const BlockLedger& blocks = studio_.blocks;
  // Every large block should have been released by the calls above. The message shows the
  // allocated and released counts, for example 12:11 when one block was still held.
  if (blocks.allocated != blocks.released) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Memory error code %ld:%ld\n\nPlease report this code to Korvella support.",
                  blocks.allocated, blocks.released);
    studio_.user.ShowMessage(text, "Memory Check", Icon::Information);
  }
  // exited is set before close(), so the close event and any later RunCommand see that the exit is
  // complete. The signal then lets the application quit with code 0.
  shell_.exited = true;
  close();
  emit exited(0);
}

}  // namespace kv
