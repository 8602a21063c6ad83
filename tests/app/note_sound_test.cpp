// The notes heard while note-recording, on the offscreen platform against a manual clock with
// the capture output: without playback an audio-file track's keys play its prepared sounds (the
// track's own hits, note by note) through the live stream and a chord sums them; in a looping
// run a key is mixed into the bars already sent; a short key records its length against the
// prepared sound's; prepared sounds that do not fit refuse the run; and with the built-in synth
// as the MIDI output a MIDI track's key is heard without playback.
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/note_window/note_window.h"
#include "app/track_grid.h"
#include "app_fixture.h"
#include "audio/live_stream.h"
#include "audio/mixer.h"
#include "audio/note_sounds.h"
#include "audio/track_render.h"
#include "audio/wav_file.h"
#include "edit/undo.h"
#include "midi/midi_devices.h"
#include "midi/midi_state.h"
#include "platform/device_system.h"
#include "platform/mm_clock.h"
#include "platform/pcm_wav.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"

using namespace kv;

namespace {

constexpr int kRate = 11025;

struct ManualClockHolder {
  mm::ManualClock clock;  // outlives the studio's devices
};

// A studio on a manual clock whose output 1 is the capture output, with track 0 in bar 0.
struct SoundStudio : ManualClockHolder, AppFixture {
  SoundStudio() {
    mm::DeviceSystemOptions options;
    options.clock = &clock;
    options.hardware = false;
    options.capturePath = Path("capture.wav");
    InstallDeviceSystem(studio, options);
    ChooseOutputDevice(studio, mm::kWaveOutCapture);
    Song& song = studio.song;
    SetBarCount(studio, 2, 1);
    song.settings.tempo = 4800;
    song.settings.frequency = 1;
    song.path = Path("song.trk");
    window->show();
  }
  // Track 0 plays a mono sample whose every frame differs, at rows as played.
  void AudioTrack() {
    std::vector<int16_t> s(600);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(3000 + 37 * i);
    std::FILE* f = std::fopen(Path("tone.wav").c_str(), "wb");
    mm::WritePcmWavHeader(f, mm::WaveFormat{1, 16, kRate}, static_cast<uint32_t>(s.size() * 2));
    std::fwrite(s.data(), 2, s.size(), f);
    std::fclose(f);
    TrackRecord& r = studio.song.track(0);
    r.type = kTypeAudioFile;
    std::strcpy(r.fileName, "tone.wav");
    r.active = 1;
    r.volume = 100;
    r.patternMode = 0;
    r.noteLength = 4;
    studio.song.cell(0, 0) = 1;
    QCOMPARE(MeasureTrackSample(studio, 0), kWavOk);
  }
  NoteWindow& notes() { return *window->Notes(); }
  void StartRun() {
    emit window->Grid()->editSequenceRequested(0, kViewNotes);
    QTest::keyClick(&notes(), Qt::Key_0, Qt::KeypadModifier);
  }
  // Advances the clock by the main window's tick and runs it.
  void Tick() {
    clock.AdvanceMillis(50);
    window->TimerTick();
  }
  void Wait(int ms) {
    for (int i = 0; i < ms / 5; ++i) clock.AdvanceMillis(5);
  }
  // The captured frames as left, right values (the capture file is complete once the run
  // has closed the output).
  std::vector<int16_t> Captured() {
    std::vector<int16_t> values;
    std::FILE* f = std::fopen(Path("capture.wav").c_str(), "rb");
    mm::PcmWavInfo info;
    std::string why;
    if (f != nullptr && mm::ReadPcmWavInfo(f, info, why)) {
      values.resize(info.dataBytes / 2);
      std::fseek(f, static_cast<long>(info.dataOffset), SEEK_SET);
      if (std::fread(values.data(), 2, values.size(), f) != values.size()) values.clear();
    }
    if (f != nullptr) std::fclose(f);
    return values;
  }
};

std::vector<int16_t> PreparedRow(Studio& studio, int row) {
  const PreparedNotes& n = NoteVoices(studio)->notes();
  const int16_t* p = n.Row(row);
  return {p, p + n.count[static_cast<size_t>(row)] * 2};
}

// The first value from `from` on that is not silent, as the index of its frame's first value.
size_t Onset(const std::vector<int16_t>& v, size_t from) {
  size_t i = from;
  while (i < v.size() && v[i] == 0) ++i;
  return i - i % 2;
}

// The values from the first that is not silent, `count` of them.
std::vector<int16_t> FromOnset(const std::vector<int16_t>& v, size_t from, size_t count) {
  const size_t i = Onset(v, from);
  if (i + count > v.size()) return {};
  return {v.begin() + static_cast<long>(i), v.begin() + static_cast<long>(i + count)};
}

int Peak(const std::vector<int16_t>& v, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = from; i < to && i < v.size(); ++i) peak = std::max(peak, std::abs(int{v[i]}));
  return peak;
}

}  // namespace

class NoteSoundTest : public QObject {
  Q_OBJECT

 private slots:
  void audioTrackKeysPlayThePreparedSounds() {
    SoundStudio f;
    f.AudioTrack();
    f.StartRun();
    QVERIFY(f.window->NoteRecording().recording);
    QVERIFY(NoteVoices(f.studio) != nullptr);
    // The prepared sound of row 12 is the track's own hit at that row.
    const std::vector<int16_t> row12 = PreparedRow(f.studio, 12);
    QVERIFY(!row12.empty());
    SetNoteAt(f.studio.song, 0, 0, 12, 0, true);
    std::vector<int32_t> bar(static_cast<size_t>(SamplesPerBar(f.studio.song)) * 2);
    QCOMPARE(RenderTrackBar(f.studio, -1, MixRegion{bar.data(), static_cast<int>(bar.size() / 2)},
                            0, 0, 1),
             1);
    QCOMPARE(std::vector<int16_t>(bar.begin(), bar.begin() + static_cast<long>(row12.size())),
             row12);
    const std::vector<int16_t> row0 = PreparedRow(f.studio, 0);
    const std::vector<int16_t> row2 = PreparedRow(f.studio, 2);
    QVERIFY(row0.size() > row12.size());  // an octave down plays slower

    // Q alone, held past its end; then Q and E together.
    f.Wait(50);
    QTest::keyPress(&f.notes(), Qt::Key_Q);
    f.Wait(200);
    QTest::keyRelease(&f.notes(), Qt::Key_Q);
    f.Wait(100);
    QTest::keyPress(&f.notes(), Qt::Key_Q);
    QTest::keyPress(&f.notes(), Qt::Key_E);
    f.Wait(200);
    QTest::keyRelease(&f.notes(), Qt::Key_Q);
    QTest::keyRelease(&f.notes(), Qt::Key_E);
    f.Wait(100);
    QTest::keyClick(&f.notes(), Qt::Key_0, Qt::KeypadModifier);
    QVERIFY(!f.window->NoteRecording().recording);
    QVERIFY(NoteVoices(f.studio) == nullptr);

    const std::vector<int16_t> heard = f.Captured();
    QVERIFY(heard.size() > size_t{kRate} / 2);
    QCOMPARE(Peak(heard, 0, 50 * kRate / 1000 * 2), 0);  // silence before the key
    QCOMPARE(FromOnset(heard, 0, row0.size()), row0);
    std::vector<int16_t> chord = row0;
    for (size_t i = 0; i < row2.size(); ++i)
      chord[i] = static_cast<int16_t>(std::clamp(chord[i] + row2[i], -32768, 32767));
    const size_t afterFirst = 300 * kRate / 1000 * 2;
    QCOMPARE(Peak(heard, afterFirst - 1000, afterFirst), 0);
    QCOMPARE(FromOnset(heard, afterFirst, chord.size()), chord);
  }

  void aLoopingRunMixesAKeyIntoTheBarsAlreadySent() {
    SoundStudio f;
    f.AudioTrack();  // its note bars are empty: the loop itself is silent
    f.studio.song.cell(1, 0) = 2;
    emit f.window->Grid()->editSequenceRequested(0, kViewNotes);
    f.window->Grid()->SelectBars(0, 1);
    f.window->StartSongPlayback();
    QTest::keyClick(&f.notes(), Qt::Key_0, Qt::KeypadModifier);
    QVERIFY(f.window->NoteRecording().looping);
    const std::vector<int16_t> row0 = PreparedRow(f.studio, 0);
    for (int i = 0; i < 3; ++i) f.Tick();
    const size_t key = static_cast<size_t>(PlayPosition(f.studio) / 4);
    QTest::keyPress(&f.notes(), Qt::Key_Q);
    for (int i = 0; i < 8; ++i) f.Tick();
    QTest::keyRelease(&f.notes(), Qt::Key_Q);
    f.window->StopSongPlayback();
    const std::vector<int16_t> heard = f.Captured();
    // Heard from the first tick after the key, kLiveLeadMs + kLiveReachMs ahead of where
    // playback then was, and not a bar later.
    const size_t onset = Onset(heard, 0) / 2;
    QVERIFY(onset >= key + kRate * kLiveLeadMs / 1000);
    QVERIFY(onset <= key + kRate * (kLiveLeadMs + kLiveReachMs + 50) / 1000);
    QCOMPARE(FromOnset(heard, 0, row0.size()), row0);
  }

  void aShortKeyRecordsItsLengthAgainstThePreparedSound() {
    SoundStudio f;
    f.AudioTrack();
    f.StartRun();
    const int full = PreparedNoteMs(f.studio, 1);
    QVERIFY(full >= 40);
    QTest::keyClick(&f.notes(), Qt::Key_Return);  // capture
    QTest::keyPress(&f.notes(), Qt::Key_W);
    f.clock.AdvanceMillis(full / 2);
    QTest::keyRelease(&f.notes(), Qt::Key_W);
    const NoteRecordState& st = f.window->NoteRecording();
    QCOMPARE(int{st.recordedLength[0][0]}, 127 * (full / 2) / full);
    QTest::keyPress(&f.notes(), Qt::Key_W);
    f.clock.AdvanceMillis(full + 5);
    QTest::keyRelease(&f.notes(), Qt::Key_W);
    QCOMPARE(int{st.recordedLength[0][st.captureStepSize]}, 127);
    QTest::keyClick(&f.notes(), Qt::Key_0, Qt::KeypadModifier);
  }

  void preparedSoundsThatDoNotFitRefuseTheRun() {
    SoundStudio f;
    f.AudioTrack();
    MixerOf(f.studio).preparedFrameLimit = 1000;
    f.StartRun();
    QVERIFY(!f.window->NoteRecording().recording);
    QCOMPARE(f.script.messages.size(), size_t{1});
    QCOMPARE(f.script.Last().text,
             std::string("There was an error creating the notes buffer.\r\nTry using a shorter "
                         "note length or reducing the recording frequency."));
    QCOMPARE(f.script.Last().title, std::string("Korvella"));
    QVERIFY(!f.notes().windowTitle().contains("Record"));
  }

  void theBuiltInSynthSoundsAStepRecordedKey() {
    SoundStudio f;
    ChangeTrackKind(f.studio, 0, kTypeMidi);
    f.studio.song.track(0).patternMode = 0;
    f.studio.song.cell(0, 0) = 1;
    ClearUndo(f.studio);
    f.StartRun();
    QVERIFY(f.window->NoteRecording().recording);
    QCOMPARE(ResolveMidiOutput(f.studio), kMidiOutSynth);
    QVERIFY(LiveStreamOf(f.studio) != nullptr);   // open before the first key
    QTest::keyClick(&f.notes(), Qt::Key_Return);  // capture
    f.Wait(100);
    QTest::keyPress(&f.notes(), Qt::Key_Q);
    f.Wait(300);
    QTest::keyRelease(&f.notes(), Qt::Key_Q);
    f.Wait(50);
    QTest::keyClick(&f.notes(), Qt::Key_0, Qt::KeypadModifier);
    QVERIFY(NoteAt(f.studio.song, 0, 0, 0, 0));
    const std::vector<int16_t> heard = f.Captured();
    const size_t key = 100 * kRate / 1000 * 2;
    QVERIFY(heard.size() > key * 3);
    QCOMPARE(Peak(heard, 0, key), 0);
    QVERIFY(Peak(heard, key, key * 4) > 300);  // a piano note at 11025 Hz
  }
};

QTEST_MAIN(NoteSoundTest)
#include "note_sound_test.moc"
