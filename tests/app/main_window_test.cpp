// The main window driven as a user would: menus and shortcuts reach their commands, menu texts
// and greying follow the selection, the caption follows the play state, songs open and save
// through the scripted file dialog, recent songs, the menu bar toggle and the exit.
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolBar>
#include <QtTest>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/command_ids.h"
#include "app/file_dialogs.h"
#include "app/list_popup.h"
#include "app/qt_clipboard.h"
#include "app/track_grid.h"
#include "app_fixture.h"
#include "audio/mixer.h"
#include "audio/render_pool.h"
#include "edit/clipboard.h"
#include "edit/undo.h"
#include "shot_path.h"
#include "song/song_file.h"
#include "song/song_model.h"

using namespace kv;

namespace {

// The demo song's path comes from the build's macro. Tests open it by queuing it as the scripted
// file dialog's answer.
const std::string kDemo = KORVELLA_DEMO_SONG;

// Returns the action's menu text, or a marker when the window has no action for that id. A
// comparison then fails showing the marker instead of dereferencing null.
QString Text(MainWindow& w, int id) {
  QAction* a = w.Action(id);
  return a ? a->text() : QStringLiteral("<missing>");
}

// Returns false both for a greyed action and for an id the window has no action for.
bool Enabled(MainWindow& w, int id) {
  QAction* a = w.Action(id);
  return a && a->isEnabled();
}

// Returns the whole file as text. A file that cannot be opened reads as an empty string, so a find
// on it fails the check rather than throwing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the lowest-numbered used track, or -1 when the song has none. Callers that use the
// result as an index rely on the demo song having a used track.
int FirstUsedTrack(const Song& song) {
  for (int t = 0; t < kMaxTracks; ++t)
    if (IsTrackUsed(song, t)) return t;
  return -1;
}

// Queues the demo path as the next file dialog's answer, then runs Open, so the dialog returns it
// with no user input.
void OpenDemo(AppFixture& f) {
  f.script.ChooseFile(kDemo);
  f.window->RunCommand(cmd::kOpen);
}

}  // namespace

// Each private slot is one QtTest case, run in declaration order. Each builds its own fixture with
// its own temporary folder and configuration file.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void MenuBarHoldsTheCommandTable();
  void TogglesAndChoicesAreWrittenAtOnce();
  void RenderThreadsAreChosenInTheAudioMenuWhilePlaying();
  void EditItemsFollowTheSelection();
  void ShortcutKeysReachTheirCommands();
  void ExtraInstancesIgnoreFileShortcuts();
  void CaptionFollowsPlayStateAndPositionMode();
  void OpenAndSaveGoThroughTheFileDialog();
  void RecentSongsReopenFromTheFileMenu();
  void RightClickHidesAndShowsTheMenuBar();
  void ExitWhilePlayingFinishesOnTheNextTick();
  void ExitReportsUnbalancedBlocks();
  void CancelAtTheSavePromptKeepsRunning();
  void CopiedTracksStayOnTheDesktopClipboardAfterExit();
  void ChoosingAnOutputOffersTheFurtherOutputs();
  void LoopingWithoutSelectionLoopsTheWholeSong();
  void LoopEditorLeavesTheDetailsSettingAlone();
  void NewAndOpenResetThePlayPosition();
  void PromptsShowAfterOneSecondOfTicks();
  void SpaceInTheListPopupClosesItAndPlays();
  void HelpAtTheRightAndTheSongToolbar();
  void PlayingShowsMetersRenderTimesAndGainControl();
  void ReadmeOpensFromTheHelpMenu();
  void CopyToWavWritesTheSampleAndItsLoopEditorFile();
  void HighlightedSampleIsPreviewedAfterARest();
  void LoadEditorStartsTheWaveEditorWithTheSample();
  void Screenshot();
};

void MainWindowTest::MenuBarHoldsTheCommandTable() {
  AppFixture f;
  MainWindow& w = *f.window;
  // Separator actions are skipped, so only the menu titles are compared, in their order.
  QStringList titles;
  for (QAction* a : w.menuBar()->actions())
    if (!a->isSeparator()) titles << a->text();
  QCOMPARE(titles,
           QStringList({"&File", "&Edit", "&Midi", "&Audio", "&Settings", "&Utilities", "&Help"}));
  // Items whose text never changes, with their numbers.
  const std::pair<int, const char*> fixed[] = {
      {40001, "&New\tCtrl+N"},
      {40002, "&Open...\tCtrl+O"},
      {40003, "&Save\tCtrl+S"},
      {40004, "Save &As..."},
      {40023, "&Record Sample File"},
      {40006, "E&xit"},
      {40017, "Transmit &Clock"},
      {40133, "None"},
      {40136, "30 Frame non-drop"},
      {40106, "&Use Midi Keyboard"},
      {40099, "&Record Note Velocities"},
      {40025, "&Record Controllers"},
      {40100, "&Preview Samples"},
      {40127, "Default"},
      {40130, "11025 Hz"},
      {40110, "&8 Bit Playback when Recording"},
      {40101, "Default"},
      {40102, "44100 Hz"},
      {40115, "Select &Wave Editor..."},
      {40126, "Use &Loop Editor"},
      {40092, "Show Track &Details\tCtrl+D"},
      {40120, "Enable &AutoSequence mode"},
      {40122, "Bar : Beat"},
      {40123, "Minutes : Seconds"},
      {40124, "None"},
      {40125, "Autosize &Pattern Windows"},
      {40018, "&Cue on Song Start"},
      {40094, "Disable &Midi"},
      {40096, "&Copy Song Files"},
      {40111, "&New Percussion set"},
      {40113, "Tidy &Effect levels\tCtrl+E"},
      {40139, "Reduce &Track levels\tCtrl+T"},
      {40138, "&Randomise Pan Settings\tCtrl+R"},
      {40024, "&Import MIDI File"},
      {40012, "View &Readme File"},
      {40119, "Show &Prompts"},
      {40015, "&About Korvella..."},
  };
  // Both the text and the id stored in the action's data must equal the table's entry.
  for (const auto& [id, text] : fixed) {
    QCOMPARE(Text(w, id), QString::fromUtf8(text));
    QCOMPARE(w.Action(id)->data().toInt(), id);
  }
  // File menu order, separators included.
  QStringList file;
  // Separators are written as "-", so their positions are part of the comparison. Entries after
  // the tenth are not checked.
  for (QAction* a : w.Menus().file->actions()) file << (a->isSeparator() ? "-" : a->text());
  QCOMPARE(file.mid(0, 10),
           QStringList({"&New\tCtrl+N", "&Open...\tCtrl+O", "&Save\tCtrl+S", "Save &As...", "-",
                        "Copy to &Sample File\tCtrl+W", "&Record Sample File", "-", "E&xit", "-"}));
  // With nothing selected and nothing done, the edit items are greyed.
  QCOMPARE(Text(w, cmd::kUndo), QStringLiteral("&Undo\tCtrl+Z"));
  QVERIFY(!Enabled(w, cmd::kUndo));
  // QVERIFY2 prints the item's text on failure, naming which of these items stayed enabled.
  for (int id : {cmd::kCut, cmd::kCopy, cmd::kPaste, cmd::kInsert, cmd::kClear, cmd::kCopyToWav,
                 cmd::kCopyToMidi, cmd::kLevelDetect, cmd::kConvertSet})
    QVERIFY2(!Enabled(w, id), qPrintable(Text(w, id)));
  QCOMPARE(Text(w, cmd::kSaveDefaultSettings), QStringLiteral("&Set Song Defaults"));
  // No DirectX here; no MIDI ports, so the built-in synth alone, chosen; the audio devices are
  // the built-in ones.
  QVERIFY(!w.Menus().audio->actions().contains(w.Action(cmd::kDirectXRecording)));
  QCOMPARE(Text(w, cmd::kMidiOutFirst), QStringLiteral("Korvella Synth (General MIDI)"));
  QVERIFY(w.Action(cmd::kMidiOutFirst)->isChecked());
  QCOMPARE(w.Menus().midiOut->actions().size(), 1);
  // At least two audio outputs are required. Only the first being checked is relied on.
  QVERIFY(w.Menus().audioOut->actions().size() >= 2);
  QVERIFY(w.Action(cmd::kAudioOutFirst)->isChecked());
}

void MainWindowTest::TogglesAndChoicesAreWrittenAtOnce() {
  AppFixture f;
  MainWindow& w = *f.window;
  const std::string ini = f.Path("korvella.ini");
  // The file is read back after each trigger, so the value must reach the configuration file at
  // once, not at exit. The second trigger must write the toggle back as 0.
  w.Action(cmd::kCueSong)->trigger();
  QVERIFY(ReadAll(ini).find("CueSong=1") != std::string::npos);
  QVERIFY(w.Action(cmd::kCueSong)->isChecked());
  w.Action(cmd::kCueSong)->trigger();
  QVERIFY(ReadAll(ini).find("CueSong=0") != std::string::npos);
  QVERIFY(!w.Action(cmd::kCueSong)->isChecked());

  QCOMPARE(Text(w, cmd::kIncludeMidiInExport), QStringLiteral("Include MIDI in WAV Export"));
  QVERIFY(!w.Action(cmd::kIncludeMidiInExport)->isChecked());
  w.Action(cmd::kIncludeMidiInExport)->trigger();
  QVERIFY(ReadAll(ini).find("IncludeMidi=1") != std::string::npos);
  QVERIFY(w.Action(cmd::kIncludeMidiInExport)->isChecked());

  // The frame-rate items are numbered from kMtcFirst, so offset 2 stores MTC=2. Choosing it also
  // unchecks the first item, as in an exclusive group.
  w.Action(cmd::kMtcFirst + 2)->trigger();  // submenu item: 25 Frame
  QVERIFY(ReadAll(ini).find("MTC=2") != std::string::npos);
  QVERIFY(w.Action(cmd::kMtcFirst + 2)->isChecked());
  QVERIFY(!w.Action(cmd::kMtcFirst)->isChecked());

  // Velocities can be chosen only with the MIDI keyboard on.
  QVERIFY(!Enabled(w, cmd::kRecordVelocities));
  w.Action(cmd::kUseMidiKeyboard)->trigger();
  QVERIFY(Enabled(w, cmd::kRecordVelocities));

  // Disabling MIDI greys the whole Midi menu, Import MIDI with it, and stores the choice.
  w.Action(cmd::kDisableMidi)->trigger();
  QVERIFY(!w.Menus().midi->menuAction()->isEnabled());
  QVERIFY(!Enabled(w, cmd::kImportMidi));
  QVERIFY(ReadAll(ini).find("MidiDisabled=1") != std::string::npos);

  // The check compares against the state before the trigger, so it holds whichever way the
  // configuration starts.
  const bool details = w.Grid()->ShowDetails();
  w.Action(cmd::kShowTrackDetails)->trigger();
  QCOMPARE(w.Grid()->ShowDetails(), !details);
  QCOMPARE(w.Action(cmd::kShowTrackDetails)->isChecked(), !details);

  // The wave editor is chosen through the dialog and kept.
  f.script.ChooseFile("/usr/bin/audacity");
  // The path comes from the answer queued just before. The recorded dialog kind must be 64, and
  // the path must then be readable from the configuration.
  w.Action(cmd::kSelectWaveEditor)->trigger();
  QCOMPARE(f.script.dialogs.back().kind, 64);
  QCOMPARE(ReadEditorPath(ConfigOf(f.studio)), std::string("/usr/bin/audacity"));
}

void MainWindowTest::RenderThreadsAreChosenInTheAudioMenuWhilePlaying() {
  // The configuration starts at four render threads, so the submenu must open with "4" checked
  // before any choice.
  AppFixture f({}, "[Audio]\nRenderThreads=4\n");
  MainWindow& w = *f.window;
  const std::string ini = f.Path("korvella.ini");
  QMenu* menu = nullptr;
  // The submenu is found by its text. When it is absent, the QVERIFY below fails instead of using
  // a null menu.
  for (QAction* a : w.Menus().audio->actions())
    if (a->text() == QStringLiteral("Render &Threads...")) menu = a->menu();
  QVERIFY(menu);
  QStringList texts;
  for (QAction* a : menu->actions()) texts << a->text();
  QCOMPARE(texts,
           QStringList({"Automatic (One per Core)", "1", "2", "3", "4", "6", "8", "12", "16"}));
  const auto checked = [&] {
    QStringList on;
    for (QAction* a : menu->actions())
      if (a->isChecked()) on << a->text();
    return on;
  };
  QCOMPARE(checked(), QStringList({"4"}));

  // Chosen with the mouse while the demo plays: stored at once, playback goes on, and the bars
  // rendered next use the new count.
  OpenDemo(f);
  QCOMPARE(w.StartSongPlayback(), 1);
  // Four threads mean three pool workers, matching the threads minus one used in the steps below.
  QCOMPARE(RenderWorkerCount(f.studio), 3);
  const int t = FirstUsedTrack(f.studio.song);
  // Clicks the item as a user would: pops the menu up, clicks the centre of the item's geometry,
  // and waits until the menu has closed, so the choice has been handled.
  const auto choose = [&](const QString& text) {
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == text) item = a;
    QVERIFY(item);
    menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    QTRY_VERIFY(!menu->isVisible());
  };
  // Automatic: one thread per core, the calling one among them.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  struct Step {
    const char* text;
    const char* stored;
    int threads;
  };
  // The steps go 2, then 1, then automatic. For example, the step to 1 expects 0 workers, and
  // automatic expects one worker fewer than the cores.
  for (const Step& step : {Step{"2", "RenderThreads=2", 2}, Step{"1", "RenderThreads=1", 1},
                           Step{"Automatic (One per Core)", "RenderThreads=0", cores}}) {
    choose(step.text);
    QVERIFY2(ReadAll(ini).find(step.stored) != std::string::npos, step.stored);
    QCOMPARE(checked(), QStringList({step.text}));
    QCOMPARE(RenderThreadCount(f.studio), step.threads);
    QVERIFY(IsPlaying(f.studio));
    // A pool of another size is let go at once; after an edit the next tick renders again.
    const int workers = step.threads - 1;
    // Right after the choice, the pool may already be gone (0 workers) or already rebuilt at the
    // new size. Either is accepted.
    QVERIFY(RenderWorkerCount(f.studio) == 0 || RenderWorkerCount(f.studio) == workers);
    // Invalidating a track gives the next tick something to render, and only then must the worker
    // count equal the new size.
    InvalidateTrack(f.studio, t);
    PlaybackTick(f.studio);
    QCOMPARE(RenderWorkerCount(f.studio), workers);
  }
  w.StopSongPlayback();
}

void MainWindowTest::EditItemsFollowTheSelection() {
  AppFixture f;
  MainWindow& w = *f.window;
  OpenDemo(f);
  Song& song = f.studio.song;
  const int t = FirstUsedTrack(song);
  QVERIFY(t >= 0);

  // The selection flag is written into the song directly, so RefreshMenus is called to rebuild
  // texts and greying from it.
  song.trackSelected[t] = 1;
  w.RefreshMenus();
  QCOMPARE(Text(w, cmd::kCut), QStringLiteral("Cu&t Track\tCtrl+X"));
  QCOMPARE(Text(w, cmd::kInsert), QStringLiteral("&Insert Track\tCtrl+I"));
  QVERIFY(Enabled(w, cmd::kCut) && Enabled(w, cmd::kCopy) && Enabled(w, cmd::kClear));
  // Nothing has been copied yet in this test, so Paste is greyed.
  QVERIFY(!Enabled(w, cmd::kPaste));
  // The default-settings item is checked only for an audio-file track that is not a set. For other
  // track kinds this check is skipped.
  if (IsAudioFileTrack(song, t) && !song.track(t).isSet)
    QCOMPARE(Text(w, cmd::kSaveDefaultSettings), QStringLiteral("&Set Default Sample Level"));

  // After a copy the clipboard holds one track: Paste names it.
  w.RunCommand(cmd::kCopy);
  QCOMPARE(Text(w, cmd::kPaste), QStringLiteral("&Paste Track\tCtrl+V"));
  QVERIFY(Enabled(w, cmd::kPaste));

  // With track selection cleared and bar 1 alone selected, the items use singular Bar wording.
  // Widening to bars 1 to 3 gives the plural forms.
  song.trackSelected[t] = 0;
  song.firstSelectedBar = song.lastSelectedBar = 1;
  w.RefreshMenus();
  QCOMPARE(Text(w, cmd::kCut), QStringLiteral("Cu&t Bar\tCtrl+X"));
  QCOMPARE(Text(w, cmd::kCopyToWav), QStringLiteral("Copy Bar to &Sample File\tCtrl+W"));
  QVERIFY(Enabled(w, cmd::kLevelDetect));
  song.lastSelectedBar = 3;
  w.RefreshMenus();
  QCOMPARE(Text(w, cmd::kCopy), QStringLiteral("&Copy Bars\tCtrl+C"));
  QCOMPARE(Text(w, cmd::kCopyToMidi), QStringLiteral("Copy Bars to &MIDI File\tCtrl+M"));
  // Insert is greyed once several bars are selected.
  QVERIFY(!Enabled(w, cmd::kInsert));

  // Clearing the bars is an undoable step that the Undo item then names.
  w.RunCommand(cmd::kClear);
  QVERIFY(Enabled(w, cmd::kUndo));
  // Only the prefix and the shortcut are fixed. The step's name between them is not checked.
  QVERIFY(Text(w, cmd::kUndo).startsWith("&Undo "));
  QVERIFY(Text(w, cmd::kUndo).endsWith("\tCtrl+Z"));
}

void MainWindowTest::ShortcutKeysReachTheirCommands() {
  AppFixture f;
  MainWindow& w = *f.window;
  // The window is shown so the grid can take the key clicks sent to it below.
  w.show();
  OpenDemo(f);
  Song& song = f.studio.song;
  const int t = FirstUsedTrack(song);
  // The track's name and type are kept to tell when the cut has changed the track and when the
  // undo has restored it.
  const std::string name = song.track(t).fileName;
  const uint8_t type = song.track(t).type;

  // No history: Ctrl+Z is not a shortcut now.
  QVERIFY(!w.HandleShortcutKey(Qt::Key_Z, false, Qt::ControlModifier));
  // Without Ctrl only Insert and Delete are shortcuts.
  QVERIFY(!w.HandleShortcutKey(Qt::Key_C, false, Qt::NoModifier));

  // Delete cuts the selected track; Ctrl+Z brings it back.
  song.trackSelected[t] = 1;
  // Polled with QTRY, so the check holds whether the key is handled at once or later in the event
  // loop.
  QTest::keyClick(w.Grid(), Qt::Key_Delete);
  QTRY_VERIFY(song.track(t).type != type || std::string(song.track(t).fileName) != name);
  QVERIFY(Enabled(w, cmd::kUndo));
  QTest::keyClick(w.Grid(), Qt::Key_Z, Qt::ControlModifier);
  QTRY_COMPARE(std::string(song.track(t).fileName), name);

  // Ctrl+D switches the details and stores it.
  const bool details = w.Grid()->ShowDetails();
  QTest::keyClick(w.Grid(), Qt::Key_D, Qt::ControlModifier);
  QTRY_COMPARE(w.Grid()->ShowDetails(), !details);
  // The new details state must also be in the configuration's options, not only in the grid.
  QCOMPARE(ConfigOf(f.studio).options.trackDetails, !details);

  // Space starts and stops playback.
  QTest::keyClick(w.Grid(), Qt::Key_Space);
  // Checked without waiting: the Space key event itself must start playback, and the second press
  // stop it.
  QVERIFY(IsPlaying(f.studio));
  QTest::keyClick(w.Grid(), Qt::Key_Space);
  QVERIFY(!IsPlaying(f.studio));

  // Desktop habits: Ctrl+Shift+S is Save As (its dialog, cancelled here) for the
  // titled demo song.
  f.script.dialogs.clear();
  QTest::keyClick(w.Grid(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  QTRY_COMPARE(f.script.dialogs.size(), size_t{1});
  QVERIFY(f.script.dialogs.back().save);

  // Ctrl+N makes a new song (the song is unmodified: no question).
  QTest::keyClick(w.Grid(), Qt::Key_N, Qt::ControlModifier);
  // A new song takes the kUntitledSong title.
  QTRY_COMPARE(song.title, std::string(kUntitledSong));
}

void MainWindowTest::ExtraInstancesIgnoreFileShortcuts() {
  StartArgs args;
  args.isLoopEditor = true;
  args.path = KORVELLA_DEMO_SONG;
  AppFixture f(args);
  MainWindow& w = *f.window;
  // In a loop editor instance, HandleShortcutKey takes none of New, Open, Save or Save As and
  // returns false for each.
  QVERIFY(!w.HandleShortcutKey(Qt::Key_N, false, Qt::ControlModifier));
  QVERIFY(!w.HandleShortcutKey(Qt::Key_O, false, Qt::ControlModifier));
  QVERIFY(!w.HandleShortcutKey(Qt::Key_S, false, Qt::ControlModifier));
  QVERIFY(!w.HandleShortcutKey(Qt::Key_S, false, Qt::ControlModifier | Qt::ShiftModifier));
  // Its menu bar starts hidden and holds File and Edit only, File cut down to four entries.
  QVERIFY(!w.Shell().menuShown);
  QStringList titles;
  for (QAction* a : w.menuBar()->actions())
    if (!a->isSeparator()) titles << a->text();
  QCOMPARE(titles, QStringList({"&File", "&Edit"}));
  // File holds four entries, the last of them Exit.
  QCOMPARE(w.Menus().file->actions().size(), 4);
  QCOMPARE(w.Menus().file->actions().at(3)->text(), QStringLiteral("E&xit"));
  QCOMPARE(f.studio.appTitle, std::string("Loop Editor"));
  // Start is never called here, so the song is still untitled. The caption begins with the loop
  // editor's title.
  QVERIFY(w.windowTitle().startsWith("Loop Editor - Untitled Song"));
}

void MainWindowTest::CaptionFollowsPlayStateAndPositionMode() {
  AppFixture f;
  MainWindow& w = *f.window;
  // The caption is a leading space, the title without its extension, then the play position after
  // " - ".
  QCOMPARE(w.windowTitle(), QStringLiteral(" Untitled Song - 1:1"));
  OpenDemo(f);
  QCOMPARE(w.windowTitle(), QStringLiteral(" demo - 1:1"));
  QCOMPARE(w.StartSongPlayback(), 1);
  // While playing, only the prefix is fixed, since the position moves.
  QVERIFY(w.windowTitle().startsWith(" demo [Playing] - "));
  // Choosing None removes the position and its " - " separator.
  w.Action(cmd::kPlayPosFirst + 2)->trigger();  // None
  QCOMPARE(w.windowTitle(), QStringLiteral(" demo [Playing]"));
  w.StopSongPlayback();
  QCOMPARE(w.windowTitle(), QStringLiteral(" demo"));
  // After stopping, Minutes : Seconds shows the position as "00:" followed by the rest of the
  // time.
  w.Action(cmd::kPlayPosFirst + 1)->trigger();  // Minutes : Seconds
  QVERIFY(w.windowTitle().startsWith(" demo - 00:"));
  // A title with several dots is cut at the first.
  f.studio.song.title = "my.song.trk";
  // The state passed here shows as [Paused]. The title "my.song.trk" is cut at its first dot to
  // "my".
  w.UpdateCaption(2);
  QVERIFY(w.windowTitle().startsWith(" my [Paused] - "));
}

void MainWindowTest::OpenAndSaveGoThroughTheFileDialog() {
  AppFixture f;
  MainWindow& w = *f.window;
  OpenDemo(f);
  // The recorded dialog kind tells Open's dialog (50) from Save As's (51, below).
  QCOMPARE(f.script.dialogs.back().kind, 50);
  QCOMPARE(f.studio.song.title, std::string("demo.trk"));
  // Opening puts the song first in the recent list and stores its folder as the tracks folder.
  QCOMPARE(ReadRecentSong(ConfigOf(f.studio), 1), kDemo);
  const std::string demoFolder =
      QFileInfo(QString::fromStdString(kDemo)).absolutePath().toStdString();
  QCOMPARE(ReadFolder(ConfigOf(f.studio), FolderKey::kTracks), demoFolder);

  // Save As: the dialog starts in the songs' folder, the file is written and listed first.
  const std::string copy = f.Path("copy.trk");
  f.script.ChooseFile(copy);
  w.Action(cmd::kSaveAs)->trigger();
  QCOMPARE(f.script.dialogs.back().kind, 51);
  QVERIFY(f.script.dialogs.back().save);
  // Save As starts in the folder remembered when the song was opened.
  QCOMPARE(f.script.dialogs.back().initialFolder, demoFolder);
  QVERIFY(QFileInfo::exists(QString::fromStdString(copy)));
  QCOMPARE(f.studio.song.title, std::string("copy.trk"));
  QCOMPARE(ReadRecentSong(ConfigOf(f.studio), 1), copy);
  // The saved copy becomes first and the demo moves to second.
  QCOMPARE(ReadRecentSong(ConfigOf(f.studio), 2), kDemo);
  QCOMPARE(w.windowTitle(), QStringLiteral(" copy - 1:1"));

  // A modified song asks first; Cancel keeps it and shows no dialog.
  f.studio.song.modified = true;
  // The dialog count is taken first, so an unchanged count proves no file dialog appeared after
  // Cancel.
  const size_t dialogs = f.script.dialogs.size();
  f.script.Answer(kAnswerCancel);
  w.RunCommand(cmd::kOpen);
  QCOMPARE(f.script.dialogs.size(), dialogs);
  // The question names the song by its title without extension.
  QVERIFY(f.script.Last().text.find("copy has been modified") != std::string::npos);
  QCOMPARE(f.studio.song.title, std::string("copy.trk"));

  // A file that is no song is refused and the song stays.
  const std::string junk = f.Path("junk.trk");
  std::ofstream(junk) << "not a song at all";
  // Modified is cleared so Open goes straight to the dialog without asking. The unreadable file
  // must leave the title as it was.
  f.studio.song.modified = false;
  f.script.ChooseFile(junk);
  w.RunCommand(cmd::kOpen);
  QCOMPARE(f.studio.song.title, std::string("copy.trk"));
}

void MainWindowTest::RecentSongsReopenFromTheFileMenu() {
  AppFixture f;
  MainWindow& w = *f.window;
  OpenDemo(f);
  const std::string copy = f.Path("second.trk");
  f.script.ChooseFile(copy);
  w.RunCommand(cmd::kSaveAs);
  // The File menu lists both, newest first, without the extension.
  QCOMPARE(Text(w, cmd::kRecentSongFirst),
           QString::fromStdString("&1 " + copy.substr(0, copy.size() - 4)));
  QCOMPARE(Text(w, cmd::kRecentSongFirst + 1),
           QString::fromStdString("&2 " + kDemo.substr(0, kDemo.size() - 4)));
  // Only two songs have been opened or saved, so there is no third entry.
  QVERIFY(!w.Action(cmd::kRecentSongFirst + 2));
  // Reopening the second entry moves the demo back to first place.
  w.Action(cmd::kRecentSongFirst + 1)->trigger();
  QCOMPARE(f.studio.song.title, std::string("demo.trk"));
  QCOMPARE(ReadRecentSong(ConfigOf(f.studio), 1), kDemo);
  QCOMPARE(Text(w, cmd::kRecentSongFirst),
           QString::fromStdString("&1 " + kDemo.substr(0, kDemo.size() - 4)));
  // A reopened song starts with no undo history.
  QVERIFY(!Enabled(w, cmd::kUndo));

  // A second window of the same configuration starts with the list.
  AppFixture other;
  // The list is written through the other fixture's configuration, then its window is rebuilt. The
  // new window must read the list when it is constructed.
  WriteRecentSong(ConfigOf(other.studio), 1, kDemo);
  // The old window is destroyed before a new one is made on the same studio and user.
  other.window.reset();
  other.window = std::make_unique<MainWindow>(other.studio, &other.user, ShellOptions{});
  QCOMPARE(Text(*other.window, cmd::kRecentSongFirst),
           QString::fromStdString("&1 " + kDemo.substr(0, kDemo.size() - 4)));
}

void MainWindowTest::RightClickHidesAndShowsTheMenuBar() {
  AppFixture f;
  MainWindow& w = *f.window;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QVERIFY(w.menuBar()->isVisible());
  // A right click on the menu bar hides it and clears menuShown.
  QTest::mouseClick(w.menuBar(), Qt::RightButton, {}, QPoint(300, 5));
  QVERIFY(!w.Shell().menuShown);
  QVERIFY(!w.menuBar()->isVisible());
  // The frame around the grid brings it back; a click inside the grid does not.
  QTest::mouseClick(w.centralWidget(), Qt::RightButton, {}, QPoint(1, 1));
  QVERIFY(w.Shell().menuShown);
  QVERIFY(w.menuBar()->isVisible());
  // The bar is already shown, so menuShown staying true proves a click inside the grid does not
  // hide it again.
  QTest::mouseClick(w.Grid(), Qt::RightButton, {}, QPoint(40, 40));
  QVERIFY(w.Shell().menuShown);
}

void MainWindowTest::ExitWhilePlayingFinishesOnTheNextTick() {
  AppFixture f;
  MainWindow& w = *f.window;
  QSignalSpy exited(&w, &MainWindow::exited);
  OpenDemo(f);
  QCOMPARE(w.StartSongPlayback(), 1);
  // Playback holds blocks, so allocations outnumber releases while it runs.
  QVERIFY(f.studio.blocks.allocated > f.studio.blocks.released);
  w.RunCommand(cmd::kExit);
  // While playing, Exit only marks the exit as pending. The exited signal is not there yet and
  // comes only on a later tick, hence the wait.
  QVERIFY(w.Shell().exitPending);
  QCOMPARE(exited.count(), 0);
  QTRY_COMPARE(exited.count(), 1);
  QVERIFY(w.Shell().exited);
  // By the time the exit finishes, every block is released and no Memory Check message was shown.
  QCOMPARE(f.studio.blocks.allocated, f.studio.blocks.released);
  for (const auto& m : f.script.messages) QVERIFY(m.title != "Memory Check");
  // Positions and settings of a first instance are written.
  QVERIFY(ReadAll(f.Path("korvella.ini")).find("[Windowpos]") != std::string::npos);
}

void MainWindowTest::ExitReportsUnbalancedBlocks() {
  AppFixture f;
  MainWindow& w = *f.window;
  QSignalSpy exited(&w, &MainWindow::exited);
  // Two blocks more are allocated than released. The expected report begins "Memory error code
  // 3:1", matching the three and one added here to a fresh studio.
  f.studio.blocks.allocated += 3;
  f.studio.blocks.released += 1;
  w.RunCommand(cmd::kExit);
  // Without playback the exit finishes at once, so the signal is counted without waiting.
  QCOMPARE(exited.count(), 1);
  QCOMPARE(f.script.Last().title, std::string("Memory Check"));
  QVERIFY(f.script.Last().text.rfind("Memory error code 3:1", 0) == 0);
  QVERIFY(f.script.Last().icon == Icon::Information);
}

void MainWindowTest::CancelAtTheSavePromptKeepsRunning() {
  AppFixture f;
  MainWindow& w = *f.window;
  QSignalSpy exited(&w, &MainWindow::exited);
  f.studio.song.modified = true;
  // The queued answer goes to the save question; Cancel must leave the program running.
  f.script.Answer(kAnswerCancel);
  w.close();  // the window's close button is the Exit command
  // Polled until exactly one question, a Warning, has been asked.
  QTRY_COMPARE(f.script.messages.size(), size_t{1});
  QCOMPARE(f.script.Last().title, std::string("Warning"));
  QCOMPARE(exited.count(), 0);
  QVERIFY(!w.Shell().exited);
  // Answering No exits without saving, and the signal then comes at once.
  f.script.Answer(kAnswerNo);
  w.RunCommand(cmd::kExit);
  QCOMPARE(exited.count(), 1);
}

void MainWindowTest::CopiedTracksStayOnTheDesktopClipboardAfterExit() {
  // A view of the desktop clipboard over the same stash folder the fixtures use. It is emptied
  // first so earlier tests leave nothing on it.
  QtSystemClipboard desktop(TestClipboardStash());
  desktop.Empty();
  int copied = -1;
  {
    AppFixture f;
    MainWindow& w = *f.window;
    OpenDemo(f);
    copied = FirstUsedTrack(f.studio.song);
    f.studio.song.trackSelected[copied] = 1;
    w.RunCommand(cmd::kCopy);
    QVERIFY(desktop.Holds(kTrackClipFormat));
    w.RunCommand(cmd::kExit);
    QVERIFY(w.Shell().exited);
  }
  QVERIFY(desktop.Holds(kTrackClipFormat));
  // The studio started again pastes them, also when the desktop has forgotten what the ended
  // program held (no clipboard manager).
  for (bool forgotten : {false, true}) {
    // The second pass clears the system clipboard, so the paste must come from what is kept in the
    // stash folder.
    if (forgotten) QGuiApplication::clipboard()->clear();
    AppFixture again;
    // A fresh studio selects track 0 and pastes. Track 0 must then be an audio-file track.
    again.studio.song.trackSelected[0] = 1;
    again.window->RunCommand(cmd::kPaste);
    QVERIFY(IsAudioFileTrack(again.studio.song, 0));
  }
  // Something else copied since wins over the kept tracks.
  QGuiApplication::clipboard()->setText("text");
  // Plain text copied since means Holds no longer reports tracks. Empty then tidies up for later
  // tests.
  QVERIFY(!desktop.Holds(kTrackClipFormat));
  desktop.Empty();
}

void MainWindowTest::ChoosingAnOutputOffersTheFurtherOutputs() {
  AppFixture f;
  MainWindow& w = *f.window;
  w.show();
  ListPopup* popup = w.Grid()->listPopup();
  // The null and capture outputs are no sound cards: choosing one asks nothing more.
  w.RunCommand(cmd::kAudioOutFirst + mm::kWaveOutCapture);
  QVERIFY(!popup->isOpen());
  // The device system is installed again with two simulated cards, so this output offers a choice
  // of card.
  mm::DeviceSystemOptions devices;
  devices.hardware = false;
  devices.capturePath = f.Path("capture.wav");
  devices.simulatedSoundCards = {"Card A", "Card B"};
  InstallDeviceSystem(f.studio, devices);
  // Choosing this output opens the output device list instead of switching at once.
  w.RunCommand(cmd::kAudioOutFirst + 2);
  QVERIFY(popup->isOpen());
  QCOMPARE(popup->kind(), int(kListOutputDevices));
  QCOMPARE(popup->title(), QString("Audio Output Devices"));
  // Card B becomes output 2.
  for (int row = 0; row < popup->list()->count(); ++row)
    if (popup->list()->item(row)->text().contains("Card B")) popup->ChooseRow(row);
  // The second output slot holds device id 3, and the output count rises to 2.
  QCOMPARE(DevicesOf(f.studio).outputIds[1], 3);
  QCOMPARE(OutputCount(f.studio), 2);
}

void MainWindowTest::LoopingWithoutSelectionLoopsTheWholeSong() {
  AppFixture f;
  MainWindow& w = *f.window;
  OpenDemo(f);
  // The play mode is set to 2 with no bar selected (firstSelectedBar is -1). The range must loop
  // from bar 0 to the last used bar; with 8 used bars, last is 7.
  w.Grid()->SetPlayMode(2);
  QCOMPARE(f.studio.song.firstSelectedBar, -1);
  QCOMPARE(w.StartSongPlayback(), 1);
  const PlayRange& range = MixerOf(f.studio).range;
  QVERIFY(range.loop);
  QCOMPARE(range.first, 0);
  QCOMPARE(range.last, UsedBarCount(f.studio.song) - 1);
  w.StopSongPlayback();
}

void MainWindowTest::LoopEditorLeavesTheDetailsSettingAlone() {
  StartArgs args;
  args.isLoopEditor = true;
  // The configuration starts with details on. The loop editor must hide them for itself without
  // writing that to the file.
  AppFixture editor(args, "[Defaults]\nTrackDetails=1\n");
  editor.window->Start();
  // The loop editor hides the details for itself, and neither shows the song toolbar.
  QVERIFY(!editor.window->Grid()->ShowDetails());
  QVERIFY(editor.window->Toolbar()->isHidden());
  // Toggling twice leaves the file with TrackDetails=1 and never a 0, so the loop editor writes
  // nothing for this setting.
  editor.window->RunCommand(cmd::kShowTrackDetails);
  editor.window->RunCommand(cmd::kShowTrackDetails);
  const std::string ini = ReadAll(editor.Path("korvella.ini"));
  QVERIFY2(ini.find("TrackDetails=1") != std::string::npos, ini.c_str());
  QVERIFY2(ini.find("TrackDetails=0") == std::string::npos, ini.c_str());
}

void MainWindowTest::NewAndOpenResetThePlayPosition() {
  AppFixture f;
  MainWindow& w = *f.window;
  // New and then Open each run the same steps. Position 5:3 is forced into the mixer display and
  // the grid, then the command must bring both caption and grid back to 1:1.
  for (int id : {cmd::kNew, cmd::kOpen}) {
    PlayDisplay& shown = MixerOf(f.studio).display;
    // Bar 4, beat 3 display as 5:3: the shown bar is one above the stored bar, while the beat is
    // shown as stored.
    shown.bar = 4;
    shown.beat = 3;
    w.Grid()->ShowPlayPosition(4, 3);
    QCOMPARE(w.Grid()->PlayPositionText().trimmed(), QString("5:3"));
    w.UpdateCaption();
    QVERIFY(w.windowTitle().endsWith(" - 5:3"));
    // Only Open needs a queued dialog answer.
    if (id == cmd::kOpen) f.script.ChooseFile(kDemo);
    w.RunCommand(id);
    QVERIFY2(w.windowTitle().endsWith(" - 1:1"), qPrintable(w.windowTitle()));
    QCOMPARE(w.Grid()->PlayPositionText().trimmed(), QString("1:1"));
  }
}

void MainWindowTest::PromptsShowAfterOneSecondOfTicks() {
  AppFixture f;
  MainWindow& w = *f.window;
  w.show();
  // The window is shown and activated before the move is sent, and the test waits until it is
  // active.
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  TrackGrid* grid = w.Grid();
  const QPoint at = grid->ZoneRect(GridZone::kTempo).center();
  // A mouse move to the centre of the tempo zone begins the hover that the prompt follows.
  QMouseEvent move(QEvent::MouseMove, at, grid->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(grid, &move);
  // Timers never run early: 700 ms cannot make the 20 ticks of one 50 ms timer.
  QTest::qWait(700);
  QVERIFY(!grid->PromptVisible());
  // Then the prompt is polled until it appears, with the tempo zone's text.
  QTRY_VERIFY(grid->PromptVisible());
  QCOMPARE(grid->PromptText(), QString("Change Song BPM"));
}

void MainWindowTest::SpaceInTheListPopupClosesItAndPlays() {
  AppFixture f;
  MainWindow& w = *f.window;
  OpenDemo(f);
  w.show();
  ListPopup* popup = w.Grid()->listPopup();
  // Opens the track-kind list for track 0.
  w.Grid()->OpenListPopup(kListTrackKind, 0);
  QVERIFY(popup->isOpen());
  // A key that is no shortcut goes nowhere; Space closes the list and starts playing.
  const int row = popup->list()->currentRow();
  // The current row is compared before and after End; an unchanged row shows End moved nothing in
  // the list.
  QTest::keyClick(popup->list(), Qt::Key_End);
  QCOMPARE(popup->list()->currentRow(), row);
  QTest::keyClick(popup->list(), Qt::Key_Space);
  QVERIFY(!popup->isOpen());
  QVERIFY(IsPlaying(f.studio));
  w.StopSongPlayback();
}

void MainWindowTest::HelpAtTheRightAndTheSongToolbar() {
  AppFixture f;
  MainWindow& w = *f.window;
  // A window 1000 pixels wide leaves room to check the layout: Help must end within 16 pixels of
  // the bar's right edge and start more than 200 pixels after Utilities.
  w.resize(1000, 600);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QMenuBar* bar = w.menuBar();
  const QRect help = bar->actionGeometry(w.Menus().help->menuAction());
  const QRect utilities = bar->actionGeometry(w.Menus().utilities->menuAction());
  QVERIFY(help.right() >= bar->width() - 16);
  QVERIFY(help.left() > utilities.right() + 200);

  QToolBar* tools = w.Toolbar();
  QVERIFY(tools->isVisible());
  QStringList prompts;
  for (QAction* a : tools->actions()) prompts << a->toolTip();
  QCOMPARE(prompts,
           QStringList({"Start a new Song", "Open an existing Song", "Save current Song"}));
  f.script.ChooseFile(kDemo);
  // Toolbar actions are used by index, in the tooltip order checked above: 1 opens, 0 makes a new
  // song, 2 saves.
  tools->actions()[1]->trigger();
  QCOMPARE(f.studio.song.title, std::string("demo.trk"));
  tools->actions()[0]->trigger();
  // A new song replaces the demo's title.
  QVERIFY(f.studio.song.title != "demo.trk");
  const std::string saved = f.Path("new.trk");
  f.script.ChooseFile(saved);
  // Saving the untitled new song goes through the dialog, whose queued answer names the file that
  // must appear.
  tools->actions()[2]->trigger();
  QVERIFY(QFileInfo::exists(QString::fromStdString(saved)));
}

namespace {

// An event filter that counts paint events reaching the watched widget and passes every event on
// by returning false.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

void MainWindowTest::PlayingShowsMetersRenderTimesAndGainControl() {
  AppFixture f;
  MainWindow& w = *f.window;
  OpenDemo(f);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  TrackGrid* grid = w.Grid();
  grid->SetShowDetails(true);
  const int t = FirstUsedTrack(f.studio.song);
  // The information column: length, file, then render time.
  for (int click = 0; click < 2; ++click)
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier,
                      grid->ZoneRect(GridZone::kInfo, t).center());
  QCOMPARE(grid->InfoText(t), QString("-"));
  QCOMPARE(w.StartSongPlayback(), 1);
  // While playing, the text is a number with one decimal followed by " ms", such as "3.2 ms".
  QVERIFY2(QRegularExpression("^\\d+\\.\\d ms$").match(grid->InfoText(t)).hasMatch(),
           qPrintable(grid->InfoText(t)));
  // One pair of meters for the one output, moving with the sound.
  QTRY_VERIFY_WITH_TIMEOUT(
      grid->LevelMeters().size() == 1 && grid->LevelMeters()[0][0] + grid->LevelMeters()[0][1] > 0,
      10000);
  w.StopSongPlayback();
  // Stopping clears the meters.
  QVERIFY(grid->LevelMeters().empty());

  // Automatic gain control reports a lowered master level as it renders: the grid repaints.
  PaintCounter counter;
  grid->installEventFilter(&counter);
  // The master-level callback must be set. It is then called directly with 126, after the song's
  // master volume is set to the same value.
  QVERIFY(MixerOf(f.studio).onMasterLevel);
  f.studio.song.settings.masterVolume = 126;
  MixerOf(f.studio).onMasterLevel(126);
  // Any paint counted after the call shows the grid redrew.
  QTRY_VERIFY(counter.paints > 0);
}

void MainWindowTest::ReadmeOpensFromTheHelpMenu() {
  AppFixture f;
  // The fixture's openDocument hook records the path instead of opening it.
  f.window->Action(cmd::kViewReadme)->trigger();
  // Found above the built program (the source tree) or not at all, then said so.
  if (f.opened.empty())
    QVERIFY(!f.script.messages.empty());
  else
    QVERIFY(QString::fromStdString(f.opened).endsWith("README.md"));
  // F1 does the same.
  f.opened.clear();
  // F1 is taken as a shortcut without modifiers. Either a path or a message must follow.
  QVERIFY(f.window->HandleShortcutKey(Qt::Key_F1, false, Qt::NoModifier));
  QTRY_VERIFY(!f.opened.empty() || f.script.messages.size() >= 1);
}

void MainWindowTest::CopyToWavWritesTheSampleAndItsLoopEditorFile() {
  AppFixture f;
  MainWindow& w = *f.window;
  OpenDemo(f);
  // With the loop editor on, the copy must also leave a .tkl file beside the .wav.
  w.Action(cmd::kUseLoopEditor)->trigger();
  Song& song = f.studio.song;
  // Bars 0 and 1 are selected. A .wav larger than 44 bytes, a canonical WAV header's size, shows
  // that sample data was written.
  song.firstSelectedBar = 0;
  song.lastSelectedBar = 1;
  const std::string wav = f.Path("loop.wav");
  f.script.ChooseFile(wav);
  w.RunCommand(cmd::kCopyToWav);
  QCOMPARE(f.script.dialogs.back().kind, 53);
  QVERIFY(QFileInfo(QString::fromStdString(wav)).size() > 44);
  // The loop editor file remembers the song and its selection; the song itself is untouched.
  QVERIFY(QFileInfo::exists(QString::fromStdString(f.Path("loop.tkl"))));
  QCOMPARE(song.title, std::string("demo.trk"));
  // The song's loop start stays 0: the selection is kept in the .tkl file, not in the song.
  QCOMPARE(song.settings.loopStartBar, uint16_t{0});
  StartArgs args;
  args.isLoopEditor = true;
  args.path = f.Path("loop.tkl");
  // A loop editor started on the .tkl file must get the same bar selection back.
  AppFixture editor(args);
  editor.window->Start();
  QCOMPARE(editor.studio.song.firstSelectedBar, 0);
  QCOMPARE(editor.studio.song.lastSelectedBar, 1);
  // The copies folder is remembered for the next copy.
  QCOMPARE(ReadFolder(ConfigOf(f.studio), FolderKey::kCopies), f.Path(""));
}

void MainWindowTest::HighlightedSampleIsPreviewedAfterARest() {
  AppFixture f;
  FileDialogRequest request;
  // A highlight in the set-sample dialog starts no preview at once. Polled, the preview must begin
  // after a pause.
  request.kind = kDialogSetSample;
  const std::string kick =
      QFileInfo(QString::fromStdString(kDemo)).absolutePath().toStdString() + "/kick.wav";
  QVERIFY(f.user.fileHighlighted);
  f.user.fileHighlighted(request, kick);
  QVERIFY(!IsPreviewing(f.studio));
  QTRY_VERIFY(IsPreviewing(f.studio));
  // Closing the dialog stops it.
  f.user.afterFileDialog(request);
  // Closing the dialog stops the preview at once and returns every block it held.
  QVERIFY(!IsPreviewing(f.studio));
  QCOMPARE(f.studio.blocks.allocated, f.studio.blocks.released);
}

void MainWindowTest::LoadEditorStartsTheWaveEditorWithTheSample() {
  AppFixture f;
  MainWindow& w = *f.window;
  OpenDemo(f);
  // A stand-in wave editor that notes what it was given.
  const QString script = QString::fromStdString(f.Path("editor.sh"));
  const QString note = QString::fromStdString(f.Path("editor-args.txt"));
  {
    // The script writes its arguments to a temporary name, then renames it, so the test never
    // reads a half-written file.
    std::ofstream out(script.toStdString());
    out << "#!/bin/sh\necho \"$@\" > '" << note.toStdString() << ".tmp' && mv '"
        << note.toStdString() << ".tmp' '" << note.toStdString() << "'\n";
  }
  // Made executable for its owner so it can be run.
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Stored as the wave editor path, which LaunchLoopEditor then runs.
  WriteEditorPath(ConfigOf(f.studio), script.toStdString());
  const int t = FirstUsedTrack(f.studio.song);
  QVERIFY(IsAudioFileTrack(f.studio.song, t));
  w.LaunchLoopEditor(t);
  // Polled for up to ten seconds, since the script runs apart from the test's own event loop.
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(note), 10000);
  // The script must have received a .wav path as its last argument.
  QVERIFY(QString::fromStdString(ReadAll(note.toStdString())).trimmed().endsWith(".wav"));
}

void MainWindowTest::Screenshot() {
  AppFixture f;
  MainWindow& w = *f.window;
  OpenDemo(f);
  w.resize(1280, 760);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // A short wait lets the window finish painting before the grab.
  QTest::qWait(100);
  const QString file = ShotPath(KORVELLA_SHOTS, "main-window.png");
  QVERIFY(w.grab().save(file));
  // More than 1000 bytes shows an image with content was saved.
  QVERIFY(QFileInfo(file).size() > 1000);
}

// QTEST_MAIN creates the application and runs every slot. The moc include supplies the Q_OBJECT
// code for this file's class.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
