// Drives the real track grid with the mouse and keyboard on the offscreen platform: runs placed
// and removed by clicks, levels and audio routings in cells, the inline value edit with its
// ranges and messages, selection, the list popup and its effect defaults, the prompts and the
// play position display.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>
#include <cstring>
#include <functional>
#include <memory>

#include "app/grid_actions.h"
#include "app/list_popup.h"
#include "app/track_grid.h"
#include "audio/audio_devices.h"
#include "audio/effect_codes.h"
#include "audio/wav_file.h"
#include "edit/undo.h"
#include "platform/scripted_user.h"
#include "sequences/sequence_store.h"
#include "shot_path.h"
#include "song/config.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/studio.h"

using namespace kv;

namespace {

// Every test builds its own fixture. The config file and the capture file go into a fresh
// temporary directory. The device system runs without hardware. The song starts with 16 bars, and
// a 1500 x 700 grid is shown with its detail columns.
struct Fixture {
  Fixture() {
    InstallConfig(studio, dir.filePath("korvella.ini").toStdString());
    mm::DeviceSystemOptions devices;
    devices.hardware = false;
    // The capture path points into the temporary directory, so device output leaves nothing behind
    // after the test.
    devices.capturePath = dir.filePath("capture.wav").toStdString();
    InstallDeviceSystem(studio, devices);
    NewSong(studio, 2);
    // The 16-bar song is what clicksPlaceAndRemoveRuns expects: a 3-bar run placed at bar 15 makes
    // the song grow to 18 bars.
    SetBarCount(studio, 16, 1);
    grid = std::make_unique<TrackGrid>(studio);
    grid->resize(1500, 700);
    grid->SetShowDetails(true);
    grid->show();
  }

  // Writes the record directly rather than going through the kind popup. The note length is 32
  // plus the span in bars, and that span is the length of the run a click places. For example,
  // Audio(0, 3) and a click at bar 2 give the cells 1, 2, 3.
  TrackRecord& Audio(int t, int spanBars) {
    TrackRecord& r = studio.song.track(t);
    std::strcpy(r.fileName, "/samples/kick.wav");
    r.type = kTypeAudioFile;
    r.active = 1;
    r.noteLength = static_cast<uint16_t>(32 + spanBars);
    return r;
  }
  // Unlike Audio, this goes through ChangeTrackKind, so whatever that call sets up for a MIDI
  // track is in place.
  TrackRecord& Midi(int t) {
    ChangeTrackKind(studio, t, kTypeMidi);
    return studio.song.track(t);
  }
  // The effect code is written straight into the record. The defaults the list popup applies when
  // an effect is chosen, such as the delay, are not set here.
  TrackRecord& Effects(int t, int code) {
    ChangeTrackKind(studio, t, kTypeEffects);
    studio.song.track(t).effect = static_cast<uint8_t>(code);
    return studio.song.track(t);
  }

  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Points are in grid widget coordinates, as CellRect and ZoneRect return them.
    QTest::mouseClick(grid.get(), button, mods, at);
  }
  void ClickCell(int track, int bar, Qt::MouseButton button = Qt::LeftButton) {
    Click(grid->CellRect(track, bar).center(), button);
  }
  void ClickZone(GridZone zone, int track = -1, Qt::MouseButton button = Qt::LeftButton) {
    QRect r = grid->ZoneRect(zone, track);
    // On failure QVERIFY2 returns from this helper only. The failure is still recorded, so a zone
    // scrolled off screen or hidden fails the test instead of clicking at a blank point.
    QVERIFY2(!r.isEmpty(), "zone not on screen");
    Click(r.center(), button);
  }
  // The pointer comes to rest over a point.
  void Hover(QPoint at) {
    // No button is held, so the grid sees the pointer resting rather than dragging. The prompt
    // timer tests depend on this.
    QMouseEvent move(QEvent::MouseMove, at, grid->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grid.get(), &move);
  }
  // Clicks a value column, types the text and presses Return.
  void Type(GridZone zone, int track, const QString& text) {
    // The tempo field belongs to the song rather than a track, so its rect is taken without a
    // track number.
    if (zone == GridZone::kTempo)
      Click(grid->ZoneRect(zone).center());
    else
      ClickZone(zone, track);
    QLineEdit* edit = grid->valueEditor();
    QVERIFY(edit->isVisible());
    // The editor opens holding the current value (see the "40" check in
    // effectsLevelAndTypedTextOutsideTheRanges). Selecting it all makes the typed text replace
    // that value instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  // The cast to int16_t brings negative cell values, such as the -2 end marker, back as negative
  // numbers rather than large unsigned ones.
  int Cell(int track, int bar) const { return static_cast<int16_t>(studio.song.cell(bar, track)); }

  // The declaration order matters. Members are built top to bottom and destroyed in reverse, so
  // the grid goes before the studio it refers to, and the directory is removed last.
  QTemporaryDir dir;
  ScriptedUser user;
  Studio studio{user};
  std::unique_ptr<TrackGrid> grid;
};

}  // namespace

// Each slot makes its own Fixture, so no song, config or grid state passes from one test to the
// next.
class GridTest : public QObject {
  Q_OBJECT

 private slots:
  void clicksPlaceAndRemoveRuns();
  void autoSequenceFillsToTheSelectionEnd();
  void runThatCannotFitReportsAndChangesNothing();
  void rightClickSetsAndClearsTheEndMarker();
  void effectsCellsTakeTheLevelFromTheClickHeight();
  void audioChannelCellsStepThroughAssignedOutputs();
  void inlineEditsFollowTheRangeTable();
  void unchangedOrEscapedEditStoresNothing();
  void effectsLevelAndTypedTextOutsideTheRanges();
  void tempoEditStopsAndRestartsPlayback();
  void selectionFollowsClicks();
  void listPopupChangesKindWithQuestion();
  void listPopupEffectDefaults();
  void listPopupCutoffPlayModeAndDelay();
  void listPopupOutputDevices();
  void promptsShowExactTextsAfterRest();
  void promptsFollowTheRealTimer();
  void playPositionDisplayAndFollow();
  void scrollBarsAndKeysScroll();
  void heldTempoButtonRepeatsAndDragsScrollPastTheEdge();
  void songControlsEditTheSettings();
  void screenshotOfTheDemoSong();
};

void GridTest::clicksPlaceAndRemoveRuns() {
  Fixture f;
  f.Audio(0, 3);
  f.ClickCell(0, 2);
  // A 3-bar run is numbered 1, 2, 3 from the clicked bar. The cell after it stays empty.
  QCOMPARE(f.Cell(0, 2), 1);
  QCOMPARE(f.Cell(0, 3), 2);
  QCOMPARE(f.Cell(0, 4), 3);
  QCOMPARE(f.Cell(0, 5), 0);
  QVERIFY(f.studio.song.modified);
  QCOMPARE(QString::fromStdString(UndoName(f.studio)), QString("Track 1 Bar change"));

  // A start inside the run cuts it; removing the start renumbers from the cell before.
  f.ClickCell(0, 3);
  QCOMPARE(f.Cell(0, 3), 1);
  f.ClickCell(0, 3);
  QCOMPARE(f.Cell(0, 3), 2);
  QCOMPARE(f.Cell(0, 4), 3);
  // Removing the run's first start clears the whole run, not just the clicked cell.
  f.ClickCell(0, 2);
  QCOMPARE(f.Cell(0, 2), 0);
  QCOMPARE(f.Cell(0, 3), 0);
  QCOMPARE(f.Cell(0, 4), 0);

  // Near the end of the song the song grows to hold the run.
  f.ClickCell(0, 15);
  // Bars 15, 16 and 17 are needed, so the 16-bar song grows to 18 bars.
  QCOMPARE(f.studio.song.barCount(), 18);
  QCOMPARE(f.Cell(0, 17), 3);

  // Undo takes the last click back.
  Undo(f.studio);
  QCOMPARE(f.Cell(0, 15), 0);

  // A cell of an unused track does nothing.
  f.ClickCell(5, 1);
  QCOMPARE(f.Cell(5, 1), 0);
}

void GridTest::autoSequenceFillsToTheSelectionEnd() {
  Fixture f;
  f.Audio(1, 2);
  f.grid->SetAutoSequence(true);
  // Selection of bars 2 to 8 with a 2-bar run. Runs start at 2, 4, 6 and 8. The one at 8 still
  // ends at bar 9, past the selection.
  f.grid->SelectBars(2, 8);
  f.ClickCell(1, 2);
  // The last run starts inside the selection and plays out its length.
  const int expect[] = {0, 0, 1, 2, 1, 2, 1, 2, 1, 2, 0};
  for (int b = 0; b < 11; ++b) QCOMPARE(f.Cell(1, b), expect[b]);
  // Outside the selection the fill runs to the end of the song, stopping at a cell in use.
  f.grid->SelectBars(-1, -1);
  // A start is planted at bar 13. A fill from bar 10 places 10 and 11. The next 2-bar run, at 12
  // and 13, would overlap it, so the fill stops and bar 12 stays empty.
  f.studio.song.cell(13, 1) = 1;
  f.ClickCell(1, 10);
  QCOMPARE(f.Cell(1, 10), 1);
  QCOMPARE(f.Cell(1, 11), 2);
  QCOMPARE(f.Cell(1, 12), 0);
  QCOMPARE(f.Cell(1, 13), 1);
  QCOMPARE(f.Cell(1, 14), 0);
  // Turning auto sequence on is kept in the config file, not only in the grid.
  QVERIFY(!ConfigOf(f.studio).path.empty());
  QVERIFY(GetFlag(ConfigOf(f.studio), Flag::kAutofill));
}

void GridTest::runThatCannotFitReportsAndChangesNothing() {
  Fixture f;
  f.Audio(0, 4);
  // An oversized scroll is clamped: with 16 bars the first visible bar stops at 15.
  f.grid->ScrollGrid(9990, 0);
  QCOMPARE(f.grid->FirstVisibleBar(), 15);  // scrolls no further than the last bar
  SetBarCount(f.studio, kMaxBars, 1);
  f.grid->ScrollGrid(9990, 0);
  // A 4-bar run from bar 9998 cannot fit in the song. The test expects exactly one message and
  // both cells still empty, so nothing is written before the check fails.
  f.ClickCell(0, 9998);
  QCOMPARE(int(f.user.messages.size()), 1);
  QCOMPARE(f.user.Last().text, std::string("Cannot place sample here\nnot enough memory!"));
  QCOMPARE(f.user.Last().title, std::string("Out of Memory"));
  QCOMPARE(f.Cell(0, 9998), 0);
  QCOMPARE(f.Cell(0, 9999), 0);
}

void GridTest::rightClickSetsAndClearsTheEndMarker() {
  Fixture f;
  f.Audio(0, 4);
  f.ClickCell(0, 1);
  // A right click inside the run turns that cell into an end marker holding minus the number of
  // the cell before it (here -2). The rest of the run, bar 4, is cleared.
  f.ClickCell(0, 3, Qt::RightButton);
  QCOMPARE(f.Cell(0, 2), 2);
  QCOMPARE(f.Cell(0, 3), -2);
  QCOMPARE(f.Cell(0, 4), 0);
  // A left click on the marker removes it like a start.
  f.ClickCell(0, 3);
  QCOMPARE(f.Cell(0, 3), 3);
  QCOMPARE(f.Cell(0, 4), 0);
}

void GridTest::effectsCellsTakeTheLevelFromTheClickHeight() {
  Fixture f;
  f.Audio(0, 1);
  f.Effects(1, effect::kVolume);
  QRect cell = f.grid->CellRect(1, 3);
  // On a Volume effects track the click height sets the level: the top edge gives 127 above
  // kLevelCellBase, and the bottom edge gives the base itself (level 0).
  f.Click(QPoint(cell.center().x(), cell.top() + 1));
  QCOMPARE(f.Cell(1, 3), kLevelCellBase + 127);
  f.Click(QPoint(cell.center().x(), cell.bottom()));
  QCOMPARE(f.Cell(1, 3), kLevelCellBase);
  f.Click(QPoint(cell.center().x(), cell.center().y()));
  // The centre lands roughly half way. The range of 50 to 77 allows for the pixel rounding of the
  // cell height.
  int mid = f.Cell(1, 3) - kLevelCellBase;
  QVERIFY2(mid > 50 && mid < 77, qPrintable(QString::number(mid)));
  QCOMPARE(QString::fromStdString(UndoName(f.studio)), QString("Track 2 Effect level change"));
  // Right button: "Off" on an empty cell, emptied otherwise.
  f.ClickCell(1, 5, Qt::RightButton);
  QCOMPARE(f.Cell(1, 5), kLevelOff);
  f.ClickCell(1, 5, Qt::RightButton);
  QCOMPARE(f.Cell(1, 5), 0);
  // Dragging draws levels across the cells.
  QRect a = f.grid->CellRect(1, 7);
  QRect b = f.grid->CellRect(1, 9);
  // A press at the top of bar 7 and a held-button move to bar 9 draw the top level into the cells
  // passed over. One undo then takes back the whole drag.
  QTest::mousePress(f.grid.get(), Qt::LeftButton, {}, QPoint(a.center().x(), a.top() + 1));
  QMouseEvent move(QEvent::MouseMove, QPoint(b.center().x(), b.top() + 1),
                   f.grid->mapToGlobal(QPoint(b.center().x(), b.top() + 1)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.grid.get(), &move);
  QTest::mouseRelease(f.grid.get(), Qt::LeftButton, {}, QPoint(b.center().x(), b.top() + 1));
  QCOMPARE(f.Cell(1, 7), kLevelCellBase + 127);
  QCOMPARE(f.Cell(1, 9), kLevelCellBase + 127);
  Undo(f.studio);
  QCOMPARE(f.Cell(1, 7), 0);
  QCOMPARE(f.Cell(1, 9), 0);
  // The prompt gives the level in force.
  QCOMPARE(f.grid->PromptAt(f.grid->CellRect(1, 4).center()),
           QString("Bar 5 Volume level = %1").arg(mid));
  QCOMPARE(f.grid->PromptAt(f.grid->CellRect(1, 1).center()), QString("Bar 2 Volume level = Off"));
}

void GridTest::audioChannelCellsStepThroughAssignedOutputs() {
  Fixture f;
  f.Audio(0, 1);
  ChangeTrackKind(f.studio, 1, kTypeAudioChannel);
  // The fixture's device system installs two outputs. Clicks on an audio channel cell step through
  // the assigned outputs and then back to 0, so the cycle length follows the assignments.
  QCOMPARE(InstalledOutputCount(f.studio), 2);
  AssignOutputDevice(f.studio, 2, kUnassignedOutput);
  f.ClickCell(1, 0);
  QCOMPARE(f.Cell(1, 0), 1);
  f.ClickCell(1, 0);
  QCOMPARE(f.Cell(1, 0), 0);
  // With output 2 assigned the cycle is 0, 1, 2, 0. While it was unassigned the cycle was 0, 1, 0.
  AssignOutputDevice(f.studio, 2, 1);
  f.ClickCell(1, 0);
  f.ClickCell(1, 0);
  QCOMPARE(f.Cell(1, 0), 2);
  f.ClickCell(1, 0);
  QCOMPARE(f.Cell(1, 0), 0);
  // The prompt names the channel by the owning track's sample file, "kick", without its folder or
  // extension.
  QCOMPARE(f.grid->PromptAt(f.grid->CellRect(1, 0).center()), QString("kick Audio Channel"));
}

// Each row runs in a fresh fixture. It sets up the tracks, types into one value column and checks
// that the editor has closed. A row with a message expects exactly one warning titled "Korvella".
// A row without one expects no message and a modified song. Either way the row then reads the
// stored field.
void GridTest::inlineEditsFollowTheRangeTable() {
  struct Row {
    const char* name;
    std::function<void(Fixture&)> setup;
    GridZone zone;
    int track;
    const char* text;
    const char* message;  // null: stored
    std::function<int(const Fixture&)> value;
    int expected;
  };
  // Builds a reader for one field of track t, cast to int, so rows can compare fields of different
  // types against a single expected number.
  auto track = [](int t, auto field) {
    return [t, field](const Fixture& f) { return static_cast<int>(field(f.studio.song.track(t))); };
  };
  auto audio = [](Fixture& f) { f.Audio(0, 1); };
  auto midi = [](Fixture& f) { f.Midi(0); };
  // The comma operator runs both calls: track 0 becomes an audio track and track 1 an effects
  // track with the given code.
  auto fx = [](int code) { return [code](Fixture& f) { f.Audio(0, 1), f.Effects(1, code); }; };
  // The right click switches the level and pan columns to Attack and Release. The level column
  // then edits attack and the pan column edits release, which the "release" and "attack" rows use.
  auto attack = [](Fixture& f) {
    f.Audio(0, 1);
    f.ClickZone(GridZone::kLevel, 0, Qt::RightButton);  // shows Attack and Release
  };
  // The right click on the time column switches it to Bar Cutoff, which the "bar cutoff" rows type
  // into.
  auto cutoffDisplay = [](Fixture& f) {
    f.Audio(0, 1);
    f.ClickZone(GridZone::kTime, 0, Qt::RightButton);
  };
  auto pan = [](const TrackRecord& r) { return r.pan; };
  auto volume = [](const TrackRecord& r) { return r.volume; };
  auto pitch = [](const TrackRecord& r) { return r.pitch; };
  auto delay = [](const TrackRecord& r) { return r.delay; };
  auto tempo = [](const Fixture& f) { return static_cast<int>(f.studio.song.settings.tempo); };
  const char* kBpm = "Valid range for BPM is 60 to 480";
  const Row rows[] = {
      {"pan", audio, GridZone::kPan, 0, "-20", nullptr, track(0, pan), -20},
      {"pan low", audio, GridZone::kPan, 0, "-128", "Valid range for Pan is -127 to 127",
       track(0, pan), 0},
      {"pan not a number", audio, GridZone::kPan, 0, "abc", "Valid range for Pan is -127 to 127",
       track(0, pan), 0},
      {"release", attack, GridZone::kPan, 0, "128", "Valid range for Release is 0 to 127",
       track(0, [](const TrackRecord& r) { return r.release; }), 0},
      {"release ok", attack, GridZone::kPan, 0, "90", nullptr,
       track(0, [](const TrackRecord& r) { return r.release; }), 90},
      {"volume", audio, GridZone::kLevel, 0, "128", "Valid range for Volume is 0 to 127",
       track(0, volume), 127},
      {"volume ok", midi, GridZone::kLevel, 0, "0", nullptr, track(0, volume), 0},
      {"effect level", fx(effect::kVolume), GridZone::kLevel, 1, "0",
       "Valid range for Effect Level is 1 to 127", track(1, volume), 127},
      {"attack", attack, GridZone::kLevel, 0, "-1", "Valid range for Attack is 0 to 127",
       track(0, [](const TrackRecord& r) { return r.attack; }), 0},
      {"tempo fraction", audio, GridZone::kTempo, -1, "120.5", nullptr, tempo, 1205},
      {"tempo low", audio, GridZone::kTempo, -1, "59.9", kBpm, tempo, 1200},
      {"tempo high", audio, GridZone::kTempo, -1, "480.1", kBpm, tempo, 1200},
      {"track bpm follows", [](Fixture& f) { f.Audio(0, 1).trackBpm = 1000; }, GridZone::kTrackBpm,
       0, "0", nullptr, track(0, [](const TrackRecord& r) { return r.trackBpm; }), 0},
      {"track bpm", audio, GridZone::kTrackBpm, 0, "93.25", nullptr,
       track(0, [](const TrackRecord& r) { return r.trackBpm; }), 932},
      {"track bpm low", audio, GridZone::kTrackBpm, 0, "30", kBpm,
       track(0, [](const TrackRecord& r) { return r.trackBpm; }), 0},
      {"sample pitch tiny", audio, GridZone::kPitch, 0, "-0.05", nullptr, track(0, pitch), 0},
      {"sample pitch", audio, GridZone::kPitch, 0, "-1.55", nullptr, track(0, pitch), -15},
      {"sample pitch up", audio, GridZone::kPitch, 0, "2.3", nullptr, track(0, pitch), 23},
      {"sample pitch range", audio, GridZone::kPitch, 0, "12.5",
       "Valid range for Sample Pitch is -12 to +12 semitones", track(0, pitch), 0},
      {"midi pitch", midi, GridZone::kPitch, 0, "-48", nullptr, track(0, pitch), -48},
      {"midi pitch range", midi, GridZone::kPitch, 0, "49",
       "Valid range for Midi Pitch is -48 to +48 semitones", track(0, pitch), 0},
      {"delay pitch", fx(effect::kDelay), GridZone::kPitch, 1, "-13",
       "Valid range for Delay Pitch is -12 to +12 semitones", track(1, pitch), 0},
      {"delay pitch ok", fx(effect::kDelay), GridZone::kPitch, 1, "7.6", nullptr, track(1, pitch),
       7},
      {"modulator pitch", fx(effect::kModulator), GridZone::kPitch, 1, "-49",
       "Valid range for Modulator Pitch is -48 to +48 semitones", track(1, pitch), 0},
      {"flanger delay", fx(effect::kFlanger), GridZone::kTime, 1, "51",
       "Valid range for Flanger Delay is 1 to 50", track(1, delay), 32},
      {"reverb delay", fx(effect::kReverb), GridZone::kTime, 1, "501",
       "Valid range for Reverb Delay is 1 to 500ms", track(1, delay), 32},
      {"reverb delay ok", fx(effect::kReverb), GridZone::kTime, 1, "500", nullptr, track(1, delay),
       500},
      {"gated reverb delay", fx(effect::kGatedReverb), GridZone::kTime, 1, "0",
       "Valid range for Gated Reverb Delay is 1 to 50ms", track(1, delay), 32},
      {"audio delay", audio, GridZone::kTime, 0, "-1000", "Valid range for Delay is -999 to 999 ms",
       track(0, delay), 0},
      {"midi delay", midi, GridZone::kTime, 0, "-999", nullptr, track(0, delay), -999},
      {"bar cutoff", cutoffDisplay, GridZone::kTime, 0, "3", nullptr,
       track(0, [](const TrackRecord& r) { return r.barCutoff; }), 8},
      {"bar cutoff below one", cutoffDisplay, GridZone::kTime, 0, "-4", nullptr,
       track(0, [](const TrackRecord& r) { return r.barCutoff; }), 0},
  };
  // Rejected rows expect the value the field held before, such as volume 127, tempo 1200 or delay
  // 32. Tempo and track bpm are stored in tenths, so "120.5" becomes 1205 and "93.25" becomes 932.
  // Sample pitch is in tenths of a semitone ("-1.55" gives -15), while delay pitch keeps whole
  // semitones ("7.6" gives 7).
  for (const Row& row : rows) {
    Fixture f;
    row.setup(f);
    f.Type(row.zone, row.track, row.text);
    QVERIFY2(!f.grid->IsEditingValue(), row.name);
    if (row.message) {
      QVERIFY2(f.user.messages.size() == 1, row.name);
      QCOMPARE(f.user.Last().text, std::string(row.message));
      QCOMPARE(f.user.Last().title, std::string("Korvella"));
      QVERIFY2(f.user.Last().icon == Icon::Warning, row.name);
    } else {
      QVERIFY2(f.user.messages.empty(), row.name);
      QVERIFY2(f.studio.song.modified, row.name);
    }
    QVERIFY2(row.value(f) == row.expected,
             qPrintable(QString("%1: %2").arg(row.name).arg(row.value(f))));
  }
}

void GridTest::unchangedOrEscapedEditStoresNothing() {
  Fixture f;
  f.Audio(0, 1);
  f.studio.song.modified = false;
  // Typing the value the field already holds counts as no change: the song stays unmodified and no
  // undo step is recorded.
  f.Type(GridZone::kLevel, 0, "127");  // the volume it already has
  QVERIFY(!f.studio.song.modified);
  QVERIFY(UndoName(f.studio).empty());
  f.ClickZone(GridZone::kPan, 0);
  QTest::keyClicks(f.grid->valueEditor(), "40");
  // Escape drops the typed "40", and pan keeps 0.
  QTest::keyClick(f.grid->valueEditor(), Qt::Key_Escape);
  QCOMPARE(int(f.studio.song.track(0).pan), 0);
  // EndValueEdit (as every command calls it) applies what was typed.
  f.ClickZone(GridZone::kPan, 0);
  f.grid->valueEditor()->setText("33");
  f.grid->EndValueEdit();
  QCOMPARE(int(f.studio.song.track(0).pan), 33);
  QCOMPARE(QString::fromStdString(UndoName(f.studio)), QString("Track 1 Pan change"));
  Undo(f.studio);
  QCOMPARE(int(f.studio.song.track(0).pan), 0);
}

void GridTest::effectsLevelAndTypedTextOutsideTheRanges() {
  {
    // In the Attack/Release display an effects track's level column still is its effect level:
    // the edit opens with it and stores it.
    Fixture f;
    // Track 1's volume field holds the effect level. Attack is given a different value to show the
    // edit does not reach it.
    f.Audio(0, 1);
    TrackRecord& fx = f.Effects(1, effect::kVolume);
    fx.volume = 40;
    fx.attack = 5;
    f.ClickZone(GridZone::kLevel, 0, Qt::RightButton);
    f.ClickZone(GridZone::kLevel, 1);
    QCOMPARE(f.grid->valueEditor()->text(), QString("40"));
    // The cancel closes the editor without storing anything, so the Type call below opens a fresh
    // edit.
    f.grid->CancelValueEdit();
    f.Type(GridZone::kLevel, 1, "90");
    QVERIFY(f.user.messages.empty());
    QCOMPARE(int(fx.volume), 90);
    QCOMPARE(int(fx.attack), 5);
    f.Type(GridZone::kLevel, 1, "0");
    // The effect level's range starts at 1, so 0 is rejected even in this display.
    QCOMPARE(f.user.Last().text, std::string("Valid range for Effect Level is 1 to 127"));
  }
  struct Row {
    const char* name;
    GridZone zone;
    int track;
    bool cutoffDisplay;
    const char* text;
    std::function<int(const TrackRecord&)> value;
    int expected;  // after the edit; messages: none
  };
  auto volume = [](const TrackRecord& r) { return r.volume; };
  auto delay = [](const TrackRecord& r) { return r.delay; };
  auto cutoff = [](const TrackRecord& r) { return r.barCutoff; };
  const Row rows[] = {
      // A whole-number field takes the whole part of a decimal fraction.
      {"volume 12.5", GridZone::kLevel, 0, false, "12.5", volume, 12},
      {"flanger delay 12.5", GridZone::kTime, 1, false, "12.5", delay, 12},
      {"bar cutoff 3.5", GridZone::kTime, 0, true, "3.5", cutoff, 8},
      // Text that is no bar number leaves the cutoff as it was, without an empty message.
      {"bar cutoff not a number", GridZone::kTime, 0, true, "x", cutoff, 4},
  };
  // Each row starts from track 0 with bar cutoff 4 and a Flanger on track 1. The rows expect no
  // message at all: a decimal keeps its whole part, and text that is no number leaves the cutoff
  // at 4.
  for (const Row& row : rows) {
    Fixture f;
    f.Audio(0, 1).barCutoff = 4;
    f.Effects(1, effect::kFlanger);
    if (row.cutoffDisplay) f.ClickZone(GridZone::kTime, 0, Qt::RightButton);
    f.Type(row.zone, row.track, row.text);
    QVERIFY2(f.user.messages.empty(), row.name);
    QVERIFY2(row.value(f.studio.song.track(row.track)) == row.expected, row.name);
  }
}

void GridTest::tempoEditStopsAndRestartsPlayback() {
  Fixture f;
  bool playing = true;
  int stops = 0;
  EditHooks& hooks = GetEditHooks(f.studio);
  // The hooks capture locals, so the test can see how playback was stopped and count the stops.
  // The grid asks for a restart through its playRequested signal.
  hooks.isPlaying = [&] { return playing; };
  hooks.stopPlayback = [&] {
    playing = false;
    ++stops;
  };
  QSignalSpy restart(f.grid.get(), &TrackGrid::playRequested);
  f.Type(GridZone::kTempo, -1, "95");
  // The 95 BPM typed is stored in tenths as 950. Playback is stopped once before the change and
  // restarted once after it.
  QCOMPARE(int(f.studio.song.settings.tempo), 950);
  QCOMPARE(stops, 1);
  QCOMPARE(restart.count(), 1);
  QCOMPARE(QString::fromStdString(UndoName(f.studio)), QString("Song BPM change"));
}

void GridTest::selectionFollowsClicks() {
  Fixture f;
  QSignalSpy changed(f.grid.get(), &TrackGrid::selectionChanged);
  // A second click on the same track's select box clears it. A shift click extends from the last
  // clicked track, so tracks 1 to 4 are selected and 5 is not.
  f.ClickZone(GridZone::kSelect, 2);
  QVERIFY(f.grid->IsTrackSelected(2));
  f.ClickZone(GridZone::kSelect, 2);
  QVERIFY(!f.grid->IsTrackSelected(2));
  f.ClickZone(GridZone::kSelect, 1);
  f.Click(f.grid->ZoneRect(GridZone::kSelect, 4).center(), Qt::LeftButton, Qt::ShiftModifier);
  for (int t = 1; t <= 4; ++t) QVERIFY(f.grid->IsTrackSelected(t));
  QVERIFY(!f.grid->IsTrackSelected(5));

  // Bars: a click on the bar numbers, shift extends, a second click on the one bar deselects.
  QRect header = f.grid->CellRect(0, 3);
  // Five pixels above the first row of cells is the bar number header.
  QPoint bar3(header.center().x(), f.grid->CellRect(0, 0).top() - 5);
  f.Click(bar3);
  QCOMPARE(f.grid->FirstSelectedBar(), 3);
  QCOMPARE(f.grid->LastSelectedBar(), 3);
  QPoint bar6(f.grid->CellRect(0, 6).center().x(), bar3.y());
  f.Click(bar6, Qt::LeftButton, Qt::ShiftModifier);
  QCOMPARE(f.grid->FirstSelectedBar(), 3);
  QCOMPARE(f.grid->LastSelectedBar(), 6);
  // The first click leaves bar 3 as the only selected bar. The second click on that single bar
  // clears the bar selection, shown as -1.
  f.Click(bar3);
  f.Click(bar3);
  QCOMPARE(f.grid->FirstSelectedBar(), -1);
  QVERIFY(changed.count() >= 5);

  // The heading over the track numbers switches selected-tracks mode.
  QVERIFY(!f.grid->SelectedTracksMode());
  // The header above the track select column switches selected-tracks mode. The mode is kept in
  // the song as well as in the grid.
  f.Click(QPoint(f.grid->ZoneRect(GridZone::kSelect, 0).center().x(), bar3.y()));
  QVERIFY(f.grid->SelectedTracksMode());
  QVERIFY(f.studio.song.selectedTracksMode);

  // Escape clears the selection.
  f.grid->setFocus();
  QTest::keyClick(f.grid.get(), Qt::Key_Escape);
  QVERIFY(!f.grid->IsTrackSelected(1));
}

void GridTest::listPopupChangesKindWithQuestion() {
  Fixture f;
  f.ClickZone(GridZone::kKind, 3);
  ListPopup* popup = f.grid->listPopup();
  QVERIFY(popup->isOpen());
  QCOMPARE(popup->title(), QString("Track 4"));
  // The kind list has six rows, and row 1 is a MIDI channel. Choosing a row closes the popup and
  // records a "Type" undo step.
  QCOMPARE(popup->list()->count(), 6);
  QCOMPARE(popup->list()->item(1)->text(), QString("Midi channel"));
  popup->ChooseRow(1);
  QVERIFY(!popup->isOpen());
  QCOMPARE(int(f.studio.song.track(3).type), int(kTypeMidi));
  QCOMPARE(QString::fromStdString(UndoName(f.studio)), QString("Track 4 Type"));

  // A track holding data asks first; No keeps it and records nothing.
  f.ClickCell(3, 2);
  QCOMPARE(f.Cell(3, 2), 1);
  std::string undoBefore = UndoName(f.studio);
  // The scripted user answers No to the question that follows. The kind, the placed cell and the
  // last undo name must all stay as they were.
  f.user.Answer(kAnswerNo);
  f.ClickZone(GridZone::kKind, 3);
  popup->ChooseRow(2);  // Effects track
  QCOMPARE(f.user.Last().text, std::string("Clear existing information for track 4 ?"));
  QCOMPARE(int(f.studio.song.track(3).type), int(kTypeMidi));
  QCOMPARE(f.Cell(3, 2), 1);
  QCOMPARE(UndoName(f.studio), undoBefore);
  // Yes clears it.
  f.user.Answer(kAnswerYes);
  f.ClickZone(GridZone::kKind, 3);
  popup->ChooseRow(2);
  // After Yes the track becomes an effects track and its cell at bar 2 is cleared.
  QCOMPARE(int(f.studio.song.track(3).type), int(kTypeEffects));
  QCOMPARE(f.Cell(3, 2), 0);
  // The owner is the MIDI track? None above: the first audio effect.
  QCOMPARE(int(f.studio.song.track(3).effect), effect::kAttack);
  // Escape closes the popup.
  f.ClickZone(GridZone::kKind, 6);
  QVERIFY(popup->isOpen());
  // The key goes to the popup itself, which must close without choosing a row.
  QTest::keyClick(popup, Qt::Key_Escape);
  QVERIFY(!popup->isOpen());
}

void GridTest::listPopupEffectDefaults() {
  Fixture f;
  f.Audio(0, 1);
  TrackRecord& r = f.Effects(1, effect::kAttack);
  ListPopup* popup = f.grid->listPopup();
  auto choose = [&](const char* name) {
    f.ClickZone(GridZone::kName, 1);
    QVERIFY(popup->isOpen());
    QCOMPARE(popup->title(), QString("Track 2 Effect"));
    auto items = popup->list()->findItems(name, Qt::MatchExactly);
    QVERIFY2(items.size() == 1, name);
    popup->ChooseRow(popup->list()->row(items[0]));
  };
  // The list order of the audio effects.
  f.ClickZone(GridZone::kName, 1);
  // The audio effect list has 20 rows. The checks at rows 7 and 15 fix its order.
  QCOMPARE(popup->list()->count(), 20);
  QCOMPARE(popup->list()->item(7)->text(), QString("Flanger"));
  QCOMPARE(popup->list()->item(15)->text(), QString("Gated Reverb"));
  popup->Close();

  choose("Reverb");
  QCOMPARE(int(r.effect), effect::kReverb);
  // Each effect brings its own delay default: 50 for Reverb, and 10 for Flanger and Gated Reverb.
  // The flags169 value is 1 for all three.
  QCOMPARE(int(r.delay), 50);
  QCOMPARE(int(r.flags169), 1);
  choose("Flanger");
  QCOMPARE(int(r.delay), 10);
  QCOMPARE(int(r.flags169), 1);
  choose("Gated Reverb");
  QCOMPARE(int(r.delay), 10);
  // Pitch and the three-four mode are set before choosing Delay. Delay then resets pitch to 0,
  // sets delay 3 and note length 33, and clears flags169.
  r.pitch = 5;
  r.threeFourMode = 1;
  choose("Delay");
  QCOMPARE(int(r.effect), effect::kDelay);
  QCOMPARE(int(r.flags169), 0);
  QCOMPARE(int(r.delay), 3);
  QCOMPARE(int(r.noteLength), 33);
  QCOMPARE(int(r.pitch), 0);
  // Choosing Delay again with the same time unit keeps its settings.
  r.delay = 8;
  r.noteLength = 35;
  r.pitch = 2;
  // Choosing Delay again with the same time unit keeps the changed delay, length and pitch rather
  // than applying the defaults again.
  choose("Delay");
  QCOMPARE(int(r.delay), 8);
  QCOMPARE(int(r.noteLength), 35);
  QCOMPARE(int(r.pitch), 2);
  choose("Shuffle");
  QCOMPARE(int(r.noteLength), 16);
  QCOMPARE(int(r.flags169), 0);
  QCOMPARE(QString::fromStdString(UndoName(f.studio)), QString("Track 2 effect change"));
  // Undo takes back only the last choice, Shuffle, so the effect returns to Delay.
  Undo(f.studio);
  QCOMPARE(int(r.effect), effect::kDelay);

  // An effects track of a MIDI owner lists the channel's controllers and keeps the time unit.
  Fixture g;
  g.Midi(0);
  // Effect code 7 with flags169 set. The controller list replaces the audio effects, and its last
  // row, Pitch Bend, is stored as effect 127 without touching flags169.
  TrackRecord& m = g.Effects(1, 7);
  m.flags169 = 1;
  g.ClickZone(GridZone::kName, 1);
  ListPopup* p2 = g.grid->listPopup();
  QVERIFY(p2->isOpen());
  QCOMPARE(p2->list()->item(10)->text(), QString("Controller 10"));
  p2->ChooseRow(p2->list()->count() - 1);  // Pitch Bend
  QCOMPARE(int(m.effect), 127);
  QCOMPARE(int(m.flags169), 1);
}

void GridTest::listPopupCutoffPlayModeAndDelay() {
  Fixture f;
  f.Audio(0, 1);
  ListPopup* popup = f.grid->listPopup();
  // Cutoff sequence: made from the kind list, its effect from the cutoff list.
  f.ClickZone(GridZone::kKind, 1);
  // Row 5 of the kind list makes a cutoff sequence with note length 8 and the Hi Filter effect.
  // The name column then opens the cutoff list, not the effect list.
  popup->ChooseRow(5);
  TrackRecord& c = f.studio.song.track(1);
  QCOMPARE(int(c.type), int(kTypeCutoff));
  QCOMPARE(int(c.noteLength), 8);
  QCOMPARE(int(c.effect), effect::kHiFilter);
  f.ClickZone(GridZone::kName, 1);
  QCOMPARE(popup->title(), QString("Track 2 Cutoff"));
  popup->ChooseRow(
      popup->list()->row(popup->list()->findItems("Volume Cutoff", Qt::MatchExactly)[0]));
  QCOMPARE(int(c.effect), effect::kVolume);
  QCOMPARE(QString::fromStdString(UndoName(f.studio)), QString("Track 2 Cutoff type change"));
  // The pattern strip switches hits; the length column steps the resolution (hits spread).
  f.ClickZone(GridZone::kSequence, 1);
  QRect seq = f.grid->ZoneRect(GridZone::kSequence, 1);
  // A click 6 pixels inside the pattern strip switches on the first hit. A click on the length
  // column then steps the resolution from 8 to 16.
  f.Click(QPoint(seq.left() + 6, seq.center().y()));
  QVERIFY(NoteAt(f.studio.song, 1, 0, 12, 0));
  f.ClickZone(GridZone::kLength, 1);
  QCOMPARE(int(c.noteLength), 16);

  // Play mode of a MIDI track.
  f.Midi(2);
  f.ClickZone(GridZone::kLength, 2);
  QCOMPARE(popup->title(), QString("Track 3 Play Mode"));
  // A MIDI track's length column opens a 15-row play mode list. Row 4 sets length 16 and pattern
  // mode 1.
  QCOMPARE(popup->list()->count(), 15);
  popup->ChooseRow(4);  // 1/16 bar Pattern
  TrackRecord& m = f.studio.song.track(2);
  QCOMPARE(int(m.noteLength), 16);
  QCOMPARE(int(m.patternMode), 1);
  QCOMPARE(QString::fromStdString(UndoName(f.studio)), QString("Track 3 Length change"));

  // Delay time of a Delay effects track: fractions of a bar or milliseconds.
  f.Audio(3, 1);
  TrackRecord& d = f.Effects(4, effect::kAttack);
  f.ClickZone(GridZone::kName, 4);
  popup->ChooseRow(2);  // Delay
  QCOMPARE(int(d.effect), effect::kDelay);
  f.ClickZone(GridZone::kTime, 4);
  QCOMPARE(popup->title(), QString("Track 5 Delay"));
  // "1/8 bar" stores delay 8. The last row of the list sets bit 0 of flags169, after which the
  // time column is typed in milliseconds.
  popup->ChooseRow(popup->list()->row(popup->list()->findItems("1/8 bar", Qt::MatchExactly)[0]));
  QCOMPARE(int(d.delay), 8);
  f.ClickZone(GridZone::kTime, 4);
  popup->ChooseRow(popup->list()->count() - 1);
  QCOMPARE(int(d.flags169 & 1), 1);
  // In milliseconds the column is typed.
  f.Type(GridZone::kTime, 4, "1000");
  // In milliseconds the Delay effect accepts 1 to 999, unlike an audio track's own delay, which
  // accepts -999 to 999.
  QCOMPARE(f.user.Last().text, std::string("Valid range for Delay is 1 to 999 ms"));
  f.Type(GridZone::kTime, 4, "120");
  QCOMPARE(int(d.delay), 120);
  // The repeat count steps with the buttons.
  f.ClickZone(GridZone::kLength, 4);
  // The left button steps the repeat count up by one, from 33 to 34. The two right clicks bring it
  // to 48.
  QCOMPARE(int(d.noteLength), 34);
  f.ClickZone(GridZone::kLength, 4, Qt::RightButton);
  f.ClickZone(GridZone::kLength, 4, Qt::RightButton);
  QCOMPARE(int(d.noteLength), 48);
}

void GridTest::listPopupOutputDevices() {
  Fixture f;
  f.grid->OpenListPopup(kListOutputDevices, -1);
  ListPopup* popup = f.grid->listPopup();
  QVERIFY(popup->isOpen());
  QCOMPARE(popup->title(), QString("Audio Output Devices"));
  QCOMPARE(popup->list()->count(), 2);
  AudioDevices& d = DevicesOf(f.studio);
  // Output 1's device is left in place, and the other of the two devices is chosen for output 2.
  int other = d.outputIds[0] == 0 ? 1 : 0;
  popup->ChooseRow(other);
  QCOMPARE(d.outputIds[1], other);
  QVERIFY(popup->isOpen());  // stays open for further outputs
  QVERIFY(popup->list()->item(other)->text().startsWith("Out 2"));
  // Choosing the same device again unassigns output 2. The popup stays open between choices.
  popup->ChooseRow(other);
  QCOMPARE(d.outputIds[1], kUnassignedOutput);
}

void GridTest::promptsShowExactTextsAfterRest() {
  Fixture f;
  f.grid->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.grid.get()));
  f.Audio(0, 1);
  struct Case {
    QPoint at;
    const char* text;
  };
  auto zone = [&](GridZone z, int t = -1) { return f.grid->ZoneRect(z, t).center(); };
  const Case cases[] = {
      {zone(GridZone::kTempo), "Change Song BPM"},
      {zone(GridZone::kGainControl), "Automatic Gain Control On/Off"},
      {zone(GridZone::kPlayMode),
       "Left Button:\tChange Play Mode\nRight Button:\tChange Play Position type"},
      {zone(GridZone::kFrequency), "Change Audio Frequency"},
      {zone(GridZone::kDetails), "Hide Track Details"},
      {zone(GridZone::kKind, 2), "Select Track type"},
      {zone(GridZone::kKind, 0), "Change Track type"},
      {zone(GridZone::kSelect, 0), "Left Button:\tSelect Track\nRight Button:\tPaste Tracks"},
      {zone(GridZone::kName, 0), "Left Button:\tChange Audio file\nRight Button:\tLoad Editor"},
      {zone(GridZone::kLevel, 0),
       "Left Button:\tEdit Volume\nRight Button:\tShow Attack/Release settings"},
      {zone(GridZone::kPitch, 0), "Left Button:\tChange Pitch\nRight Button:\t+/- 1 octave"},
      {zone(GridZone::kTrackBpm, 0),
       "Left Button:\tChange Track bpm\nRight Button:\tAuto Bpm On/Off"},
      {zone(GridZone::kTime, 0),
       "Left Button:\tChange ms Delay/Cutoff\nRight Button:\tShow Bar Cutoff"},
      {f.grid->CellRect(0, 4).center(), "kick  Bar 5"},
      {f.grid->CellRect(2, 4).center(), "Track 3  Bar 5"},
  };
  for (const Case& c : cases) {
    f.Hover(c.at);
    // Housekeeping stands in for the grid's timer ticks: 19 ticks of rest show no prompt, and the
    // 20th shows it.
    for (int i = 0; i < 19; ++i) f.grid->Housekeeping();
    QVERIFY2(!f.grid->PromptVisible(), c.text);
    f.grid->Housekeeping();
    QVERIFY2(f.grid->PromptVisible(), c.text);
    QCOMPARE(f.grid->PromptText(), QString(c.text));
    // Shown as written: the two spaces before "Bar" stay two.
    QTextDocument shown;
    // The status label holds HTML. Rendering it through QTextDocument checks that the visible text
    // keeps the doubled spaces. Texts with tabs are skipped because their layout differs once
    // rendered.
    shown.setHtml(f.grid->findChild<QLabel*>("KVSTATUS")->text());
    if (!QString(c.text).contains('\t')) QCOMPARE(shown.toPlainText().trimmed(), QString(c.text));
    // Moving away hides the prompt at once, with no tick needed.
    f.Hover(QPoint(2, 2));  // away: the prompt goes
    QVERIFY(!f.grid->PromptVisible());
  }
  // With bars selected the gain control gets its right-button line.
  f.grid->SelectBars(1, 2);
  // With bars selected, the gain control prompt gains a right-button line for level detection.
  QCOMPARE(f.grid->PromptAt(zone(GridZone::kGainControl)),
           QString("Left Button:\tAutomatic Gain Control On/Off\nRight Button:\tDetect Level for "
                   "selected bars"));
  // Selected track, MIDI names, sequences.
  f.grid->SelectTrack(0, true);
  QCOMPARE(f.grid->PromptAt(zone(GridZone::kSelect, 0)),
           QString("Left Button:\tDeselect Track\nRight Button:\tCopy Selected Tracks"));
  f.Midi(3);
  QCOMPARE(f.grid->PromptAt(zone(GridZone::kName, 3)),
           QString("Left Button:\tChange Midi channel\nRight Button:\tEdit Midi 1 settings"));
  QCOMPARE(f.grid->PromptAt(zone(GridZone::kSound, 3)),
           QString("Left Button:\tChange Midi 1 sound\nRight Button:\tEdit Midi 1 sounds"));
  QCOMPARE(f.grid->PromptAt(f.grid->CellRect(3, 0).center()),
           QString("Midi 1 Default Sound  Bar 1"));
  QCOMPARE(f.grid->PromptAt(zone(GridZone::kSequence, 3)), QString("Create Midi 1 Note Sequence"));
  // The effects track's prompts take the MIDI track's texts with "Midi 1" replaced by "Controller
  // 16".
  f.Effects(4, effect::kReverb);
  QCOMPARE(f.grid->PromptAt(zone(GridZone::kSequence, 4)),
           QString("Left Button:\tEdit Midi 1 Bar Levels\nRight Button:\tCreate Midi 1 Envelope")
               .replace("Midi 1", "Controller 16"));
  // Prompts off: nothing shows.
  f.grid->SetPrompts(false);
  f.Hover(zone(GridZone::kTempo));
  // Forty ticks, twice the delay that shows a prompt elsewhere, still show nothing.
  for (int i = 0; i < 40; ++i) f.grid->Housekeeping();
  QVERIFY(!f.grid->PromptVisible());
}

void GridTest::promptsFollowTheRealTimer() {
  Fixture f;
  f.grid->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.grid.get()));
  f.Hover(f.grid->ZoneRect(GridZone::kFastRemix).center());
  // No Housekeeping calls are made here, so only the grid's own timer can show the prompt. The
  // wait allows up to 4000 ms.
  QTRY_VERIFY_WITH_TIMEOUT(f.grid->PromptVisible(), 4000);
  QCOMPARE(f.grid->PromptText(), QString("Fast Remix On/Off"));
  QLabel* label = f.grid->findChild<QLabel*>("KVSTATUS");
  QVERIFY(label && label->isVisible());
}

void GridTest::playPositionDisplayAndFollow() {
  Fixture f;
  f.grid->SetPlaying(true);
  f.grid->ShowPlayPosition(4, 3);
  // Bar 4, step 3 is shown one-based as "5:3", padded with spaces.
  QCOMPARE(f.grid->PlayPositionText(), QString("  5:3      "));
  SetChoice(ConfigOf(f.studio), Choice::kPlayPos, 1);
  f.grid->ShowSongTime(3725);
  QCOMPARE(f.grid->PlayPositionText(), QString("  02:05    "));
  SetChoice(ConfigOf(f.studio), Choice::kPlayPos, 2);
  // Play position type 2 shows no text.
  QCOMPARE(f.grid->PlayPositionText(), QString(""));
  // The right button on the display steps the position type, the left the play mode.
  f.ClickZone(GridZone::kPlayMode, -1, Qt::RightButton);
  QCOMPARE(ConfigOf(f.studio).options.playPos, 0);
  QSignalSpy mode(f.grid.get(), &TrackGrid::playModeChanged);
  f.ClickZone(GridZone::kPlayMode);
  QCOMPARE(f.grid->PlayMode(), 1);
  QCOMPARE(mode.count(), 1);
  // A played bar beyond the visible ones scrolls the grid to it.
  SetBarCount(f.studio, 400, 1);
  // Bar 300 is beyond the visible bars, so the grid scrolls to it. Bar 301 is already visible, so
  // it does not scroll again.
  f.grid->ShowPlayPosition(300, 1);
  QCOMPARE(f.grid->FirstVisibleBar(), 300);
  f.grid->ShowPlayPosition(301, 1);
  QCOMPARE(f.grid->FirstVisibleBar(), 300);
  QSignalSpy stop(f.grid.get(), &TrackGrid::stopRequested);
  // Clicking Play while the grid is marked as playing emits stopRequested.
  f.ClickZone(GridZone::kPlay);
  QCOMPARE(stop.count(), 1);
}

void GridTest::scrollBarsAndKeysScroll() {
  Fixture f;
  SetBarCount(f.studio, 2000, 1);
  QScrollBar* bars = f.grid->barScrollBar();
  QScrollBar* tracks = f.grid->trackScrollBar();
  // 2000 bars give a bar scroll maximum of 1999, one position per bar. The track maximum leaves
  // the last page of tracks fully visible.
  QCOMPARE(bars->maximum(), 1999);
  QCOMPARE(tracks->maximum(), kMaxTracks - f.grid->VisibleTracks());
  bars->setValue(500);
  QCOMPARE(f.grid->FirstVisibleBar(), 500);
  // Scrolling is stored in the song's first visible bar as well as in the grid.
  QCOMPARE(f.studio.song.firstVisibleBar, 500);
  tracks->setValue(100);
  QCOMPARE(f.grid->FirstVisibleTrack(), 100);
  f.grid->setFocus();
  QTest::keyClick(f.grid.get(), Qt::Key_Right);
  QCOMPARE(f.grid->FirstVisibleBar(), 501);
  // From track 100, Page Down reaches the last full page and stops there.
  QTest::keyClick(f.grid.get(), Qt::Key_PageDown);
  QCOMPARE(f.grid->FirstVisibleTrack(), kMaxTracks - f.grid->VisibleTracks());
  QTest::keyClick(f.grid.get(), Qt::Key_Home);
  QCOMPARE(f.grid->FirstVisibleBar(), 0);
  // Clicks land on the scrolled cells.
  f.Audio(120, 1);
  f.grid->ScrollGrid(1500, 110);
  // After ScrollGrid, CellRect must follow the scrolled view so the click lands on track 120, bar
  // 1504.
  f.ClickCell(120, 1504);
  QCOMPARE(f.Cell(120, 1504), 1);
  // The hidden detail columns leave the rows narrow.
  int withDetails = f.grid->CellRect(120, 1504).left();
  f.ClickZone(GridZone::kDetails);
  QVERIFY(!f.grid->ShowDetails());
  // Hiding the detail columns moves the cells left and leaves the level column with no rect.
  QVERIFY(f.grid->CellRect(120, 1504).left() < withDetails);
  QVERIFY(f.grid->ZoneRect(GridZone::kLevel, 120).isEmpty());
}

void GridTest::heldTempoButtonRepeatsAndDragsScrollPastTheEdge() {
  Fixture f;
  // The grid's own timer is replaced, so each Housekeeping call below is one tick.
  f.grid->UseOwnerTick();  // the ticks below are the only ones
  const auto bpm = [&] { return f.studio.song.settings.tempo / 10; };
  const int start = bpm();
  const QPoint up = f.grid->ZoneRect(GridZone::kTempoUp).center();
  QTest::mousePress(f.grid.get(), Qt::LeftButton, Qt::NoModifier, up);
  // The press steps the tempo by 1 BPM at once.
  QCOMPARE(bpm(), start + 1);
  for (int i = 0; i < 7; ++i) f.grid->Housekeeping();  // 350 ms: not yet
  QCOMPARE(bpm(), start + 1);
  for (int i = 0; i < 4; ++i) f.grid->Housekeeping();  // then one step a tick
  // Seven ticks (350 ms) add nothing. Each of the next four ticks adds one, giving start + 5.
  QCOMPARE(bpm(), start + 5);
  QTest::mouseRelease(f.grid.get(), Qt::LeftButton, Qt::NoModifier, up);
  // After release, further ticks do not step the tempo.
  f.grid->Housekeeping();
  QCOMPARE(bpm(), start + 5);

  // A bar selection dragged past the right edge scrolls a bar a tick and follows the edge.
  SetBarCount(f.studio, 200, 1);
  const int visible = f.grid->VisibleBars();
  const int y = f.grid->CellRect(0, 0).top() - 5;  // the bar numbers
  QTest::mousePress(f.grid.get(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(f.grid->CellRect(0, 2).center().x(), y));
  QMouseEvent drag(QEvent::MouseMove, QPointF(f.grid->width() - 3, y),
                   f.grid->mapToGlobal(QPointF(f.grid->width() - 3, y)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.grid.get(), &drag);
  // The press starts a bar selection at bar 2. The held drag at the right edge scrolls one bar a
  // tick, so three ticks move the first visible bar from 0 to 3. The selection end follows the
  // last visible bar.
  for (int i = 0; i < 3; ++i) f.grid->Housekeeping();
  QCOMPARE(f.grid->FirstVisibleBar(), 3);
  QCOMPARE(f.grid->FirstSelectedBar(), 2);
  QCOMPARE(f.grid->LastSelectedBar(), 3 + visible - 1);
  QTest::mouseRelease(f.grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(f.grid->width() - 3, y));
  // Once released, a tick no longer scrolls.
  f.grid->Housekeeping();
  QCOMPARE(f.grid->FirstVisibleBar(), 3);
}

void GridTest::songControlsEditTheSettings() {
  Fixture f;
  SongSettings& s = f.studio.song.settings;
  s.tempo = 1205;
  f.ClickZone(GridZone::kTempoUp);
  // From 120.5, one step up lands on the next whole BPM, 121.0, not 121.5.
  QCOMPARE(int(s.tempo), 1210);
  s.tempo = 4800;
  f.ClickZone(GridZone::kTempoUp);
  // 4800 is the top, so up leaves it unchanged, and down gives 4790.
  QCOMPARE(int(s.tempo), 4800);
  f.ClickZone(GridZone::kTempoDown);
  QCOMPARE(int(s.tempo), 4790);
  s.frequency = 4;
  f.ClickZone(GridZone::kFrequency);
  // Frequency 4 does not go up with the left button. The right button steps it down to 3.
  QCOMPARE(int(s.frequency), 4);
  f.ClickZone(GridZone::kFrequency, -1, Qt::RightButton);
  QCOMPARE(int(s.frequency), 3);
  QCOMPARE(QString::fromStdString(UndoName(f.studio)), QString("Song Frequency change"));
  s.baseNote = 11;
  f.ClickZone(GridZone::kBaseNote);
  // The base note wraps from 11 to 0 going up and back to 11 going down. The key type wraps from 2
  // to 0 in the same way.
  QCOMPARE(int(s.baseNote), 0);
  f.ClickZone(GridZone::kBaseNote, -1, Qt::RightButton);
  QCOMPARE(int(s.baseNote), 11);
  s.keyType = 2;
  f.ClickZone(GridZone::kKeyType);
  QCOMPARE(int(s.keyType), 0);
  QRect master = f.grid->ZoneRect(GridZone::kMasterLevel);
  // A click 8 pixels into the master level bar sets the master volume to 0.
  f.Click(QPoint(master.left() + 8, master.center().y()));
  QCOMPARE(int(s.masterVolume), 0);
  bool agc = ConfigOf(f.studio).options.gainControl;
  f.ClickZone(GridZone::kGainControl);
  QCOMPARE(ConfigOf(f.studio).options.gainControl, !agc);
  QSignalSpy detect(f.grid.get(), &TrackGrid::levelDetectRequested);
  f.ClickZone(GridZone::kGainControl, -1, Qt::RightButton);
  // With no bars selected, the right button on the gain control does not request level detection.
  // With bars 0 to 1 selected, it does.
  QCOMPARE(detect.count(), 0);  // no bars selected
  f.grid->SelectBars(0, 1);
  f.ClickZone(GridZone::kGainControl, -1, Qt::RightButton);
  QCOMPARE(detect.count(), 1);
}

void GridTest::screenshotOfTheDemoSong() {
  Fixture f;
  // The hook lets loading the demo song measure each track's sample, and reports success only for
  // kWavOk.
  f.studio.hooks.measureTrackSample = [&f](int track) {
    return MeasureTrackSample(f.studio, track) == kWavOk;
  };
  // Without the demo song the shot shows one placed run on track 0.
  if (QFile::exists(KORVELLA_DEMO_SONG)) {
    QCOMPARE(LoadSong(f.studio, KORVELLA_DEMO_SONG), 1);
  } else {
    f.Audio(0, 1);
    f.ClickCell(0, 0);
  }
  f.grid->resize(1600, 640);
  f.grid->ResetView();
  f.grid->SelectBars(4, 5);
  f.grid->SelectTrack(1, true);
  f.grid->SetPlaying(true);
  f.grid->ShowPlayPosition(2, 3);
  QImage shot = f.grid->grab().toImage();
  QVERIFY(!shot.isNull());
  // The grab is saved as grid.png under the shots path, and a failed save fails the test.
  QVERIFY(shot.save(ShotPath(KORVELLA_SHOTS, "grid.png")));
}

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because GridTest is a Q_OBJECT class declared in this .cpp file.
QTEST_MAIN(GridTest)
#include "grid_test.moc"
