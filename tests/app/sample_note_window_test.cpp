// The sample note windows driven on the offscreen platform: minimising the note window leaves
// one on the same track and view and maximising it brings the note window back, the eight-slot
// limit, and editing at half scale (a note click, an envelope drag, the caption's view switch)
// with its undo. Clicks land where the half-size geometry says; a screenshot is written to the
// build folder.
#include <QtTest>

#include "app/command_ids.h"
#include "app/note_window/note_window.h"
#include "app/note_window/sample_note_windows.h"
#include "app/track_grid.h"
#include "app_fixture.h"
#include "edit/undo.h"
#include "sequences/sequence_store.h"
#include "shot_path.h"
#include "song/config.h"
#include "song/song_model.h"

using namespace kv;

namespace {

constexpr int kAudio = 0, kEffects = 5;

struct SampleNotes : AppFixture {
  SampleNotes() {
    Song& song = studio.song;
    SetBarCount(studio, 16, 1);
    MakeNoteTrack(kAudio);
    for (int t = 1; t < kEffects; ++t) ChangeTrackKind(studio, t, kTypeMidi);
    ChangeTrackKind(studio, kEffects, kTypeEffects);
    song.track(kEffects).effect = 7;
    for (int t = kEffects + 1; t < 12; ++t) ChangeTrackKind(studio, t, kTypeMidi);
    ClearUndo(studio);
    window->show();
  }
  NoteWindow& notes() { return *window->Notes(); }
  SampleNoteWindows& samples() { return *window->SampleNotes(); }
  static void CaptionRightClick(QWidget& w) {
    QMouseEvent e(QEvent::NonClientAreaMouseButtonPress, QPointF(10, -5), QPointF(10, -5),
                  Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
  }
};

}  // namespace

class SampleNoteWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void minimiseAndMaximiseKeepTrackAndView() {
    SampleNotes f;
    emit f.window->Grid()->editSequenceRequested(kEffects, kViewEnvelope);
    QVERIFY(f.notes().isVisible());
    f.notes().setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(f.samples().WindowFor(kEffects));
    QVERIFY(!f.notes().isVisible());
    NoteWindow& small = *f.samples().WindowFor(kEffects);
    QVERIFY(small.IsSampleWindow());
    QCOMPARE(small.objectName(), QStringLiteral("KVSNOTE"));
    QCOMPARE(small.state().view, int(kViewEnvelope));
    QCOMPARE(small.windowTitle(), f.notes().windowTitle());
    // Half the note window's size.
    const QSize full = PreferredNoteWindowSize(kViewEnvelope, false);
    QVERIFY(small.width() < full.width() * 2 / 3);
    QVERIFY(small.height() < full.height() * 2 / 3);
    small.setWindowState(Qt::WindowMaximized);
    QTRY_VERIFY(f.notes().isVisible());
    QVERIFY(!f.samples().WindowFor(kEffects));
    QCOMPARE(f.notes().state().track, kEffects);
    QCOMPARE(f.notes().state().view, int(kViewEnvelope));
  }

  void ninthWindowIsRefused() {
    SampleNotes f;
    for (int t = 1; t <= 8; ++t) QVERIFY(f.samples().Open(t, 0, 0) >= 0);
    QCOMPARE(f.samples().Open(9, 0, 0), -1);
    QVERIFY(!f.samples().WindowFor(9));
    // A track that has a window keeps it: opening it again takes the same slot.
    const int slot = f.samples().WindowFor(4)->sampleSlot();
    QCOMPARE(f.samples().Open(4, 0, 0), slot);
    // Minimising the note window with all eight open leaves no window; the note window closes.
    emit f.window->Grid()->editSequenceRequested(10, kViewNotes);
    f.notes().setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!f.notes().isVisible());
    QVERIFY(!f.samples().WindowFor(10));
    // Esc closes one, freeing its slot.
    QTest::keyClick(f.samples().WindowFor(4), Qt::Key_Escape);
    QCOMPARE(f.samples().Open(9, 0, 0), slot);
  }

  void editingAtHalfScaleAndUndo() {
    SampleNotes f;
    const Song& song = f.studio.song;
    f.samples().Open(kAudio, 2, kTypeAudioFile);
    NoteWindow& w = *f.samples().Window(2);
    QCOMPARE(w.state().view, int(kViewNotes));
    NoteGeometry g = w.Geometry();
    QCOMPARE(g.left, 12);
    const int tune[][2] = {{0, 12}, {4, 16}, {8, 19}, {12, 24}, {16, 19}, {20, 16}, {28, 7}};
    for (const auto& n : tune)
      QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier,
                        {g.CenterOfStep(n[0]), g.YOfRow(n[1]) + g.rowHeight / 2});
    QVERIFY(NoteAt(song, kAudio, 0, 24, 12));
    QCOMPARE(QString::fromStdString(UndoName(f.studio)), QStringLiteral("Track 1 Note change"));
    w.grab().save(ShotPath(KORVELLA_SHOTS, "sample-note-window.png"));
    f.window->RunCommand(cmd::kUndo);
    QVERIFY(!NoteAt(song, kAudio, 0, 7, 28));
    // The note window open on the same track shows the edit too.
    emit f.window->Grid()->editSequenceRequested(kAudio, kViewNotes);
    QVERIFY(f.notes().isVisible());

    // An envelope drawn at one pixel per value; the caption switches to the bar levels.
    f.samples().Open(kEffects, 3, 2);
    NoteWindow& e = *f.samples().Window(3);
    g = e.Geometry();
    QTest::mousePress(&e, Qt::LeftButton, Qt::NoModifier, {g.CenterOfStep(2), g.YOfValue(100)});
    QTest::mouseMove(&e, {g.CenterOfStep(10), g.YOfValue(20)});
    QTest::mouseRelease(&e, Qt::LeftButton, Qt::NoModifier, {g.CenterOfStep(10), g.YOfValue(20)});
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 2)), 100);
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 6)), 60);
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 10)), 20);
    SampleNotes::CaptionRightClick(e);
    QCOMPARE(e.state().view, int(kViewBarLevels));
    SampleNotes::CaptionRightClick(e);
    QCOMPARE(e.state().view, int(kViewEnvelope));
    // Undo takes back the level that made the envelope heard, then the drag.
    f.window->RunCommand(cmd::kUndo);
    f.window->RunCommand(cmd::kUndo);
    QCOMPARE(int(EnvelopeAt(song, kEffects, 0, 6)), int(kNoPoint));
    // The window's place is kept for its slot.
    e.move(200, 210);
    QTest::keyClick(&e, Qt::Key_Escape);
    QVERIFY(!e.isVisible());
    QCOMPARE(ConfigOf(f.studio).session.noteWindows[3].x, e.x());
  }
};

QTEST_MAIN(SampleNoteWindowTest)
#include "sample_note_window_test.moc"
