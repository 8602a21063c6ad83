// Rendering a bar's tracks on several threads gives the bytes of the one-thread render: exports
// of the demo song, the heavy song and a song using every processor at 1, 2 and 3 threads, and
// cached bars brought up to date after edits (tracks taken out and put in again). Also the
// export that writes a bar while the next renders: a mono file is still what playback plays.
#include <cstring>

#include "audio/audio_devices.h"
#include "audio/effect_codes.h"
#include "audio/hit_tails.h"
#include "audio/mixer.h"
#include "audio/sample_load.h"
#include "audio/wav_export.h"
#include "demo_samples.h"
#include "heavy_song.h"
#include "mixer/mixer_fixture.h"
#include "sequences/sequence_store.h"
#include "song/song_file.h"

namespace kv::test {
namespace {

class ThreadsTest : public MixerTest {
 protected:
  void SetThreads(int threads) { ConfigOf(studio).options.renderThreads = threads; }

  // The WAV file of bars first..last exported on `threads` threads.
  std::string Export(int threads, int first, int last) {
    SetThreads(threads);
    studio.song.firstSelectedBar = first;
    studio.song.lastSelectedBar = last;
    const std::string out = Path("out" + std::to_string(threads) + ".wav");
    EXPECT_EQ(ExportWav(studio, out), 1);
    return ReadAll(out);
  }

  // The export with what each bar's rendering keeps for the next bar forced off, and with it on
  // at 1 and 2 threads: the same bytes, and the kept frames were added.
  void ExpectKeptTailsChangeNothing(int first, int last) {
    HitTails& tails = MixerOf(studio).tails;
    tails.enabled = false;
    const std::string full = Export(1, first, last);
    tails.enabled = true;
    ASSERT_GT(full.size(), 44u);
    for (int threads : {1, 2}) {
      const int64_t uses = tails.Uses();
      EXPECT_TRUE(Export(threads, first, last) == full) << threads;
      EXPECT_GT(tails.Uses(), uses) << threads;
    }
  }

  void ExpectSameExports(int first, int last) {
    const std::string one = Export(1, first, last);
    ASSERT_GT(one.size(), 44u);
    for (int threads : {2, 3}) EXPECT_TRUE(Export(threads, first, last) == one) << threads;
  }

  // A pattern track of a demo sample hitting on every `every`th step, a second row for Slide.
  void Pattern(int t, const char* file, int every) {
    Song& song = studio.song;
    TrackRecord& r = song.track(t);
    r.type = kTypeAudioFile;
    r.active = 1;
    r.volume = 90;
    std::strcpy(r.fileName, file);
    r.noteLength = 16;
    for (int s = 0; s < 32; s += every) song.noteBar(t, 0).rows[12] |= 1u << (31 - s);
    song.noteBar(t, 0).rows[15] = 1u << 29;
    RecomputeSequenceLength(studio, t);
    for (int b = 0; b < song.barCount(); ++b) song.cell(b, t) = 1;
    ASSERT_EQ(MeasureTrackSample(studio, t), kWavOk);
  }

  // A spanning sample played from every bar.
  void Loop(int t, const char* file, int noteLength, int8_t pan) {
    Song& song = studio.song;
    TrackRecord& r = song.track(t);
    r.type = kTypeAudioFile;
    r.active = 1;
    r.volume = 70;
    r.pan = pan;
    std::strcpy(r.fileName, file);
    r.noteLength = static_cast<uint16_t>(noteLength);
    for (int b = 0; b < song.barCount(); ++b)
      song.cell(b, t) = static_cast<uint16_t>(noteLength == 33 ? 1 : 1 + b % 2);
    ASSERT_EQ(MeasureTrackSample(studio, t), kWavOk);
  }

  // Eight bars at 22050 Hz: master effects, then five sources each with four effects tracks,
  // together every effect there is.
  void MakeEveryProcessorSong() {
    ASSERT_TRUE(demo::WriteDemoSamples(dir.string()));
    Song& song = studio.song;
    song.settings.tempo = 1200;
    song.settings.frequency = 2;
    SetBarCount(studio, 8, 0);
    Effect(0, effect::kCompressor, 100);
    Effect(1, effect::kModulator, 64).pitch = 5;
    Effect(2, effect::kReverb, 50, 120);
    Pattern(3, "kick.wav", 4);
    Effect(4, effect::kAttack, 30);
    Effect(5, effect::kPitchShift, 80);
    Effect(6, effect::kDistortion, 40, 60);
    Effect(7, effect::kSlide, 60);
    Pattern(8, "snare.wav", 8);
    Effect(9, effect::kReverse, 50);
    Effect(10, effect::kCompressor, 90);
    Effect(11, effect::kDelay, 70, 8).noteLength = 32 + 3;
    Effect(12, effect::kDelayShift, 50);
    Pattern(13, "hat.wav", 2);
    TrackRecord& mod = Effect(14, effect::kModulator, 60);
    mod.pitch = 12;
    Effect(15, effect::kShuffle, 40);
    Effect(16, effect::kNoteOffset, 70);
    Effect(17, effect::kNoteVelocity, 90);
    Loop(18, "bass.wav", 33, 30);
    Effect(19, effect::kFlanger, 50, 20);
    Effect(20, effect::kGatedReverb, 80, 30);
    Effect(21, effect::kHiFilter, 70);
    Effect(22, effect::kNoteLength, 90);
    Loop(23, "pad.wav", 34, -40);
    Effect(24, effect::kLowFilter, 40);
    Effect(25, effect::kVolume, 80);
    Effect(26, effect::kPan, 50);
    Effect(27, effect::kReverb, 60, 150);
  }

  // The 16-bit output of bars 0..3 prepared for playback (from scratch, or derived from the
  // cached bars after the edits that `edit` made).
  std::vector<int16_t> PreparedBars() {
    std::vector<int16_t> out;
    for (int b = 0; b < 4; ++b) {
      const int slot = PrepareBar(studio, b);
      EXPECT_GE(slot, 0);
      if (slot < 0) continue;
      const int16_t* data = MixerOf(studio).slots[slot].output.data.get();
      out.insert(out.end(), data, data + 2 * static_cast<size_t>(SamplesPerBar(studio.song)));
    }
    return out;
  }
};

TEST_F(ThreadsTest, DemoSongExportsTheSameBytesOnAnyNumberOfThreads) {
  ASSERT_EQ(LoadSong(studio, KORVELLA_DEMO_SONG), 1);
  ExpectSameExports(0, UsedBarCount(studio.song) - 1);
}

TEST_F(ThreadsTest, HeavySongExportsTheSameBytesOnAnyNumberOfThreads) {
  ASSERT_TRUE(demo::WriteDemoSamples(dir.string()));
  demo::MakeHeavySong(studio, dir.string());
  ExpectSameExports(0, 5);
}

TEST_F(ThreadsTest, EveryProcessorSongExportsTheSameBytesOnAnyNumberOfThreads) {
  MakeEveryProcessorSong();
  ExpectSameExports(0, 7);
}

TEST_F(ThreadsTest, KeptTailsGiveTheBytesOfRenderingEveryHitAgain) {
  ASSERT_EQ(LoadSong(studio, KORVELLA_DEMO_SONG), 1);
  ExpectKeptTailsChangeNothing(0, UsedBarCount(studio.song) - 1);
}

TEST_F(ThreadsTest, KeptTailsGiveTheBytesOfRenderingEveryHitAgainInTheHeavySong) {
  ASSERT_TRUE(demo::WriteDemoSamples(dir.string()));
  demo::MakeHeavySong(studio, dir.string());
  ExpectKeptTailsChangeNothing(0, 5);
}

TEST_F(ThreadsTest, KeptTailsGiveTheBytesOfRenderingEveryHitAgainWithEveryProcessor) {
  MakeEveryProcessorSong();
  ExpectKeptTailsChangeNothing(0, 7);
}

// A change between the rendering of a bar and of the next: the next does not add what the
// first kept of the hits' sound before the change.
TEST_F(ThreadsTest, AnEditBetweenTwoBarsLeavesNothingKeptOutOfDate) {
  MakeEveryProcessorSong();
  SetUpSlots(10, SamplesPerBar(studio.song), 22050);
  MixerState& m = MixerOf(studio);
  const auto bar2 = [&] {
    const int slot = PrepareBar(studio, 2);
    EXPECT_GE(slot, 0);
    const int16_t* data = m.slots[slot].output.data.get();
    return std::vector<int16_t>(data, data + 2 * static_cast<size_t>(m.samplesPerBar));
  };
  ASSERT_GE(PrepareBar(studio, 1), 0);
  const int64_t uses = m.tails.Uses();
  studio.song.track(13).volume = 40;  // the hat rings on into bar 2
  InvalidateTrack(studio, 13);
  const std::vector<int16_t> played = bar2();
  EXPECT_EQ(m.tails.Uses(), uses);
  InvalidateTrack(studio, 127);
  m.tails.enabled = false;
  EXPECT_TRUE(bar2() == played);
  m.tails.enabled = true;
}

TEST_F(ThreadsTest, BarsUpdatedAfterEditsAreTheSameOnAnyNumberOfThreads) {
  ASSERT_TRUE(demo::WriteDemoSamples(dir.string()));
  demo::MakeHeavySong(studio, dir.string());
  SetUpSlots(10, SamplesPerBar(studio.song), 44100);
  Song& song = studio.song;
  MixerState& m = MixerOf(studio);
  const uint16_t cell = song.cell(1, 2);
  std::vector<std::vector<int16_t>> results[2];
  for (int run = 0; run < 2; ++run) {
    SetThreads(run == 0 ? 1 : 3);
    song.track(0).volume = 20;
    song.cell(1, 2) = cell;
    InvalidateTrack(studio, 127);  // forgets every cached bar
    results[run].push_back(PreparedBars());
    // A volume change: the old rendering is taken out with the record it was made with.
    const long derived = m.barsDerived;
    song.track(0).volume = 35;
    InvalidateTrack(studio, 0);
    results[run].push_back(PreparedBars());
    EXPECT_GT(m.barsDerived, derived);
    // Another pattern in bar 1: derived from the bar as it was, the track taken out and put in.
    const long before = m.barsDerived;
    song.cell(1, 2) = static_cast<uint16_t>(cell % 4 + 1);
    results[run].push_back(PreparedBars());
    EXPECT_GT(m.barsDerived, before);
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  for (size_t i = 0; i < results[0].size(); ++i) EXPECT_TRUE(results[0][i] == results[1][i]) << i;
}

TEST_F(ThreadsTest, MonoExportWithAMasterReverbEqualsPlayback) {
  ASSERT_TRUE(demo::WriteDemoSamples(dir.string()));
  Song& song = studio.song;
  song.settings.tempo = 1200;
  song.settings.frequency = 2;
  SetBarCount(studio, 4, 0);
  Effect(0, effect::kReverb, 90, 200);  // continues the bar before's output into each bar
  Pattern(1, "kick.wav", 8);
  Pattern(2, "hat.wav", 4);
  ChooseOutputDevice(studio, mm::kWaveOutCapture);
  ASSERT_EQ(StartPlayback(studio, PlayRange{0, 3, 0, false}), 1);
  for (int i = 0; i < 400 && IsPlaying(studio); ++i) Tick();
  ASSERT_FALSE(IsPlaying(studio));
  const std::string captured = ReadAll(Path("capture.wav"));
  const std::string exported = Export(2, 0, 3);
  ASSERT_EQ((captured.size() - 44) / 2, exported.size() - 44);  // stereo played, mono written
  std::vector<int16_t> played((captured.size() - 44) / 2), mono((exported.size() - 44) / 2);
  std::memcpy(played.data(), captured.data() + 44, played.size() * 2);
  std::memcpy(mono.data(), exported.data() + 44, mono.size() * 2);
  size_t differ = 0;
  for (size_t i = 0; i < mono.size(); ++i)
    differ += mono[i] != (played[2 * i] + played[2 * i + 1]) / 2;
  EXPECT_EQ(differ, 0u);
}

}  // namespace
}  // namespace kv::test
