// Recording the input into a sample file while bars play: the two one-bar buffers, the
// recording frequency, and a file that matches the input signal bar for bar.
#include <signal.h>
#include <sys/resource.h>

#include "audio/audio_record.h"
#include "audio/wav_export.h"
#include "mixer_fixture.h"
#include "platform/pcm_wav.h"
#include "song/song_file.h"

namespace kv::test {
namespace {

// The frames of a 16-bit stereo PCM file, checked to be a valid WAV of that format.
struct Recorded {
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};

Recorded ReadRecorded(const std::string& path) {
  Recorded r;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return r;
  mm::PcmWavInfo info;
  std::string why;
  const bool ok = mm::ReadPcmWavInfo(f, info, why);
  EXPECT_TRUE(ok) << why;
  if (ok) {
    EXPECT_EQ(info.format.channels, 2);
    EXPECT_EQ(info.format.bitsPerSample, 16);
    r.rate = info.format.samplesPerSec;
    r.samples.resize(info.dataBytes / 2);
    std::fseek(f, static_cast<long>(info.dataOffset), SEEK_SET);
    EXPECT_EQ(std::fread(r.samples.data(), 2, r.samples.size(), f), r.samples.size());
    // The RIFF size covers the whole file: nothing was left open.
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    uint32_t riffSize = 0;
    std::fseek(f, 4, SEEK_SET);
    EXPECT_EQ(std::fread(&riffSize, 4, 1, f), 1u);
    EXPECT_EQ(riffSize + 8u, static_cast<uint32_t>(size));
  }
  std::fclose(f);
  return r;
}

// A stereo 16-bit input signal whose every sample differs from its neighbours.
std::vector<int16_t> WriteSignal(const std::string& path, int rate, int frames) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 7 % 65521 - 32000);
  WriteWav(path, 2, rate, s);
  return s;
}

class RecordTest : public MixerTest {
 protected:
  // `bars` bars of song, the WAV-file input playing a signal of `signalFrames` frames.
  std::vector<int16_t> SetUpSong(int bars, int signalFrames) {
    AddTrack(0, std::vector<uint16_t>(static_cast<size_t>(bars), 1));
    const int rate = RecordingRate(ConfigOf(studio).options.recordFileFrequency,
                                   static_cast<int>(PlaybackRate(studio.song.settings.frequency)));
    auto signal = WriteSignal(Path("in.wav"), rate, signalFrames);
    AudioDevices& d = DevicesOf(studio);
    d.system->SetInputFile(Path("in.wav"));
    d.inputId = mm::kWaveInFile;
    return signal;
  }
  void PlayToEnd() {
    for (int i = 0; i < 400 && IsPlaying(studio); ++i) Tick();
    ASSERT_FALSE(IsPlaying(studio));
    EXPECT_FALSE(IsRecording(studio));
  }
  const RecordState& Record() { return MixerOf(studio).record; }
  std::vector<int16_t> Prefix(const std::vector<int16_t>& s, size_t frames) {
    return std::vector<int16_t>(s.begin(), s.begin() + static_cast<long>(frames * 2));
  }
};

TEST_F(RecordTest, OneBarWithoutLoopingQueuesOnlyBufferZeroAndRecordsOneBar) {
  auto input = SetUpSong(1, kSpb * 3);
  ASSERT_EQ(RecordSampleFile(studio, Path("rec.wav"), PlayRange{0, 0, 0, false}), 1);
  EXPECT_EQ(Record().buffers[0].bar, 0);
  EXPECT_EQ(Record().buffers[1].bar, kRecordBufferFree);
  EXPECT_FALSE(Record().buffers[1].header.queued.load());
  PlayToEnd();
  const Recorded rec = ReadRecorded(Path("rec.wav"));
  EXPECT_EQ(rec.rate, 11025u);
  EXPECT_EQ(rec.samples, Prefix(input, kSpb));
  EXPECT_TRUE(user.messages.empty());
}

TEST_F(RecordTest, ThreeBarsAlternateTheBuffersAndLandInOrderToTheSample) {
  auto input = SetUpSong(4, kSpb * 5);
  ASSERT_EQ(RecordSampleFile(studio, Path("rec.wav"), PlayRange{0, 2, 0, false}), 1);
  EXPECT_EQ(Record().buffers[0].bar, 0);
  EXPECT_EQ(Record().buffers[1].bar, 1);
  // Once the first bar is collected, buffer 0 records the third bar.
  while (IsPlaying(studio) && Record().buffers[0].bar == 0) Tick();
  EXPECT_EQ(Record().buffers[0].bar, 2);
  EXPECT_EQ(Record().buffers[1].bar, 1);
  EXPECT_EQ(Record().current, 1);
  PlayToEnd();
  EXPECT_EQ(ReadRecorded(Path("rec.wav")).samples, Prefix(input, kSpb * 3));
  EXPECT_TRUE(user.messages.empty());
}

TEST_F(RecordTest, LoopingBarsAreRecordedAgainUntilStopped) {
  auto input = SetUpSong(2, kSpb * 8);
  ASSERT_EQ(RecordSampleFile(studio, Path("rec.wav"), PlayRange{0, 1, 0, true}), 1);
  // Five bars and a half, then the stop keeps the half bar recorded so far.
  for (int i = 0; i < 55; ++i) Tick();
  EXPECT_TRUE(IsRecording(studio));
  StopPlayback(studio);
  EXPECT_FALSE(IsRecording(studio));
  const Recorded rec = ReadRecorded(Path("rec.wav"));
  const size_t frames = rec.samples.size() / 2;
  EXPECT_GE(frames, static_cast<size_t>(kSpb) * 5);
  EXPECT_LT(frames, static_cast<size_t>(kSpb) * 6);
  EXPECT_EQ(rec.samples, Prefix(input, frames));
}

TEST_F(RecordTest, RecordsAtTheRecordingFrequencyWhilePlaybackKeepsTheSongRate) {
  ConfigOf(studio).options.recordFileFrequency = 3;
  studio.song.settings.frequency = 3;  // 44100 Hz
  auto input = SetUpSong(2, 5512 * 3);
  ASSERT_EQ(RecordSampleFile(studio, Path("rec.wav"), PlayRange{0, 1, 0, false}), 1);
  EXPECT_EQ(MixerOf(studio).rate, 44100);
  EXPECT_EQ(DevicesOf(studio).input->Format().samplesPerSec, 11025u);
  PlayToEnd();
  const Recorded rec = ReadRecorded(Path("rec.wav"));
  EXPECT_EQ(rec.rate, 11025u);
  EXPECT_EQ(rec.samples, Prefix(input, 5512 * 2));  // 11025 x 2400 / 4800 frames a bar
}

TEST_F(RecordTest, RefusesTheSampleFileOfAnActiveTrack) {
  SetUpSong(1, kSpb);
  const std::string before = ReadAll(Path("t.wav"));
  EXPECT_EQ(RecordSampleFile(studio, Path("t.wav"), PlayRange{0, 0, 0, false}), 0);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, "Cannot be saved to active file");
  EXPECT_EQ(user.Last().title, Path("t.wav"));
  EXPECT_FALSE(IsPlaying(studio));
  EXPECT_EQ(ReadAll(Path("t.wav")), before);
}

TEST_F(RecordTest, InputThatCannotOpenPlaysWithoutRecordingAndLeavesAValidEmptyFile) {
  SetUpSong(1, kSpb);
  DevicesOf(studio).system->SetInputFile(Path("missing.wav"));
  ASSERT_EQ(RecordSampleFile(studio, Path("rec.wav"), PlayRange{0, 0, 0, false}), 0);
  EXPECT_TRUE(IsPlaying(studio));
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().title, kSoundCardErrorTitle);
  EXPECT_TRUE(ReadRecorded(Path("rec.wav")).samples.empty());
}

// A file that cannot grow (as on a full disk) stops recording and playback with a message and
// keeps the whole frames written, in a valid WAV file.
TEST_F(RecordTest, WriteFailureStopsAndKeepsAValidFile) {
  auto input = SetUpSong(4, kSpb * 5);
  ASSERT_EQ(RecordSampleFile(studio, Path("rec.wav"), PlayRange{0, 3, 0, false}), 1);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 44 + kSpb * 4 + 1001;  // a bar and a bit (not a whole frame)
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  for (int i = 0; i < 400 && IsPlaying(studio); ++i) Tick();
  setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);
  EXPECT_FALSE(IsPlaying(studio));
  EXPECT_FALSE(IsRecording(studio));
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, "Error writing to file");
  EXPECT_EQ(user.Last().title, Path("rec.wav"));
  const Recorded rec = ReadRecorded(Path("rec.wav"));
  const size_t frames = rec.samples.size() / 2;
  EXPECT_GE(frames, static_cast<size_t>(kSpb));
  EXPECT_LT(frames, static_cast<size_t>(kSpb) * 2);
  EXPECT_EQ(rec.samples, Prefix(input, frames));
}

// The command line records the input file into OUT.wav in step with the bars it plays: the
// second bar's recording is the input signal's first bar, to the sample.
TEST_F(RecordTest, RecordCommandWritesTheInputFileBarAligned) {
  auto input = SetUpSong(3, kSpb * 2);
  ASSERT_TRUE(WriteSong(studio, 0));
  int status = 0;
  const std::string args = "record '" + Path("song.trk") + "' '" + Path("rec.wav") +
                           "' --bars 2-2 --input-file '" + Path("in.wav") + "'";
  const std::string printed = RunCli(Path("none.ini"), args, &status);
  EXPECT_EQ(status, 0) << printed;
  EXPECT_NE(printed.find("Finished"), std::string::npos) << printed;
  EXPECT_EQ(ReadRecorded(Path("rec.wav")).samples, Prefix(input, kSpb));
  // An input file in another format is refused with the reason, and nothing is recorded.
  WriteWav(Path("mono.wav"), 1, 11025, kSpb, 5);
  const std::string refused = RunCli(Path("none.ini"),
                                     "record '" + Path("song.trk") + "' '" + Path("rec2.wav") +
                                         "' --input-file '" + Path("mono.wav") + "'",
                                     &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(refused.find("Error initialising sound card"), std::string::npos) << refused;
  EXPECT_EQ(RunCli(Path("none.ini"), "record '" + Path("song.trk") + "'", &status).find("usage"),
            0u);
  EXPECT_NE(status, 0);
}

}  // namespace
}  // namespace kv::test
