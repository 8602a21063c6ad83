// The Utilities menu's song commands driven through the real main window: the shortcuts and
// items reach them, the Edit menu offers their undo, and Copy Song Files goes through the
// file dialog and the question to go on with the copy.
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/command_ids.h"
#include "app/track_grid.h"
#include "app_fixture.h"
#include "song/song_model.h"

using namespace kv;

namespace {

const std::string kDemo = KORVELLA_DEMO_SONG;

void OpenDemo(AppFixture& f) {
  f.script.ChooseFile(kDemo);
  f.window->RunCommand(cmd::kOpen);
}

QString UndoText(MainWindow& w) {
  w.RefreshMenus();
  return w.Action(cmd::kUndo)->text();
}

std::vector<TrackRecord> Tracks(const Song& song) {
  return std::vector<TrackRecord>(song.tracks.begin(), song.tracks.end());
}

bool SameTracks(const std::vector<TrackRecord>& a, const std::vector<TrackRecord>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

}  // namespace

class UtilitiesMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void ShortcutsRewriteTheSongAndUndo();
  void ConvertSetSplitsTheSelectedSet();
  void CopySongFilesAsksToGoOnWithTheCopy();
};

void UtilitiesMenuTest::ShortcutsRewriteTheSongAndUndo() {
  AppFixture f;
  MainWindow& w = *f.window;
  w.show();
  OpenDemo(f);
  Song& song = f.studio.song;
  struct Case {
    Qt::Key key;
    const char* undo;
  } cases[] = {{Qt::Key_T, "&Undo Track Levels\tCtrl+Z"},
               {Qt::Key_R, "&Undo Random Pan\tCtrl+Z"},
               {Qt::Key_E, "&Undo Effect Level Tidy\tCtrl+Z"}};
  for (const Case& c : cases) {
    const auto before = Tracks(song);
    const std::vector<uint16_t> cells(song.grid.begin(), song.grid.end());
    song.modified = false;
    QTest::keyClick(w.Grid(), c.key, Qt::ControlModifier);
    QTRY_COMPARE(UndoText(w), QString::fromUtf8(c.undo));
    QVERIFY(song.modified);
    if (c.key == Qt::Key_T) QCOMPARE(int(song.track(0).volume), (before[0].volume + 1) / 2);
    w.RunCommand(cmd::kUndo);
    QVERIFY(SameTracks(Tracks(song), before));
    QVERIFY(std::equal(cells.begin(), cells.end(), song.grid.begin()));
  }
}

void UtilitiesMenuTest::ConvertSetSplitsTheSelectedSet() {
  AppFixture f;
  MainWindow& w = *f.window;
  const std::string folder = f.Path("kit");
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::filesystem::path(kDemo).parent_path() / "kick.wav",
                             folder + "/kick.wav");
  std::ofstream(folder + "/kit.set") << "\n\n\n\n\n\n\n\n\n\n\n\nkick.wav\n";
  Song& song = f.studio.song;
  song.path = folder + "/song.trk";
  TrackRecord& r = song.track(0);
  r.type = kTypeAudioFile;
  std::snprintf(r.fileName, sizeof r.fileName, "kit.set");
  r.isSet = 1;
  r.noteLength = 16;
  song.noteBar(0, 0).rows[12] = 0x80808080u;
  song.cell(0, 0) = 1;
  song.trackSelected[0] = 1;
  w.RefreshMenus();  // as opening the menu does: the item is offered for one selected set
  QVERIFY(w.Action(cmd::kConvertSet)->isEnabled());
  w.Action(cmd::kConvertSet)->trigger();
  QCOMPARE(int(song.track(0).type), int(kTypeSection));
  QCOMPARE(std::string(song.track(1).fileName), std::string("kick.wav"));
  QCOMPARE(int(song.track(1).noteLength), 16);  // the set's length already fits
  QCOMPARE(int(song.track(1).patternMode), 1);
  QVERIFY(song.track(1).rawLength > 0);  // the sample was measured
  QCOMPARE(int(song.track(2).type), int(kTypeSection));
  QCOMPARE(UndoText(w), QStringLiteral("&Undo Set Convert\tCtrl+Z"));
}

void UtilitiesMenuTest::CopySongFilesAsksToGoOnWithTheCopy() {
  AppFixture f;
  MainWindow& w = *f.window;
  w.show();
  OpenDemo(f);
  Song& song = f.studio.song;
  const std::string copy = f.Path("copies/mine.trk");
  std::filesystem::create_directories(f.Path("copies"));
  const std::string kick = song.track(0).fileName;

  f.script.ChooseFile(copy);
  f.script.Answer(kAnswerNo);
  w.Action(cmd::kCopySongFiles)->trigger();
  QCOMPARE(f.script.Last().text, std::string("Would you like to load the new copy of this song ?"));
  QVERIFY(std::filesystem::exists(copy));
  QVERIFY(std::filesystem::exists(f.Path("copies/kick.wav")));
  QCOMPARE(song.path, kDemo);
  QCOMPARE(std::string(song.track(0).fileName), kick);
  QCOMPARE(w.windowTitle(), QStringLiteral(" demo - 1:1"));
  QVERIFY(!w.Action(cmd::kUndo)->isEnabled());

  f.script.ChooseFile(copy);
  f.script.Answer(kAnswerYes);
  w.Action(cmd::kCopySongFiles)->trigger();
  QCOMPARE(song.path, copy);
  QCOMPARE(w.windowTitle(), QStringLiteral(" mine - 1:1"));
  QCOMPARE(std::string(song.track(0).fileName), std::string("kick.wav"));
  QVERIFY(!song.modified);
}

QTEST_MAIN(UtilitiesMenuTest)
#include "utilities_menu_test.moc"
