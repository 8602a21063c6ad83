// Recording in the studio, driven on the offscreen platform against a manual clock: Record
// Sample File from the menu (its dialog, the refusal of an active sample, the caption, a stop
// that keeps what was recorded) with the WAV-file input as the signal.
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/command_ids.h"
#include "app/file_dialogs.h"
#include "app/track_grid.h"
#include "app_fixture.h"
#include "edit/undo.h"
#include "platform/mm_clock.h"
#include "platform/pcm_wav.h"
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
    for (int b = 0; b < bars; ++b) song.cell(b, 0) = 1;
    ClearUndo(studio);
    window->show();
  }
  // Advances the clock by the main window's tick and runs it.
  void Tick() {
    clock.AdvanceMillis(50);
    window->TimerTick();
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
    // valid file.
    f.script.ChooseFile(f.Path("rec2.wav"));
    w.RunCommand(cmd::kRecordSample);
    QCOMPARE(f.script.dialogs.back().initialFile, f.Path("rec.wav"));
    for (int i = 0; i < 15; ++i) f.Tick();
    w.StopSongPlayback();
    QVERIFY(!IsRecording(f.studio));
    QVERIFY(!w.windowTitle().contains("[Recording File]"));
    const auto part = ReadRecorded(f.Path("rec2.wav"));
    QVERIFY(part.size() >= size_t{kSpb} * 2);
    QVERIFY(part.size() < size_t{kSpb} * 4);
    QVERIFY(part == Prefix(input, part.size() / 2));
  }
};

QTEST_MAIN(RecordingTest)
#include "recording_test.moc"
