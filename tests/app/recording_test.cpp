// Recording in the studio, driven on the offscreen platform against a manual clock: Record
// Sample File from the menu (its dialog, the refusal of an active sample, the caption, a stop
// that keeps what was recorded) with the WAV-file input as the signal; note recording from
// keys typed into the note window and notes fed to the MIDI input, step by step and into a
// looping four-bar take that is then played back.
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/command_ids.h"
#include "app/file_dialogs.h"
#include "app/note_window/note_window.h"
#include "app/track_grid.h"
#include "app_fixture.h"
#include "edit/undo.h"
#include "midi/midi_devices.h"
#include "midi/midi_state.h"
#include "platform/device_system.h"
#include "platform/mm_clock.h"
#include "platform/pcm_wav.h"
#include "sequences/sequence_store.h"
#include "shot_path.h"
#include "song/song_model.h"

using namespace kv;

namespace {

constexpr int kSpb = 5512;  // frames a bar at 11025 Hz and 480 beats a minute

struct ManualClockHolder {
  mm::ManualClock clock;  // outlives the studio's devices
};

// A studio whose built-in devices run on a manual clock, with a song of `bars` bars.
struct RecordingStudio : ManualClockHolder, AppFixture {
  explicit RecordingStudio(int bars = 2) {
    mm::DeviceSystemOptions options;
    options.clock = &clock;
    options.hardware = false;
    options.capturePath = Path("capture.wav");
    InstallDeviceSystem(studio, options);
    Song& song = studio.song;
    SetBarCount(studio, bars + 2, 1);
    song.settings.tempo = 4800;
    song.settings.frequency = 1;
    ChangeTrackKind(studio, 0, kTypeMidi);
    song.track(0).patternMode = 0;  // notes play at their rows
    song.track(0).noteLength = 16;
    for (int b = 0; b < bars; ++b) song.cell(b, 0) = static_cast<uint16_t>(b % 16 + 1);
    ClearUndo(studio);
    window->show();
  }
  // Advances the clock by the main window's tick and runs it.
  void Tick() {
    clock.AdvanceMillis(50);
    window->TimerTick();
  }
  NoteWindow& notes() { return *window->Notes(); }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(&notes(), static_cast<Qt::Key>(key), mods);
  }
  void Chord(std::initializer_list<Qt::Key> keys) {
    for (Qt::Key k : keys) QTest::keyPress(&notes(), k);
    for (Qt::Key k : keys) QTest::keyRelease(&notes(), k);
  }
  // The note-ons the MIDI output sent, as (note, velocity).
  std::vector<std::pair<int, int>> NotesSent() {
    std::vector<std::pair<int, int>> out;
    for (const auto& e : DevicesOf(studio).system->midiLog().Entries())
      if ((e.message & 0xF0) == 0x90 && (e.message >> 16) > 0)
        out.emplace_back((e.message >> 8) & 0x7F, e.message >> 16);
    return out;
  }
  // Runs the clock up to `ms` (a millisecond at a time with `fine`, so that the MIDI timer
  // sends each message in its own millisecond) and the main window's tick every 50 ms.
  void RunTo(int64_t ms, bool fine = false) {
    while (clock.NowMillis() + 50 <= ms) {
      if (fine)
        for (int i = 0; i < 49; ++i) clock.AdvanceMillis(1);
      clock.AdvanceMillis(fine ? 1 : 50);
      window->TimerTick();
    }
    if (ms > clock.NowMillis()) clock.AdvanceMillis(ms - clock.NowMillis());
  }
  void PlayToEnd() {
    for (int i = 0; i < 400 && IsPlaying(studio); ++i) Tick();
    QVERIFY(!IsPlaying(studio));
  }
};

// Makes the WAV-file input play a signal whose every sample differs from its neighbours.
std::vector<int16_t> UseInputSignal(Studio& studio, const std::string& path, int frames) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 7 % 65521 - 32000);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const mm::WaveFormat format{2, 16, 11025};
  mm::WritePcmWavHeader(f, format, static_cast<uint32_t>(s.size() * 2));
  std::fwrite(s.data(), 2, s.size(), f);
  std::fclose(f);
  AudioDevices& d = DevicesOf(studio);
  d.system->SetInputFile(path);
  d.inputId = mm::kWaveInFile;
  return s;
}

// The samples of a recorded file, which must be a whole valid WAV file.
std::vector<int16_t> ReadRecorded(const std::string& path) {
  std::vector<int16_t> samples;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return samples;
  mm::PcmWavInfo info;
  std::string why;
  if (mm::ReadPcmWavInfo(f, info, why)) {
    samples.resize(info.dataBytes / 2);
    std::fseek(f, static_cast<long>(info.dataOffset), SEEK_SET);
    if (std::fread(samples.data(), 2, samples.size(), f) != samples.size()) samples.clear();
  }
  std::fclose(f);
  return samples;
}

std::vector<int16_t> Prefix(const std::vector<int16_t>& s, size_t frames) {
  return {s.begin(), s.begin() + static_cast<long>(frames * 2)};
}

}  // namespace

class RecordingTest : public QObject {
  Q_OBJECT

 private slots:
  void recordSampleFileRecordsTheBarsAndRefusesAnActiveSample() {
    RecordingStudio f;
    const auto input = UseInputSignal(f.studio, f.Path("in.wav"), kSpb * 4);
    MainWindow& w = *f.window;
    // The sample of a track in use is never overwritten.
    UseInputSignal(f.studio, f.Path("active.wav"), 10);
    const auto active = ReadRecorded(f.Path("active.wav"));
    std::strcpy(f.studio.song.track(1).fileName, f.Path("active.wav").c_str());
    f.studio.song.track(1).type = kTypeAudioFile;
    f.studio.song.track(1).active = 1;
    f.script.ChooseFile(f.Path("active.wav"));
    w.RunCommand(cmd::kRecordSample);
    QCOMPARE(f.script.messages.size(), size_t{1});
    QCOMPARE(f.script.Last().text, std::string("Cannot be saved to active file"));
    QCOMPARE(f.script.Last().title, f.Path("active.wav"));
    QVERIFY(!IsPlaying(f.studio));
    QVERIFY(ReadRecorded(f.Path("active.wav")) == active);
    UseInputSignal(f.studio, f.Path("in.wav"), kSpb * 4);
    f.studio.song.track(1) = TrackRecord{};

    f.script.ChooseFile(f.Path("rec.wav"));
    w.RunCommand(cmd::kRecordSample);
    const FileDialogRequest& asked = f.script.dialogs.back();
    QCOMPARE(asked.kind, kDialogSampleFile);
    QVERIFY(asked.save);
    QCOMPARE(DescribeFileDialog(f.studio, asked).title, std::string("Record Sample File"));
    QVERIFY(IsRecording(f.studio));
    QVERIFY(w.windowTitle().contains(" [Recording File]"));
    f.PlayToEnd();
    QVERIFY(!w.windowTitle().contains("[Recording File]"));
    QVERIFY(ReadRecorded(f.Path("rec.wav")) == Prefix(input, kSpb * 2));

    // The next dialog offers the last file; a stop keeps what was recorded, whole frames of a
    // valid file. "8 Bit Playback when Recording" plays the bars as 8-bit while recording only.
    w.RunCommand(cmd::kEightBitPlayback);
    QVERIFY(ConfigOf(f.studio).options.eightBitRecord);
    f.script.ChooseFile(f.Path("rec2.wav"));
    w.RunCommand(cmd::kRecordSample);
    QCOMPARE(f.script.dialogs.back().initialFile, f.Path("rec.wav"));
    QVERIFY(MixerOf(f.studio).eightBit);
    for (int i = 0; i < 15; ++i) f.Tick();
    w.StopSongPlayback();
    QVERIFY(!IsRecording(f.studio));
    QVERIFY(!w.windowTitle().contains("[Recording File]"));
    const auto part = ReadRecorded(f.Path("rec2.wav"));
    QVERIFY(part.size() >= size_t{kSpb} * 2);
    QVERIFY(part.size() < size_t{kSpb} * 4);
    QVERIFY(part == Prefix(input, part.size() / 2));
    QCOMPARE(w.StartSongPlayback(), 1);
    QVERIFY(!MixerOf(f.studio).eightBit);
    w.StopSongPlayback();
  }

  void noteRecordingFromKeysAndTheMidiKeyboard() {
    RecordingStudio f(4);
    Config& config = ConfigOf(f.studio);
    SelectMidiOutput(f.studio, mm::kMidiOutRecording);
    SelectMidiInput(f.studio, mm::kMidiInFeed);
    config.options.keyboard = config.options.velocity = true;
    config.session.stepSize = 3;  // 1/8
    Song& song = f.studio.song;
    emit f.window->Grid()->editSequenceRequested(0, kViewNotes);
    NoteWindow& w = f.notes();
    QVERIFY(w.isVisible());
    const QString title = w.windowTitle();

    // Step recording: keypad 0 starts the run, Enter captures, each chord moves on 1/8.
    f.Key(Qt::Key_0, Qt::KeypadModifier);
    QCOMPARE(w.windowTitle(), title + "   [Step Record Preview]");
    f.Key(Qt::Key_Q);  // heard only
    QCOMPARE(f.NotesSent().size(), size_t{1});
    QCOMPARE(f.NotesSent().back().first, 48);
    f.Key(Qt::Key_Return);
    QCOMPARE(w.windowTitle(), title + "   [Step Recording]");
    f.Chord({Qt::Key_Q, Qt::Key_E});
    // Middle C on the MIDI keyboard is row 12, at its own velocity.
    mm::MidiInFeed& feed = DevicesOf(f.studio).system->midiInFeed();
    feed.Send(0x90 | (60 << 8) | (90 << 16));
    feed.Send(0x80 | (60 << 8));
    QTRY_VERIFY(NoteAt(song, 0, 0, 12, 4));
    QCOMPARE(f.NotesSent().back(), std::make_pair(60, 90));
    f.Key(Qt::Key_Return);
    QVERIFY(NoteAt(song, 0, 0, 0, 0) && NoteAt(song, 0, 0, 2, 0));
    // The short notes and the velocities made Note Velocity and Note Length tracks right
    // below, which closed the editors for a moment: the window shows the track again and the
    // run goes on.
    QCOMPARE(int{song.track(1).effect}, 126);
    QCOMPARE(int{song.track(2).effect}, 124);
    QTRY_VERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), title + "   [Step Record Preview]");
    // Keypad - and / move the record delay by 10 ms; the run's end stores it.
    for (Qt::Key k : {Qt::Key_Minus, Qt::Key_Minus, Qt::Key_Minus, Qt::Key_Slash})
      f.Key(k, Qt::KeypadModifier);
    f.Key(Qt::Key_Asterisk, Qt::KeypadModifier);
    QCOMPARE(f.script.Last().text, std::string("Audio Recording delay is currently set to 20ms."));
    f.Key(Qt::Key_0, Qt::KeypadModifier);
    QCOMPARE(w.windowTitle(), title);
    QCOMPARE(ReadRecordDelay(config), 20);
    Undo(f.studio);
    QVERIFY(!NoteAt(song, 0, 0, 0, 0) && !NoteAt(song, 0, 0, 12, 4));
  }

  void aFourBarLoopRecordedFromTheKeyboardPlaysBackWhatWasPlayed() {
    RecordingStudio f(4);
    SelectMidiOutput(f.studio, mm::kMidiOutRecording);
    ConfigOf(f.studio).session.stepSize = 3;  // 1/8: four steps, 62.5 ms
    const Song& song = f.studio.song;
    MainWindow& main = *f.window;
    TrackGrid& grid = *main.Grid();
    emit grid.editSequenceRequested(0, kViewNotes);
    NoteWindow& w = f.notes();
    const QString title = w.windowTitle();
    grid.SelectBars(0, 3);
    main.StartSongPlayback();
    f.Tick();
    f.Key(Qt::Key_0, Qt::KeypadModifier);
    QCOMPARE(w.windowTitle(), title + "   [Realtime Record Preview]");
    QVERIFY(main.NoteRecording().looping);
    const int64_t loopStart = f.clock.NowMillis();

    // The run owns the keyboard wherever the focus is: Space neither stops nor starts
    // playback, a note key typed on the grid is heard, the up, right and down arrows still
    // scroll the grid.
    DevicesOf(f.studio).system->midiLog().Clear();
    QTest::keyClick(&w, Qt::Key_Space);
    QTest::keyClick(&grid, Qt::Key_Space);
    QVERIFY(IsPlaying(f.studio));
    QVERIFY(main.NoteRecording().recording);
    QTest::keyClick(&grid, Qt::Key_Q);
    QCOMPARE(f.NotesSent(), (std::vector<std::pair<int, int>>{{48, 64}}));
    const int firstTrack = grid.FirstVisibleTrack();
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(grid.FirstVisibleTrack(), firstTrack + 1);

    // Enter: the take waits for the first loop start four bars on, and the status bar counts
    // in, filling by quarter bars.
    f.Key(Qt::Key_Return);
    QCOMPARE(w.windowTitle(), title + "   [Realtime Recording]");
    QProgressBar* countIn = main.CountInBar();
    QVERIFY(countIn && countIn->isVisible());
    QCOMPARE(countIn->maximum(), 16);
    QCOMPARE(countIn->value(), 0);
    QVERIFY(main.windowTitle().contains("Recording Intro - 4 bars"));
    const auto intro = [&] { return main.statusBar()->findChild<QLabel*>()->text(); };
    QCOMPARE(intro(), QString("Recording Intro - 4 bars"));
    f.RunTo(loopStart + 1550);
    QCOMPARE(countIn->value(), 12);
    QCOMPARE(intro(), QString("Recording Intro - 1 bar"));
    main.grab().save(ShotPath(KORVELLA_SHOTS, "recording-count-in.png"));

    // Keys at known times in the loop's four bars of 500 ms, each quantised to 1/8.
    struct Played {
      int atMs;  // after the take's start
      std::vector<Qt::Key> keys;
      std::vector<int> notes;  // the row + 48
      int bar, step;
    };
    const std::vector<Played> played{{0, {Qt::Key_W}, {49}, 0, 0},
                                     {500 + 187, {Qt::Key_R}, {51}, 1, 12},
                                     {1000 + 249, {Qt::Key_1}, {60}, 2, 16},  // 1 ms before a step
                                     {1500 + 375 + 15, {Qt::Key_Q, Qt::Key_E}, {48, 50}, 3, 24}};
    const int64_t takeStart = loopStart + 2000;
    for (const Played& p : played) {
      f.RunTo(takeStart + p.atMs);
      if (p.atMs == 0) QVERIFY(!countIn->isVisible());
      for (Qt::Key k : p.keys) QTest::keyPress(&w, k);
      f.RunTo(takeStart + p.atMs + 100);
      for (Qt::Key k : p.keys) QTest::keyRelease(&w, k);
    }
    QVERIFY(!NoteAt(song, 0, 0, 1, 0));  // not before the take is committed
    f.Key(Qt::Key_Return);
    w.grab().save(ShotPath(KORVELLA_SHOTS, "note-window-recording.png"));
    // Keypad 0 on the grid ends the run; normal playback starts again from the first bar.
    QTest::keyClick(&grid, Qt::Key_0, Qt::KeypadModifier);
    QVERIFY(!main.NoteRecording().recording);
    QCOMPARE(w.windowTitle(), title);
    QVERIFY(!main.statusBar()->isVisible());
    for (const Played& p : played)
      for (int note : p.notes) QVERIFY(NoteAt(song, 0, p.bar, note - 48, p.step));
    QCOMPARE(song.track(1).type, uint8_t{0});  // whole notes, no velocities: no effects tracks

    // What plays back is what was played, at the quantised times.
    QVERIFY(IsPlaying(f.studio));
    DevicesOf(f.studio).system->midiLog().Clear();
    const int64_t playStart = f.clock.NowMillis();
    f.RunTo(playStart + 1990, true);
    // (ms after the start, note) of each note-on.
    std::vector<std::pair<int, int>> heard, expected;
    for (const auto& e : DevicesOf(f.studio).system->midiLog().Entries())
      if ((e.message & 0xF0) == 0x90 && (e.message >> 16) > 0)
        heard.emplace_back(static_cast<int>(e.timeMs - playStart), (e.message >> 8) & 0x7F);
    for (const Played& p : played)
      for (int note : p.notes) expected.emplace_back(p.bar * 500 + p.step * 500 / 32, note);
    std::sort(heard.begin(), heard.end());
    QCOMPARE(heard.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const QString what = QString("note %1 at %2 ms, expected %3 at %4 ms")
                               .arg(heard[i].second)
                               .arg(heard[i].first)
                               .arg(expected[i].second)
                               .arg(expected[i].first);
      QVERIFY2(heard[i].second == expected[i].second, qPrintable(what));
      QVERIFY2(std::abs(heard[i].first - expected[i].first) <= 2, qPrintable(what));
    }
    main.StopSongPlayback();
  }
};

QTEST_MAIN(RecordingTest)
#include "recording_test.moc"
