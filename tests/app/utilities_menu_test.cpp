// The Utilities menu's song commands driven through the real main window: the shortcuts and
// items reach them, the Edit menu offers their undo, and Copy Song Files goes through the
// file dialog and the question to go on with the copy; MIDI files come in through "Import MIDI
// File" (after the question to save) and go out through Ctrl+M.
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/command_ids.h"
#include "app/track_grid.h"
#include "app_fixture.h"
#include "midi/midi_export.h"
#include "midi/midi_file_reader.h"
#include "midi/midi_import.h"
#include "sequences/sequence_store.h"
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
  void MidiFilesGoInAndOutThroughTheMenu();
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

void UtilitiesMenuTest::MidiFilesGoInAndOutThroughTheMenu() {
  AppFixture f;
  MainWindow& w = *f.window;
  w.show();
  OpenDemo(f);
  Song& song = f.studio.song;
  // A format-0 file at 96 ticks per beat: a note on each beat of one bar, channel 3.
  const unsigned char notes[] = {0x00, 0x93, 60, 100, 0x30, 0x83, 60, 0,  0x30, 0x93, 62,   90,
                                 0x30, 0x83, 62, 0,   0x30, 0x93, 64, 80, 0x30, 0x83, 64,   0,
                                 0x30, 0x93, 65, 70,  0x30, 0x83, 65, 0,  0x00, 0xFF, 0x2F, 0x00};
  const std::string in = f.Path("in.mid");
  {
    std::ofstream file(in, std::ios::binary);
    file.write("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0", 21);
    file.put(static_cast<char>(sizeof notes));
    file.write(reinterpret_cast<const char*>(notes), sizeof notes);
  }

  // A modified song asks to be saved first; Cancel keeps it and asks for no file.
  song.modified = true;
  const size_t dialogs = f.script.dialogs.size();
  f.script.Answer(kAnswerCancel);
  w.Action(cmd::kImportMidi)->trigger();
  QCOMPARE(f.script.Last().buttons, Buttons::YesNoCancel);
  QCOMPARE(f.script.dialogs.size(), dialogs);
  QCOMPARE(song.path, kDemo);

  f.script.Answer(kAnswerNo);
  f.script.ChooseFile(in);
  w.Action(cmd::kImportMidi)->trigger();
  QCOMPARE(f.script.dialogs.back().kind, kImportMidiFileDialog);
  QCOMPARE(int(song.track(0).type), int(kTypeMidi));
  QCOMPARE(int(song.track(0).midiChannel), 3);
  for (auto [row, step] : {std::pair{12, 0}, {14, 8}, {16, 16}, {17, 24}})
    QVERIFY(NoteAt(song, 0, 0, row, step));
  QCOMPARE(int(song.cell(0, 0)), 1);
  QCOMPARE(w.windowTitle(), QStringLiteral(" Untitled Song - 1:1"));
  QVERIFY(!w.Action(cmd::kUndo)->isEnabled());

  // Ctrl+M writes the selected bar: the same four notes come back.
  song.firstSelectedBar = song.lastSelectedBar = 0;
  const std::string out = f.Path("out.mid");
  f.script.ChooseFile(out);
  QTest::keyClick(w.Grid(), Qt::Key_M, Qt::ControlModifier);
  QTRY_VERIFY(std::filesystem::exists(out));
  QCOMPARE(f.script.dialogs.back().kind, kSaveMidiFileDialog);
  MidiFileData file;
  QCOMPARE(ReadMidiFile(out, file), std::string());
  QCOMPARE(int(file.tracks.size()), 1);
  std::vector<uint32_t> ons;
  for (const MidiFileEvent& e : file.tracks[0])
    if ((e.message & 0xFF) == 0x93) ons.push_back(e.tick << 8 | ((e.message >> 8) & 0x7F));
  QCOMPARE(ons, (std::vector<uint32_t>{60, 96 << 8 | 62, 192 << 8 | 64, 288 << 8 | 65}));

  // A refused file leaves the imported song alone (which, not saved yet, asks first).
  std::ofstream(f.Path("bad.mid")) << "not a midi file";
  f.script.Answer(kAnswerNo);
  f.script.ChooseFile(f.Path("bad.mid"));
  w.Action(cmd::kImportMidi)->trigger();
  QCOMPARE(f.script.Last().text, std::string(kMsgMidiBadHeader));
  QCOMPARE(int(song.track(0).midiChannel), 3);
}

QTEST_MAIN(UtilitiesMenuTest)
#include "utilities_menu_test.moc"
