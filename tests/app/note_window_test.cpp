// The note window driven with the mouse and keys on the offscreen platform: opened from the
// grid's requests, notes toggled and undone, envelopes and bar levels drawn, the caption's view
// switch, the value band, the window's clipboard and the Edit menu, and the Effects Toolbox.
// Clicks land where the window's geometry says; screenshots of the three views are written to
// the build folder.
#include "app/note_window/note_window.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include "app/command_ids.h"
#include "app/note_window/effects_toolbox.h"
#include "app/track_grid.h"
#include "app_fixture.h"
#include "edit/undo.h"
#include "sequences/sequence_store.h"
#include "sequences/waveform.h"
#include "shot_path.h"
#include "song/song_model.h"

using namespace kv;

namespace {

constexpr int kAudio = 0, kEffects = 1, kMidi = 2;

struct Studio3 : AppFixture {
  Studio3() {
    Song& song = studio.song;
    SetBarCount(studio, 16, 1);
    MakeNoteTrack(kAudio);
    ChangeTrackKind(studio, kEffects, kTypeEffects);
    song.track(kEffects).effect = 7;
    ChangeTrackKind(studio, kMidi, kTypeMidi);
    ClearUndo(studio);
    window->show();
  }
  NoteWindow& notes() { return *window->Notes(); }
  NoteGeometry geo() { return notes().Geometry(); }
  void Open(int track, int view) {
    emit window->Grid()->editSequenceRequested(track, view);
    QVERIFY(notes().isVisible());
  }
  QPoint NoteAtPoint(int step, int row) {
    NoteGeometry g = geo();
    return {g.CenterOfStep(step), g.YOfRow(row) + g.rowHeight / 2};
  }
  QPoint ValuePoint(int step, int value) {
    NoteGeometry g = geo();
    return {g.CenterOfStep(step),
            value < 0 ? g.dataTop + NoteGeometry::kValueHeight + 4 : g.YOfValue(value)};
  }
  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(&notes(), button, Qt::NoModifier, at);
  }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(&notes(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&notes(), to);
    QTest::mouseRelease(&notes(), Qt::LeftButton, Qt::NoModifier, to);
  }
  // Selects whole ruler bars first..last.
  void SelectRulerBars(int first, int last) {
    NoteGeometry g = geo();
    QPoint a = g.RulerBarRect(first).center(), b = g.RulerBarRect(last).center();
    a.setY(2);
    b.setY(2);
    Drag(a, b);
  }
  void SelectSteps(int first, int last) {
    NoteGeometry g = geo();
    const int y = g.StripRect().center().y();
    Drag({g.CenterOfStep(first), y}, {g.CenterOfStep(last), y});
  }
  void Activate() {
    notes().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&notes()));
    window->RefreshMenus();
  }
  void Shot(const char* name) { notes().grab().save(ShotPath(KORVELLA_SHOTS, name)); }
};

QString Text(MainWindow& w, int id) {
  return w.Action(id)->text();
}

}  // namespace

class NoteWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void notesToggleRerenderAndUndo() {
    Studio3 f;
    int rerenders = 0;
    f.notes().hooks().rerenderTrack = [&](int) { ++rerenders; };
    f.Open(kAudio, kViewNotes);
    QCOMPARE(f.notes().windowTitle(), QStringLiteral("Track 1 - loop"));
    QVERIFY(f.notes().ShowsPitchLabels());
    const Song& song = f.studio.song;
    f.Click(f.NoteAtPoint(0, 12));  // the row's first note
    QVERIFY(NoteAt(song, kAudio, 0, 12, 0));
    f.Click(f.NoteAtPoint(4, 12));
    // The ruler's lower half scrolls to note bar 1; a note in a new row there.
    NoteGeometry g = f.geo();
    f.Click({g.RulerBarRect(1).center().x(), NoteGeometry::kRulerHeight - 3});
    QCOMPARE(f.notes().state().scrollPos, 32);
    f.Click(f.NoteAtPoint(40, 19));
    f.Click({g.RulerBarRect(0).center().x(), NoteGeometry::kRulerHeight - 3});
    QCOMPARE(rerenders, 2);
    QCOMPARE(int(song.track(kAudio).sequenceLength), 2);
    f.Click(f.NoteAtPoint(4, 12));  // off; the row keeps a note
    QCOMPARE(rerenders, 2);
    f.Click(f.NoteAtPoint(0, 12));  // off; the row's last
    QCOMPARE(rerenders, 3);
    QCOMPARE(QString::fromStdString(UndoName(f.studio)), QStringLiteral("Track 1 Note change"));
    f.Click(f.NoteAtPoint(0, 12));
    f.window->RunCommand(cmd::kUndo);
    QVERIFY(!NoteAt(song, kAudio, 0, 12, 0));
    QVERIFY(NoteAt(song, kAudio, 1, 19, 8));
    // A little tune for the picture.
    const int tune[][2] = {{0, 12},  {4, 16},  {8, 19},  {12, 24},
                           {16, 19}, {20, 16}, {24, 14}, {28, 7}};
    for (const auto& n : tune) f.Click(f.NoteAtPoint(n[0], n[1]));
    f.SelectSteps(16, 23);
    f.Shot("note-window-notes.png");
  }

  void envelopeDragInterpolates() {
    Studio3 f;
    f.Open(kEffects, kViewEnvelope);
    QCOMPARE(f.notes().state().view, int(kViewEnvelope));
    QCOMPARE(f.notes().windowTitle(), QStringLiteral("Track 2 - loop - Volume Envelope"));
    // One mouse move from step 2 at 100 to step 10 at 20.
    f.Drag(f.ValuePoint(2, 100), f.ValuePoint(10, 20));
    const Song& song = f.studio.song;
    const int expected[] = {100, 90, 80, 70, 60, 50, 40, 30, 20};
    for (int s = 2; s <= 10; ++s) QCOMPARE(int(EnvelopeAt(song, kEffects, 0, s)), expected[s - 2]);
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 1)), int(kNoPoint));
    // No level anywhere: the grid's bar (none selected: the first) gets 126 to be heard.
    QCOMPARE(int(song.cell(0, kEffects)), 129 + 126);
    // Right button: a default point, and back.
    f.Click(f.ValuePoint(20, 50), Qt::RightButton);
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 20)), int(kDefaultPoint));
    f.Shot("note-window-envelope.png");
    f.window->RunCommand(cmd::kUndo);
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 20)), int(kNoPoint));
    f.window->RunCommand(cmd::kUndo);  // the level that made it heard
    f.window->RunCommand(cmd::kUndo);  // the drag
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 5)), int(kNoPoint));
  }

  void captionRightClickCyclesViews() {
    Studio3 f;
    f.Open(kEffects, kViewBarLevels);
    auto captionClick = [&f] {
      QMouseEvent e(QEvent::NonClientAreaMouseButtonPress, QPointF(10, -5), QPointF(10, -5),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
      QApplication::sendEvent(&f.notes(), &e);
    };
    QCOMPARE(f.notes().state().view, int(kViewBarLevels));
    captionClick();
    QCOMPARE(f.notes().state().view, int(kViewEnvelope));
    captionClick();
    QCOMPARE(f.notes().state().view, int(kViewBarLevels));
    f.Open(kMidi, kViewNotes);
    QCOMPARE(f.notes().state().view, int(kViewNotes));
    captionClick();
    QVERIFY(!f.notes().isVisible());
  }

  void barLevelsDrawClearAndOff() {
    Studio3 f;
    f.window->Grid()->SelectBars(2, 5);
    f.Open(kEffects, kViewBarLevels);
    // The grid's bar selection comes along.
    QCOMPARE(f.notes().state().selection.first, 2);
    QCOMPARE(f.notes().state().selection.last, 5);
    Song& song = f.studio.song;
    QCOMPARE(f.notes().state().scrollPos, 2);
    f.Drag(f.ValuePoint(2, 64), f.ValuePoint(5, 64));
    for (int b = 2; b <= 5; ++b) QCOMPARE(int(song.cell(b, kEffects)), 129 + 64);
    f.Drag(f.ValuePoint(8, 10), f.ValuePoint(12, 110));
    QCOMPARE(int(song.cell(10, kEffects)), 129 + 60);
    f.Shot("note-window-levels.png");
    // Dragging below the value area clears the levels.
    f.Drag(f.ValuePoint(3, -1), f.ValuePoint(4, -1));
    QCOMPARE(int(song.cell(3, kEffects)), 0);
    QCOMPARE(int(song.cell(4, kEffects)), 0);
    QCOMPARE(int(song.cell(5, kEffects)), 129 + 64);
    f.Click(f.ValuePoint(6, 30), Qt::RightButton);
    QCOMPARE(int(song.cell(6, kEffects)), int(kLevelOff));
    QCOMPARE(QString::fromStdString(UndoName(f.studio)),
             QStringLiteral("Track 2 Effect level change"));
    // "Play Selected Bars" hands the selection to the grid, growing the song to hold it.
    bool started = false;
    f.notes().hooks().startPlayback = [&started] { started = true; };
    f.SelectSteps(14, 17);
    f.Click(f.geo().ControlRect(NoteControl::kPlaySelected).center());
    QVERIFY(started);
    QCOMPARE(f.window->Grid()->FirstSelectedBar(), 14);
    QCOMPARE(f.window->Grid()->LastSelectedBar(), 17);
    QVERIFY(song.barCount() >= 19);
  }

  void marginsSetTheValueBand() {
    Studio3 f;
    f.Open(kEffects, kViewEnvelope);
    NoteGeometry g = f.geo();
    f.Click(g.ControlRect(NoteControl::kUseToolbox).center());
    QVERIFY(f.notes().toolbox()->isVisible());
    QVERIFY(f.notes().ToolboxFlag());
    const int lx = g.LeftMargin().center().x(), rx = g.RightMargin().center().x();
    // Near the top: the high value moves, and the right pair follows the left.
    f.Drag({lx, g.YOfValue(120)}, {lx, g.YOfValue(100)});
    const ValueBand& b = f.notes().state().band;
    QCOMPARE(b.highStart, 100);
    QCOMPARE(b.highEnd, 100);
    f.Drag({lx, g.YOfValue(5)}, {lx, g.YOfValue(110)});  // the low value stops at the high
    QCOMPARE(b.lowStart, 100);
    QCOMPARE(b.lowEnd, 100);
    f.Click({lx, g.YOfValue(50)}, Qt::RightButton);
    QCOMPARE(b.lowStart, 0);
    QCOMPARE(b.highEnd, 127);
    // The right margin moves its own pair only: a sloped band.
    f.Drag({rx, g.YOfValue(120)}, {rx, g.YOfValue(30)});
    QCOMPARE(b.highEnd, 30);
    QCOMPARE(b.highStart, 127);
    // Switching the toolbox off hides it.
    f.Click(g.ControlRect(NoteControl::kUseToolbox).center());
    QVERIFY(!f.notes().toolbox()->isVisible());
  }

  void clipboardAndEditMenu() {
    Studio3 f;
    f.Open(kMidi, kViewNotes);
    f.Activate();
    const Song& song = f.studio.song;
    f.Click(f.NoteAtPoint(1, 12));
    f.SelectSteps(0, 3);
    QCOMPARE(Text(*f.window, cmd::kCopy), QStringLiteral("&Copy Notes\tCtrl+C"));
    QVERIFY(!f.window->Action(cmd::kPaste)->isEnabled());
    QTest::keyClick(&f.notes(), Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(GetSequenceClip(f.studio).clipLength, 4);
    // A ruler selection of one bar may take the paste; of two bars it may not.
    f.SelectRulerBars(1, 1);
    QVERIFY(f.notes().CanPaste());
    f.window->RefreshMenus();
    QCOMPARE(Text(*f.window, cmd::kPaste), QStringLiteral("&Paste Notes\tCtrl+V"));
    QVERIFY(f.window->Action(cmd::kInsert)->isEnabled());
    f.SelectRulerBars(1, 2);
    QVERIFY(!f.notes().CanPaste());
    f.window->RefreshMenus();
    QVERIFY(!f.window->Action(cmd::kPaste)->isEnabled());
    f.SelectRulerBars(1, 1);
    f.window->RunCommand(cmd::kPaste);
    QVERIFY(NoteAt(song, kMidi, 1, 12, 1));
    QCOMPARE(QString::fromStdString(UndoName(f.studio)), QStringLiteral("Track 3 Note Paste"));
    // Clear through the menu, then undo it.
    f.SelectSteps(0, 3);
    f.window->RunCommand(cmd::kClear);
    QVERIFY(!NoteAt(song, kMidi, 0, 12, 1));
    f.window->RunCommand(cmd::kUndo);
    QVERIFY(NoteAt(song, kMidi, 0, 12, 1));
    // Up transposes the selection.
    QTest::keyClick(&f.notes(), Qt::Key_Up);
    QVERIFY(NoteAt(song, kMidi, 0, 13, 1));
    QCOMPARE(QString::fromStdString(UndoName(f.studio)), QStringLiteral("Track 3 Note Transpose"));
    // Ctrl+Z from the window reaches the main window's Undo.
    QTest::keyClick(&f.notes(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY(NoteAt(song, kMidi, 0, 12, 1));
    // The grid's own clipboard is untouched: the grid's items come back once it is active.
    QTest::keyClick(&f.notes(), Qt::Key_Escape);
    QVERIFY(!f.notes().isVisible());
  }

  void toolboxFillsFlipsAndMirrors() {
    Studio3 f;
    ConfigOf(f.studio).session.effectsPattern.envelope = 1;
    f.Open(kEffects, kViewEnvelope);
    EffectsToolbox* box = f.notes().toolbox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("Effects Toolbox"));
    f.SelectSteps(5, 5);
    QVERIFY(box->button(EffectsToolbox::kPattern)->isEnabled());
    QVERIFY(!box->button(EffectsToolbox::kMirror)->isEnabled());
    QVERIFY(!box->button(EffectsToolbox::kLine)->isEnabled());
    QVERIFY(box->button(EffectsToolbox::kNotes)->isEnabled());  // owner: the audio track
    f.SelectRulerBars(0, 0);
    box->shapeList()->setCurrentIndex(kWaveSine);
    box->cycleList()->setCurrentIndex(box->cycleList()->findText("1 bar"));
    QTest::mouseClick(box->button(EffectsToolbox::kPattern), Qt::LeftButton);
    const Song& song = f.studio.song;
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 0)), 63);
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 8)), 127);
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 24)), 0);
    QCOMPARE(QString::fromStdString(UndoName(f.studio)),
             QStringLiteral("Track 2 Envelope Pattern change"));
    QTest::mouseClick(box->button(EffectsToolbox::kFlip), Qt::LeftButton);
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 8)), 0);
    QTest::mouseClick(box->button(EffectsToolbox::kMirror), Qt::LeftButton);
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 23)), 0);  // step 8 mirrored in 0..31
    QCOMPARE(QString::fromStdString(UndoName(f.studio)), QStringLiteral("Track 2 Envelope Mirror"));
    f.window->RunCommand(cmd::kUndo);
    f.window->RunCommand(cmd::kUndo);
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 8)), 127);
    // Random greys the cycle list; the choices are remembered for next time.
    box->shapeList()->setCurrentIndex(kWaveRandom);
    QVERIFY(!box->cycleList()->isEnabled());
    f.notes().close();
    QVERIFY(!box->isVisible());
    QCOMPARE(ConfigOf(f.studio).session.effectsPattern.wavetype, int(kWaveRandom));
    QCOMPARE(ConfigOf(f.studio).session.effectsPattern.length1, 6);
  }

  void gridButtonsOpenTheViews() {
    Studio3 f;
    f.window->Grid()->SetShowDetails(true);
    f.window->resize(1500, 700);
    const QRect r = f.window->Grid()->ZoneRect(GridZone::kSequence, kEffects);
    QVERIFY(!r.isEmpty());
    // "Levels" on the left half, "Env" on the right, "+ Notes" on a source track.
    QTest::mouseClick(f.window->Grid(), Qt::LeftButton, Qt::NoModifier,
                      {r.left() + 6, r.center().y()});
    QTRY_VERIFY(f.notes().isVisible());
    QCOMPARE(f.notes().state().view, int(kViewBarLevels));
    QTest::mouseClick(f.window->Grid(), Qt::LeftButton, Qt::NoModifier,
                      {r.right() - 6, r.center().y()});
    QCOMPARE(f.notes().state().view, int(kViewEnvelope));
    const QRect m = f.window->Grid()->ZoneRect(GridZone::kSequence, kMidi);
    QTest::mouseClick(f.window->Grid(), Qt::LeftButton, Qt::NoModifier, m.center());
    QCOMPARE(f.notes().state().track, kMidi);
    QCOMPARE(f.notes().state().view, int(kViewNotes));
  }

  void resolutionAsksBeforeLosingPoints() {
    Studio3 f;
    Song& song = f.studio.song;
    song.envelopeRow(kEffects, 5)[0] = 40;  // a 6-bar envelope
    RecomputeSequenceLength(f.studio, kEffects);
    f.Open(kEffects, kViewEnvelope);
    const QPoint box = f.geo().ControlRect(NoteControl::kUse96ths).center();
    f.script.Answer(kAnswerCancel);
    f.Click(box);
    QCOMPARE(int(song.track(kEffects).use96ths), 0);
    QCOMPARE(QString::fromStdString(f.script.Last().text),
             QStringLiteral(
                 "This will lose some existing envelope information. Do you want to continue ?"));
    f.script.Answer(kAnswerOk);
    f.Click(box);
    QCOMPARE(int(song.track(kEffects).use96ths), 1);
    QCOMPARE(f.notes().state().stepsShown, 24);
    // Play mode and scale boxes cycle.
    f.Click(f.geo().ControlRect(NoteControl::kPlayMode).center());
    f.Click(f.geo().ControlRect(NoteControl::kScale).center());
    QCOMPARE(int(song.track(kEffects).envelopeMode), 1);
    QCOMPARE(int(song.track(kEffects).envelopeScale), 1);
  }

  void keysMoveBetweenSequencedTracks() {
    Studio3 f;
    Song& song = f.studio.song;
    SetNoteAt(song, kAudio, 0, 12, 0, true);
    SetNoteAt(song, kMidi, 0, 12, 0, true);
    f.Open(kAudio, kViewNotes);
    QTest::keyClick(&f.notes(), Qt::Key_PageDown);
    // The effects track has no envelope: the MIDI track is next.
    QCOMPARE(f.notes().state().track, kMidi);
    QTest::keyClick(&f.notes(), Qt::Key_PageUp);
    QCOMPARE(f.notes().state().track, kAudio);
    // The window's place is kept for the next time.
    f.notes().move(40, 50);
    QTest::keyClick(&f.notes(), Qt::Key_Escape);
    QVERIFY(!f.notes().isVisible());
    QCOMPARE(ConfigOf(f.studio).session.note.x, f.notes().x());
  }
};

QTEST_MAIN(NoteWindowTest)
#include "note_window_test.moc"
