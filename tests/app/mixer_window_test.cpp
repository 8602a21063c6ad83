// The "Volume Settings" and "Pan Settings" windows driven with the mouse on the offscreen
// platform: opened from the Utilities menu, sliders dragged where the geometry says, the change
// re-rendering the track and undone, scrolling past eight strips, the remembered position and
// Esc. A screenshot of each window is written to the build folder.
#include "app/mixer_window/mixer_window.h"

#include <QScrollBar>
#include <QtTest>

#include "app/command_ids.h"
#include "app_fixture.h"
#include "edit/undo.h"
#include "shot_path.h"
#include "song/config.h"
#include "song/song_model.h"

using namespace kv;

namespace {

// Twelve MIDI tracks (1..12) after an effects track (0), which has no strip.
struct TwelveTracks : AppFixture {
  TwelveTracks() {
    SetBarCount(studio, 4, 1);
    ChangeTrackKind(studio, 0, kTypeEffects);
    for (int t = 1; t <= 12; ++t) {
      ChangeTrackKind(studio, t, kTypeMidi);
      studio.song.track(t).volume = static_cast<uint8_t>(100 + t);
      studio.song.track(t).pan = 0;
    }
    ClearUndo(studio);
    EditHooks& e = GetEditHooks(studio);
    auto invalidate = e.invalidateTrack;
    e.invalidateTrack = [this, invalidate](int track) {
      invalidated.push_back(track);
      if (invalidate) invalidate(track);
    };
    window->show();
  }
  MixerWindow& Open(int kind) {
    window->RunCommand(kind == kMixerVolume ? cmd::kVolumeSettings : cmd::kPanSettings);
    return *window->Mixer(kind);
  }
  // The point of shown row `row` with the slider at x.
  static QPoint At(int row, int x) { return {x, row * kMixerRowHeight + 14}; }
  void Drag(MixerWindow& m, int row, int fromX, int toX) {
    QTest::mousePress(&m, Qt::LeftButton, Qt::NoModifier, At(row, fromX));
    QTest::mouseMove(&m, At(row, toX));
    QTest::mouseRelease(&m, Qt::LeftButton, Qt::NoModifier, At(row, toX));
  }
  void Shot(MixerWindow& m, const char* name) { m.grab().save(ShotPath(KORVELLA_SHOTS, name)); }
  std::vector<int> invalidated;
};

}  // namespace

class MixerWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void SliderValuesFollowThePointer() {
    struct Case {
      int kind, x, old, value;
    } cases[] = {
        {kMixerVolume, 90, 50, 0},   {kMixerVolume, 85, 50, 0},  {kMixerVolume, 217, 0, 127},
        {kMixerVolume, 400, 0, 127}, {kMixerVolume, 150, 0, 60}, {kMixerPan, 85, 0, -127},
        {kMixerPan, 217, 0, 127},    {kMixerPan, 154, 0, 1},     {kMixerPan, 153, 0, -1},
        {kMixerPan, 155, 1, 2},      {kMixerPan, 155, 0, 3},     {kMixerPan, 154, -1, 0},
    };
    for (const Case& c : cases) {
      QCOMPARE(MixerSliderValue(c.kind, c.x, c.old), c.value);
    }
    // Presses left of the sliders or in the gap at the top of a row take nothing.
    QCOMPARE(MixerRowAt(60, 14), -1);
    QCOMPARE(MixerRowAt(85, 7), -1);
    QCOMPARE(MixerRowAt(85, 8), 0);
    QCOMPARE(MixerRowAt(227, 24 * 7 + 8), 7);
    QCOMPARE(MixerRowAt(228, 14), -1);
  }

  void VolumeDragReRendersAndUndoes() {
    TwelveTracks f;
    MixerWindow& m = f.Open(kMixerVolume);
    QVERIFY(m.isVisible());
    QCOMPARE(m.windowTitle(), QStringLiteral("Volume Settings"));
    // Twelve strips: eight shown and a scroll bar over the other four.
    QCOMPARE(static_cast<int>(m.strips().size()), 12);
    QVERIFY(m.scrollBar()->isVisible());
    QCOMPARE(m.scrollBar()->minimum(), 0);
    QCOMPARE(m.scrollBar()->maximum(), 4);
    QCOMPARE(m.height(), kMixerRowHeight * 8 + 8);
    f.Shot(m, "mixer-volume.png");

    // A press left of the slider changes nothing.
    QTest::mouseClick(&m, Qt::LeftButton, Qt::NoModifier, TwelveTracks::At(0, 60));
    QCOMPARE(int{f.studio.song.track(1).volume}, 101);
    QCOMPARE(QString::fromStdString(UndoName(f.studio)), QString());

    f.invalidated.clear();
    QTest::mousePress(&m, Qt::LeftButton, Qt::NoModifier, TwelveTracks::At(0, 85));
    QCOMPARE(int{f.studio.song.track(1).volume}, 0);
    QCOMPARE(m.dragTrack(), 1);
    QTest::mouseMove(&m, TwelveTracks::At(0, 90 + 64));
    QCOMPARE(int{f.studio.song.track(1).volume}, 64);
    // Only the held track moves, and nothing is rendered again until it is let go.
    QCOMPARE(int{f.studio.song.track(2).volume}, 102);
    QVERIFY(f.invalidated.empty());
    QTest::mouseRelease(&m, Qt::LeftButton, Qt::NoModifier, TwelveTracks::At(0, 90 + 64));
    QCOMPARE(m.dragTrack(), -1);
    QVERIFY(f.invalidated == std::vector<int>{1});
    QVERIFY(f.studio.song.modified);
    QCOMPARE(QString::fromStdString(UndoName(f.studio)), QStringLiteral("Track 2 Level change"));

    f.window->RunCommand(cmd::kUndo);
    QCOMPARE(int{f.studio.song.track(1).volume}, 101);
    QCOMPARE(QString::fromStdString(UndoName(f.studio)), QString());
  }

  void PanSlidersStepByOneAndScroll() {
    TwelveTracks f;
    MixerWindow& m = f.Open(kMixerPan);
    QCOMPARE(m.windowTitle(), QStringLiteral("Pan Settings"));
    // Scrolled to the end, the first row is the fifth strip: track 5 (index 5).
    m.scrollBar()->setValue(4);
    QCOMPARE(m.firstRow(), 4);
    // Pan 0 sits between two pixels: the one to its right gives 1, not 2.
    const int right = MixerSliderX(kMixerPan, 0) + 1;
    f.Drag(m, 0, right, right);
    QCOMPARE(int{f.studio.song.track(5).pan}, 1);
    QCOMPARE(int{f.studio.song.track(1).pan}, 0);
    f.Drag(m, 7, 40, 300);
    QCOMPARE(int{f.studio.song.track(12).pan}, 0);  // x = 40 misses the slider
    f.Drag(m, 7, 100, 300);
    QCOMPARE(int{f.studio.song.track(12).pan}, 127);
    f.Shot(m, "mixer-pan.png");
    f.window->RunCommand(cmd::kUndo);
    QCOMPARE(int{f.studio.song.track(12).pan}, 0);
    QCOMPARE(QString::fromStdString(UndoName(f.studio)), QStringLiteral("Track 6 Pan change"));
  }

  void TogglesAndRemembersItsPlace() {
    TwelveTracks f;
    MixerWindow& m = f.Open(kMixerVolume);
    QCOMPARE(m.pos(), QPoint(100, 100));
    QCOMPARE(f.Open(kMixerPan).pos(), QPoint(100, 124));
    m.move(140, 180);
    QTRY_COMPARE(m.pos(), QPoint(140, 180));
    f.Open(kMixerVolume);
    QVERIFY(!m.isVisible());
    QCOMPARE(ConfigOf(f.studio).session.mixers[0].x, 140);
    f.Open(kMixerVolume);
    QVERIFY(m.isVisible());
    QCOMPARE(m.pos(), QPoint(140, 180));
    QTest::keyClick(&m, Qt::Key_Escape);
    QVERIFY(!m.isVisible());
  }

  void RedrawnWhenLevelsChangeElsewhere() {
    TwelveTracks f;
    MixerWindow& m = f.Open(kMixerVolume);
    // A track that becomes a source track gains a strip; the window grows no scroll range
    // beyond what its strips need.
    ChangeTrackKind(f.studio, 13, kTypeMidi);
    CallHook(GetEditHooks(f.studio).redrawMixer);
    QCOMPARE(static_cast<int>(m.strips().size()), 13);
    QCOMPARE(m.scrollBar()->maximum(), 5);
  }
};

QTEST_MAIN(MixerWindowTest)
#include "mixer_window_test.moc"
