// The built-in General MIDI synth on a MIDI-only song at 44100 Hz and 120 BPM (a bar is 88200
// frames, 2000 ms, so every step that is a multiple of 4 falls on a whole millisecond and a whole
// export tick): notes sound at their frames in exports and in playback through the capture
// device, velocity and program changes are heard, bars without notes are silent, exports repeat
// byte for byte, and a machine without a SoundFont is told so once.
#include <unistd.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/wav_export.h"
#include "midi/midi_devices.h"
#include "midi/midi_fixture.h"
#include "midi/midi_synth.h"

namespace kv::test {

namespace {

constexpr int kRate = 44100;
constexpr int kBar = 88200;  // frames
constexpr int kFramesPerMs = kRate / 1000;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The left channel of a 16-bit stereo WAV file with a 44-byte header.
std::vector<int> LeftChannel(const std::string& bytes) {
  std::vector<int> left;
  for (size_t i = 44; i + 4 <= bytes.size(); i += 4)
    left.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                        (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  return left;
}

int Peak(const std::vector<int>& s, int from, int to) {
  int peak = 0;
  for (int i = from; i < to && i < static_cast<int>(s.size()); ++i)
    peak = std::max(peak, std::abs(s[i]));
  return peak;
}

// The first frame after `expected` - 10 ms that rises well above what sounded just before it.
int OnsetNear(const std::vector<int>& s, int expected) {
  const int before =
      Peak(s, std::max(expected - 20 * kFramesPerMs, 0), expected - 2 * kFramesPerMs);
  const int threshold = std::max(4 * before, 300);
  for (int i = std::max(expected - 10 * kFramesPerMs, 0); i < expected + 50 * kFramesPerMs; ++i)
    if (std::abs(s[i]) > threshold) return i;
  return -1;
}

// Magnitudes of 256 frequency bands (up to about 5.5 kHz) of 8192 frames from `from`.
std::vector<double> Spectrum(const std::vector<int>& s, int from) {
  constexpr int kN = 8192;
  std::vector<double> bands(256);
  for (int k = 1; k <= 1024; ++k) {
    std::complex<double> sum = 0;
    for (int n = 0; n < kN; ++n)
      sum += static_cast<double>(s[from + n]) * std::polar(1.0, -2 * M_PI * k * n / kN);
    bands[(k - 1) / 4] += std::abs(sum);
  }
  return bands;
}

double Similarity(const std::vector<double>& a, const std::vector<double>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  return ab / std::sqrt(aa * bb);
}

}  // namespace

class SynthTest : public MidiTest {
 protected:
  // Notes of track 0 (channel 0, piano) in bar 0; bar 1 empty; then middle C at the start of
  // bar 2 on channel 1 at velocity 40, bar 3 on channel 2 at velocity 120, bar 4 on channel 2
  // again from a track with program 80 (square lead).
  static constexpr int kSteps[] = {0, 4, 12, 24};

  SynthTest() {
    dir = std::filesystem::temp_directory_path() /
          ("kv_synth_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    DevicesOf(studio).system->SetCapturePath(Path("capture.wav"));
    MidiOf(studio).dataDir = "/nonexistent";  // no lists: no default controllers
    InstallMidi(studio);
    Song& song = studio.song;
    song.settings.tempo = 1200;
    song.settings.frequency = 3;
    SetBarCount(studio, 5, 0);
    MidiTrack(0, 0, 0);
    for (int s : kSteps) Note(0, 0, 12, s);
    song.cell(0, 0) = 1;
    for (int t = 1; t <= 3; ++t) {
      MidiTrack(t, t == 1 ? 1 : 2, t == 3 ? 80 : 0, 4);
      Note(t, 0, 12, 0);
      song.cell(t + 1, t) = 1;
    }
    MidiState& midi = MidiOf(studio);
    midi.channels[1].defaultVelocity = 40;
    midi.channels[2].defaultVelocity = 120;
    song.firstSelectedBar = 0;
    song.lastSelectedBar = 4;
  }
  ~SynthTest() override {
    StopPlayback(studio);
    CloseMidiOutput(studio);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  std::string Export(const std::string& name, bool midi) {
    EXPECT_EQ(ExportWav(studio, Path(name), midi), 1);
    return ReadAll(Path(name));
  }

  // Plays bars first..last through the capture device on the manual clock.
  std::string PlayCaptured(int first, int last) {
    ChooseOutputDevice(studio, mm::kWaveOutCapture);
    EXPECT_EQ(StartPlayback(studio, PlayRange{first, last, first, false}), 1);
    for (int i = 0; i < 400 && IsPlaying(studio); ++i) {
      clock.AdvanceMillis(50);
      PlaybackTick(studio);
    }
    EXPECT_FALSE(IsPlaying(studio));
    return ReadAll(Path("capture.wav"));
  }

  std::filesystem::path dir;
};

TEST_F(SynthTest, NotesSoundAtTheirFramesWithTheirVelocityAndProgram) {
  const std::vector<int> s = LeftChannel(Export("midi.wav", true));
  ASSERT_EQ(s.size(), size_t{5} * kBar);
  // Each onset within the synth's 64-frame block and the SoundFont's attack (about 4 ms).
  for (int step : kSteps) {
    const int expected = step * kBar / 32;
    const int onset = OnsetNear(s, expected);
    EXPECT_GE(onset, expected) << "step " << step;
    EXPECT_LE(onset, expected + 64 + 6 * kFramesPerMs) << "step " << step;
  }
  // Silent once the last note of bar 0 has died away, until bar 2.
  EXPECT_EQ(Peak(s, kBar + kBar / 2, 2 * kBar), 0);
  // Velocity 120 is clearly louder than 40.
  EXPECT_GT(Peak(s, 3 * kBar, 3 * kBar + kBar / 4), 2 * Peak(s, 2 * kBar, 2 * kBar + kBar / 4));
  // The program change on channel 2 between bars 3 and 4 changes the sound.
  const double similar = Similarity(Spectrum(s, 3 * kBar + 2000), Spectrum(s, 4 * kBar + 2000));
  EXPECT_LT(similar, 0.8);
}

TEST_F(SynthTest, ExportsRepeatByteForByteAndLeaveMidiOutUnlessAsked) {
  const std::string first = Export("a.wav", true);
  EXPECT_EQ(Export("b.wav", true), first);
  // Without MIDI the song exports as it always did: silence, in mono.
  const std::string plain = Export("plain.wav", false);
  ASSERT_EQ(plain.size(), 44u + size_t{5} * kBar * 2);
  EXPECT_EQ(plain.find_first_not_of('\0', 44), std::string::npos);
}

TEST_F(SynthTest, LongExportsKeepEveryNote) {
  // 64 due times a bar: without freeing the slots each bar, the 256 fill up in the fourth.
  SetBarCount(studio, 12, 0);
  MidiTrack(4, 3, 0, 32);
  Note(4, 0, 12, 0);
  studio.song.noteBar(4, 0).rows[12] = 0xFFFFFFFFu;
  for (int b = 0; b < 12; ++b) studio.song.cell(b, 4) = 1;
  studio.song.lastSelectedBar = 11;
  const std::vector<int> s = LeftChannel(Export("long.wav", true));
  ASSERT_EQ(s.size(), size_t{12} * kBar);
  for (int step = 0; step < 32; step += 7)
    EXPECT_GT(Peak(s, 11 * kBar + step * kBar / 32, 11 * kBar + (step + 1) * kBar / 32), 1000)
        << step;
}

TEST_F(SynthTest, PlaybackThroughTheStreamSoundsAtTheExportedFrames) {
  const std::vector<int> exported = LeftChannel(Export("midi.wav", true));
  const std::vector<int> played = LeftChannel(PlayCaptured(0, 4));
  ASSERT_EQ(played.size(), exported.size());
  // The same 64-frame block: playback ends notes 20 ms earlier, so the tail before an onset,
  // and with it the detection threshold, differs a little.
  constexpr int kSameBlock = 16;
  for (int step : kSteps) {
    const int expected = step * kBar / 32;
    EXPECT_NEAR(OnsetNear(played, expected), OnsetNear(exported, expected), kSameBlock) << step;
  }
  for (int bar = 2; bar <= 4; ++bar)
    EXPECT_NEAR(OnsetNear(played, bar * kBar), OnsetNear(exported, bar * kBar), kSameBlock) << bar;
  EXPECT_EQ(Peak(played, kBar + kBar / 2, 2 * kBar), 0);
}

TEST_F(SynthTest, StopSilencesEveryVoice) {
  // A note four bars long, stopped in its first bar; then the empty bar 1 played alone.
  MidiTrack(0, 0, 0, 36);
  ChooseOutputDevice(studio, mm::kWaveOutCapture);
  ASSERT_EQ(StartPlayback(studio, PlayRange{0, 4, 0, false}), 1);
  for (int i = 0; i < 10; ++i) {
    clock.AdvanceMillis(50);
    PlaybackTick(studio);
  }
  StopPlayback(studio);
  const std::vector<int> after = LeftChannel(PlayCaptured(1, 1));
  ASSERT_EQ(after.size(), size_t{kBar});
  EXPECT_EQ(Peak(after, 0, kBar), 0);
}

TEST_F(SynthTest, IsTheDefaultOutputAndFirstInTheMenu) {
  EXPECT_EQ(ResolveMidiOutput(studio), kMidiOutSynth);
  const std::vector<MidiMenuEntry> menu = MidiOutputMenu(studio);
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu[0].name, "Korvella Synth (General MIDI)");
  EXPECT_EQ(menu[0].device, kMidiOutSynth);
}

TEST_F(SynthTest, WithoutASoundFontSaysSoOnceAndPlaysOn) {
  MidiOf(studio).soundFontFallbacks = {Path("missing.sf2")};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(StartPlayback(studio, PlayRange{0, 0, 0, false}), 1);
    EXPECT_TRUE(IsMidiOutputOpen(studio));
    StopPlayback(studio);
  }
  Export("silent.wav", true);
  std::vector<std::string> said;
  for (const auto& m : user.messages)
    if (m.text.rfind("No SoundFont", 0) == 0) said.push_back(m.text);
  EXPECT_EQ(said, std::vector<std::string>{"No SoundFont found: " + Path("missing.sf2")});
}

}  // namespace kv::test
