// The studio with the demo song: undoing a tempo change while playing puts the tracks' lengths
// back and plays on at the old tempo, Level Detect is undone like any edit, and a track whose
// sample is missing opens with its name drawn in the warning colour.
#include <QImage>
#include <QLineEdit>
#include <QtTest>
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

#include "app/command_ids.h"
#include "app/grid_theme.h"
#include "app/track_grid.h"
#include "app_fixture.h"
#include "edit/undo.h"
#include "song/song_file.h"
#include "song/song_model.h"

using namespace kv;

namespace {

namespace fs = std::filesystem;

// This is the demo song path, supplied by the build through the KORVELLA_DEMO_SONG macro; its
// sample files sit in the same folder.
const fs::path kDemo = KORVELLA_DEMO_SONG;

// The choice is queued before the Open command runs, and the command's file dialog takes it.
void Open(AppFixture& f, const std::string& path) {
  f.script.ChooseFile(path);
  f.window->RunCommand(cmd::kOpen);
}

// Takes a snapshot of every track's note length, for comparison before and after a tempo change.
std::array<uint16_t, kMaxTracks> NoteLengths(const Song& song) {
  std::array<uint16_t, kMaxTracks> lengths{};
  for (int t = 0; t < kMaxTracks; ++t) lengths[t] = song.track(t).noteLength;
  return lengths;
}

// Returns the first audio-file track whose file name part matches name, or -1 if none does.
int TrackOf(const Song& song, const char* name) {
  for (int t = 0; t < kMaxTracks; ++t)
    if (IsAudioFileTrack(song, t) && FileNamePart(song.track(t).fileName) == name) return t;
  return -1;
}

// Shows the window at a fixed size and waits for it to be exposed, returning false if that does
// not happen in time.
bool Show(MainWindow& w) {
  w.resize(1500, 800);
  w.show();
  return QTest::qWaitForWindowExposed(&w);
}

// Pixels of the missing-sample colour in a track's name column.
int WarningPixels(TrackGrid& grid, int track) {
  // Only pixels exactly equal to the warning colour are counted.
  const QImage image = grid.grab().toImage();
  const QRect r = grid.ZoneRect(GridZone::kName, track);
  const QColor warn = grid_theme::Missing();
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (image.pixelColor(x, y) == warn) ++n;
  return n;
}

}  // namespace

class StudioSongsTest : public QObject {
  Q_OBJECT

 private slots:
  void UndoOfATempoChangeWhilePlayingAppliesTheOldTempoFully();
  void TempoAndFrequencyButtonsWhilePlayingPlayOnAtTheNewSettings();
  void LevelDetectCanBeUndone();
  void MissingSampleIsNamedOnceAndShownInTheWarningColour();
};

// The tempo is typed as tempo/20 and stored as ten times the typed value, so a tempo of 1200 is
// typed as 60 and becomes 600. Undo must then restore the tempo, every note length and the mixer's
// samples per bar, all while playback continues.
void StudioSongsTest::UndoOfATempoChangeWhilePlayingAppliesTheOldTempoFully() {
  AppFixture f;
  MainWindow& w = *f.window;
  QVERIFY(Show(w));
  Open(f, kDemo.string());
  const Song& song = f.studio.song;
  const uint16_t tempo = song.settings.tempo;
  const auto lengths = NoteLengths(song);
  // 1 is the result expected when playback starts.
  QCOMPARE(w.StartSongPlayback(), 1);

  TrackGrid& grid = *w.Grid();
  QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier,
                    grid.ZoneRect(GridZone::kTempo).center());
  QLineEdit* edit = grid.valueEditor();
  QVERIFY(edit->isVisible());
  edit->selectAll();
  QTest::keyClicks(edit, QString::number(tempo / 20));
  QTest::keyClick(edit, Qt::Key_Return);
  QCOMPARE(int(song.settings.tempo), tempo / 20 * 10);
  QVERIFY(NoteLengths(song) != lengths);
  QVERIFY(IsPlaying(f.studio));

  w.RunCommand(cmd::kUndo);
  QCOMPARE(song.settings.tempo, tempo);
  QVERIFY(NoteLengths(song) == lengths);
  QVERIFY(IsPlaying(f.studio));
  QCOMPARE(MixerOf(f.studio).samplesPerBar, SamplesPerBar(song));
  w.StopSongPlayback();
}

// The tempo arrows and the frequency display change the bar length or the rate: playback goes
// on at the new settings instead of streaming bars of the old length.
void StudioSongsTest::TempoAndFrequencyButtonsWhilePlayingPlayOnAtTheNewSettings() {
  AppFixture f;
  MainWindow& w = *f.window;
  QVERIFY(Show(w));
  Open(f, kDemo.string());
  const Song& song = f.studio.song;
  TrackGrid& grid = *w.Grid();
  QCOMPARE(w.StartSongPlayback(), 1);
  const struct {
    GridZone zone;
    Qt::MouseButton button;
  } presses[] = {{GridZone::kTempoUp, Qt::LeftButton},
                 {GridZone::kTempoDown, Qt::LeftButton},
                 {GridZone::kTempoDown, Qt::LeftButton},
                 {GridZone::kFrequency, Qt::RightButton},
                 {GridZone::kFrequency, Qt::LeftButton}};
  for (const auto& press : presses) {
    const SongSettings before = song.settings;
    QTest::mouseClick(&grid, press.button, Qt::NoModifier, grid.ZoneRect(press.zone).center());
    // Each press must change the settings in some way, which is checked by comparing the whole
    // struct byte for byte.
    QVERIFY(std::memcmp(&before, &song.settings, sizeof before) != 0);
    QVERIFY(IsPlaying(f.studio));
    QCOMPARE(MixerOf(f.studio).samplesPerBar, SamplesPerBar(song));
    QCOMPARE(MixerOf(f.studio).rate, static_cast<int>(PlaybackRate(song.settings.frequency)));
  }
  w.StopSongPlayback();
}

// A known master volume and a two-bar selection are set first. This gives the command something to
// change and gives undo a value to restore.
void StudioSongsTest::LevelDetectCanBeUndone() {
  AppFixture f;
  MainWindow& w = *f.window;
  Open(f, kDemo.string());
  Song& song = f.studio.song;
  song.settings.masterVolume = 17;
  song.firstSelectedBar = 0;
  song.lastSelectedBar = 1;
  w.RunCommand(cmd::kLevelDetect);
  QVERIFY(song.settings.masterVolume != 17);
  QCOMPARE(QString::fromStdString(UndoName(f.studio)), QStringLiteral("Level Detect"));
  w.RunCommand(cmd::kUndo);
  QCOMPARE(int(song.settings.masterVolume), 17);
}

void StudioSongsTest::MissingSampleIsNamedOnceAndShownInTheWarningColour() {
  AppFixture f;
  MainWindow& w = *f.window;
  QVERIFY(Show(w));
  const fs::path folder = f.Path("copy");
  fs::create_directories(folder);
  // The demo folder is copied without snare.wav, so the copied song has exactly one missing
  // sample.
  for (const auto& entry : fs::directory_iterator(kDemo.parent_path()))
    if (entry.path().filename() != "snare.wav")
      fs::copy_file(entry.path(), folder / entry.path().filename());
  Open(f, (folder / "demo.trk").string());
  const Song& song = f.studio.song;
  QCOMPARE(QString::fromStdString(song.title), QStringLiteral("demo.trk"));
  // rfind at position 0 is a prefix test. Only messages that start with the not-found text count,
  // and there must be exactly one.
  const auto reported = std::count_if(
      f.script.messages.begin(), f.script.messages.end(),
      [](const ScriptedUser::Message& m) { return m.text.rfind(kMsgSamplesNotFound, 0) == 0; });
  QCOMPARE(int(reported), 1);
  const int snare = TrackOf(song, "snare.wav");
  const int kick = TrackOf(song, "kick.wav");
  QVERIFY(snare >= 0 && kick >= 0);
  // The snare track's name has warning pixels, while the kick track's name has none.
  QVERIFY(WarningPixels(*w.Grid(), snare) > 0);
  QCOMPARE(WarningPixels(*w.Grid(), kick), 0);
}

QTEST_MAIN(StudioSongsTest)
#include "studio_songs_test.moc"
