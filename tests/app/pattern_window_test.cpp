// The pattern edit windows driven with the mouse and keys on the offscreen platform: opened and
// closed by the grid's right click, box clicks and drags where the geometry says and their
// undo, the eight-window limit, the sizes and the caption's size cycle, the bar labels'
// selection, copy and paste between windows, and the Edit menu. A screenshot is written to the
// build folder.
#include "app/pattern_window/pattern_window.h"

#include <QtTest>

#include "app/command_ids.h"
#include "app/grid_actions.h"
#include "app/track_grid.h"
#include "app_fixture.h"
#include "edit/pattern_edits.h"
#include "edit/sequence_clip.h"
#include "edit/undo.h"
#include "sequences/sequence_store.h"
#include "shot_path.h"
#include "song/config.h"
#include "song/song_model.h"

using namespace kv;

namespace {

constexpr int kCutoff = 10;

// Nine MIDI tracks (0..8) in "Pattern" play mode at 1/8 bar, and a cutoff sequence.
struct PatternTracks : AppFixture {
  PatternTracks() {
    SetBarCount(studio, 8, 1);
    for (int t = 0; t < 9; ++t) {
      ChangeTrackKind(studio, t, kTypeMidi);
      SetLength(t, 8);
    }
    ChangeTrackKind(studio, 9, kTypeAudioFile);  // the cutoff's owner
    ChangeTrackKind(studio, kCutoff, kTypeCutoff);
    ClearUndo(studio);
    window->show();
  }
  void SetLength(int track, int n) {
    TrackRecord& r = studio.song.track(track);
    r.noteLength = static_cast<uint16_t>(n);
    r.patternMode = 1;
    r.multiplier = 1;
  }
  PatternWindows& windows() { return *window->Patterns(); }
  PatternWindow& Open(int track) {
    if (!windows().WindowFor(track)) windows().Toggle(track);
    PatternWindow* w = windows().WindowFor(track);
    if (!w) qFatal("no pattern window for track %d", track);
    return *w;
  }
  static QPoint BoxPoint(PatternWindow& w, int row, int box) {
    return w.Geometry().BoxRect(row, box).center();
  }
  static QPoint LabelPoint(PatternWindow& w, int row) {
    return w.Geometry().LabelRect(row).center();
  }
  void Click(PatternWindow& w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(&w, button, Qt::NoModifier, at);
  }
  void Drag(PatternWindow& w, QPoint from, QPoint to) {
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&w, to);
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, to);
  }
  static void CaptionRightClick(PatternWindow& w) {
    QMouseEvent e(QEvent::NonClientAreaMouseButtonPress, QPointF(10, -5), QPointF(10, -5),
                  Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
  }
  bool Hit(int track, int bar, int step) { return NoteAt(studio.song, track, bar, 12, step); }
};

}  // namespace

class PatternWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void boxesSwitchTheirStepsAndUndo() {
    PatternTracks f;
    PatternWindow& w = f.Open(0);
    QCOMPARE(w.windowTitle(), QStringLiteral("Track 1 - Midi 1"));
    QCOMPARE(w.Geometry().boxes, 8);
    // Box 3 of a 1/8-bar pattern is step 12.
    f.Click(w, PatternTracks::BoxPoint(w, 0, 3));
    QVERIFY(f.Hit(0, 0, 12));
    QCOMPARE(QString::fromStdString(UndoName(f.studio)), QStringLiteral("Track 1 Pattern change"));
    // A drag from an empty box sets every box it passes, in one undo step; from a set box it
    // clears.
    f.Drag(w, PatternTracks::BoxPoint(w, 1, 0), PatternTracks::BoxPoint(w, 1, 5));
    QVERIFY(f.Hit(0, 1, 0));
    QVERIFY(f.Hit(0, 1, 20));
    QCOMPARE(int(f.studio.song.track(0).sequenceLength), 2);
    f.Click(w, PatternTracks::BoxPoint(w, 0, 3));
    QVERIFY(!f.Hit(0, 0, 12));
    f.window->RunCommand(cmd::kUndo);
    QVERIFY(f.Hit(0, 0, 12));
    f.window->RunCommand(cmd::kUndo);
    QVERIFY(!f.Hit(0, 1, 0));
    QVERIFY(!f.Hit(0, 1, 20));
    QCOMPARE(int(f.studio.song.track(0).sequenceLength), 1);

    // 1/32 bar: two lines, the lower line's first box is step 1.
    f.SetLength(1, 32);
    PatternWindow& fine = f.Open(1);
    QVERIFY(fine.Geometry().TwoLines());
    f.Click(fine, PatternTracks::BoxPoint(fine, 0, 1));
    QVERIFY(f.Hit(1, 0, 1));
    QVERIFY(fine.Geometry().BoxRect(0, 1).top() > fine.Geometry().BoxRect(0, 0).top());
    for (int box : {0, 4, 8, 12, 16, 22, 24, 28})
      f.Click(fine, PatternTracks::BoxPoint(fine, 0, box));
    for (int box : {0, 6, 8, 14}) f.Click(fine, PatternTracks::BoxPoint(fine, 1, box));
    fine.grab().save(ShotPath(KORVELLA_SHOTS, "pattern-window.png"));
  }

  void ninthWindowIsRefused() {
    PatternTracks f;
    for (int t = 0; t < 8; ++t) QVERIFY(f.windows().Toggle(t));
    for (int t = 0; t < 8; ++t) QVERIFY(f.windows().WindowFor(t));
    QVERIFY(!f.windows().Toggle(8));
    QVERIFY(!f.windows().WindowFor(8));
    // A toggle closes the open one, which frees its slot for the ninth.
    QVERIFY(f.windows().Toggle(3));
    QVERIFY(!f.windows().WindowFor(3));
    QVERIFY(f.windows().Toggle(8));
    QCOMPARE(f.windows().WindowFor(8)->slot(), 3);
    // A track that is not in "Pattern" mode gets none.
    f.studio.song.track(3).patternMode = 0;
    QVERIFY(!f.windows().Toggle(3));
  }

  void gridRightClickTogglesAndModeChangeCloses() {
    PatternTracks f;
    f.window->Grid()->SetShowDetails(true);
    f.window->resize(1500, 700);
    const QRect r = f.window->Grid()->ZoneRect(GridZone::kSequence, 2);
    QVERIFY(!r.isEmpty());
    QTest::mouseClick(f.window->Grid(), Qt::RightButton, Qt::NoModifier, r.center());
    QTRY_VERIFY(f.windows().WindowFor(2));
    QTest::mouseClick(f.window->Grid(), Qt::RightButton, Qt::NoModifier, r.center());
    QTRY_VERIFY(!f.windows().WindowFor(2));
    // Choosing "Notes" play mode closes the window; so does Esc.
    f.Open(2);
    ChoosePlayMode(f.studio, 2, 10);  // a "Notes" row
    QCOMPARE(int(f.studio.song.track(2).patternMode), 0);
    QVERIFY(!f.windows().WindowFor(2));
    PatternWindow& w = f.Open(4);
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
  }

  void sizesTitlesAndCaptionCycle() {
    PatternTracks f;
    PatternWindow& full = f.Open(0);
    QCOMPARE(full.rows(), 16);  // autosize off
    QCOMPARE(full.size(), PatternWindowSize(16));
    QCOMPARE(PatternWindowSize(4).height() + 22, 132);
    QCOMPARE(PatternWindowSize(8).height() + 22, 236);
    QCOMPARE(PatternWindowSize(16).height() + 22, 444);
    // A one-bar sequence: the caption goes 16 → 4 → 8 → 16.
    PatternTracks::CaptionRightClick(full);
    QCOMPARE(full.rows(), 4);
    QCOMPARE(full.size(), PatternWindowSize(4));
    PatternTracks::CaptionRightClick(full);
    QCOMPARE(full.rows(), 8);
    PatternTracks::CaptionRightClick(full);
    QCOMPARE(full.rows(), 16);
    // Autosize: a six-bar sequence shows 8 rows; from 16 the cycle goes to 8.
    ConfigOf(f.studio).options.autoSize = true;
    SetNoteAt(f.studio.song, 1, 5, 12, 0, true);
    RecomputeSequenceLength(f.studio, 1);
    QCOMPARE(f.Open(1).rows(), 8);
    QCOMPARE(NextPatternRows(16, 6), 8);
    QCOMPARE(NextPatternRows(16, 9), 16);
    QCOMPARE(f.Open(2).rows(), 4);
    // A cutoff sequence is named by the effect it cuts.
    QCOMPARE(f.Open(kCutoff).windowTitle(), QStringLiteral("Track 11 - Hi Filter"));
  }

  void labelsSelectCopyAndPasteBetweenWindows() {
    PatternTracks f;
    Song& song = f.studio.song;
    SetNoteAt(song, 0, 0, 12, 0, true);
    SetNoteAt(song, 0, 1, 12, 4, true);
    SetNoteAt(song, 0, 1, 12, 6, true);  // off the 1/8 grid: not pasted
    SetNoteAt(song, 1, 0, 12, 8, true);
    PatternWindow& a = f.Open(0);
    PatternWindow& b = f.Open(1);
    // Select bars 1..2 by dragging over the labels, copy with a right click on a label.
    f.Drag(a, PatternTracks::LabelPoint(a, 0), PatternTracks::LabelPoint(a, 1));
    QVERIFY(f.windows().Holds(&a));
    QCOMPARE(f.windows().lastSelected(), 1);
    f.Click(a, PatternTracks::LabelPoint(a, 3), Qt::RightButton);
    QCOMPARE(GetSequenceClip(f.studio).clipLength, 64);
    // A right click on the other window's bar 1 label selects it and pastes there, moving
    // what was there on.
    f.Click(b, PatternTracks::LabelPoint(b, 0), Qt::RightButton);
    QVERIFY(f.windows().Holds(&b));
    QVERIFY(!f.windows().Holds(&a));
    QVERIFY(f.Hit(1, 0, 0));
    QVERIFY(f.Hit(1, 1, 4));
    QVERIFY(!f.Hit(1, 1, 6));
    QVERIFY(f.Hit(1, 2, 8));
    QCOMPARE(QString::fromStdString(UndoName(f.studio)), QStringLiteral("Track 2 Pattern Paste"));
    // The Edit menu reads "Pattern" while the window holding the selection is active.
    b.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&b));
    f.window->RefreshMenus();
    QCOMPARE(f.window->Action(cmd::kClear)->text(), QStringLiteral("Clea&r Pattern\tCtrl+K"));
    QVERIFY(f.window->Action(cmd::kPaste)->isEnabled());
    f.window->RunCommand(cmd::kClear);
    QVERIFY(!f.Hit(1, 0, 0));
    QCOMPARE(QString::fromStdString(UndoName(f.studio)), QStringLiteral("Track 2 Pattern Clear"));
    f.window->RunCommand(cmd::kUndo);
    QVERIFY(f.Hit(1, 0, 0));
    // Cut takes the bar out: the later bars move up.
    f.window->RunCommand(cmd::kCut);
    QVERIFY(f.Hit(1, 0, 4));
    QVERIFY(f.Hit(1, 1, 8));
    // A left click on a selected label drops the selection; the menu greys.
    f.Click(b, PatternTracks::LabelPoint(b, 0));
    QVERIFY(!f.windows().Holds(&b));
    f.window->RefreshMenus();
    QVERIFY(!f.window->Action(cmd::kCopy)->isEnabled());
  }

  void pasteChecksTheClipboard() {
    PatternTracks f;
    PatternWindow& w = f.Open(0);
    GetSequenceClip(f.studio) = SequenceClip{};
    f.Click(w, PatternTracks::LabelPoint(w, 0), Qt::RightButton);
    QCOMPARE(QString::fromStdString(f.script.Last().text), QStringLiteral("Nothing to paste."));
    // A clip of 3/4 bars does not fit a 32-step track.
    SequenceClip& clip = GetSequenceClip(f.studio);
    clip.clipType = kClipNotes;
    clip.clipLength = 24;
    clip.clipStepsPerBar = 24;
    clip.notes.assign(1, NoteBar{});
    f.windows().Deselect();
    f.Click(w, PatternTracks::LabelPoint(w, 0), Qt::RightButton);
    QCOMPARE(QString::fromStdString(f.script.Last().text),
             QStringLiteral("Wrong type of data to paste."));
    // Two bars do not fit at bar 16.
    CopyPatternBars(f.studio, 1, 0, 1);
    f.windows().Deselect();
    f.Click(w, PatternTracks::LabelPoint(w, 15), Qt::RightButton);
    QCOMPARE(QString::fromStdString(f.script.Last().text),
             QStringLiteral("Not enough room to paste !"));
    QCOMPARE(f.script.Last().title, std::string("Korvella"));
  }
};

QTEST_MAIN(PatternWindowTest)
#include "pattern_window_test.moc"
