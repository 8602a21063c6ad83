// WAV export and level detect: the file's format and length, mono or stereo, the silent tail
// question, refusals, equality with what playback sends to a device, and master levels.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "audio/wav_export.h"
#include "fake_track_render.h"
#include "mixer_fixture.h"

namespace kv::test {
namespace {

// Mirrors the 44-byte header of a PCM WAV file field by field; the static_assert confirms there is
// no padding, so one memcpy of the file's first bytes fills every field in place.
struct WavHeader {
  char riff[4];
  uint32_t riffSize;
  char wave[4];
  char fmt[4];
  uint32_t fmtSize;
  uint16_t tag, channels;
  uint32_t rate, bytesPerSec;
  uint16_t blockAlign, bits;
  char data[4];
  uint32_t dataSize;
};
static_assert(sizeof(WavHeader) == 44);

class ExportTest : public MixerTest {
 protected:
  // Selects bars first..last inclusive, exports, and keeps the whole file in `file`; a file
  // shorter than a header leaves `h` zeroed, so the checks fail instead of reading past the end.
  WavHeader Export(int first, int last, const std::string& name = "out.wav") {
    studio.song.firstSelectedBar = first;
    studio.song.lastSelectedBar = last;
    EXPECT_EQ(ExportWav(studio, Path(name)), 1);
    file = ReadAll(Path(name));
    WavHeader h{};
    if (file.size() >= sizeof h) std::memcpy(&h, file.data(), sizeof h);
    return h;
  }
  // Bytes of the last successful Export; later steps compare against it to show that a refused or
  // failed export left the earlier file untouched.
  std::string file;
};

TEST_F(ExportTest, MonoTracksGiveAMonoFileOfWholeBars) {
  AddTrack(0, {1, 2, 3}, 50);
  AddTrack(1, {2, 0, 2}, 60);
  const WavHeader h = Export(0, 2);
  EXPECT_EQ(std::string(h.riff, 4), "RIFF");
  EXPECT_EQ(std::string(h.wave, 4), "WAVE");
  EXPECT_EQ(h.fmtSize, 16u);
  EXPECT_EQ(h.tag, 1);
  EXPECT_EQ(h.channels, 1);
  EXPECT_EQ(h.rate, 11025u);
  EXPECT_EQ(h.bytesPerSec, 22050u);
  EXPECT_EQ(h.blockAlign, 2);
  EXPECT_EQ(h.bits, 16);
  // Three bars of mono 16-bit data: 3 * kSpb frames at 2 bytes each, matching bytesPerSec 11025 *
  // 2.
  EXPECT_EQ(h.dataSize, 3u * kSpb * 2);
  EXPECT_EQ(h.riffSize, file.size() - 8);
  EXPECT_EQ(file.size(), 44u + h.dataSize);
  int16_t first;
  std::memcpy(&first, file.data() + 44, 2);
  // Frame 0 lies in the positive half of every square wave, since frame / period is 0, so the
  // first sample is the sum of both track heights.
  EXPECT_EQ(first, FakeHeight(studio.song.track(0)) + FakeHeight(studio.song.track(1)));
  EXPECT_TRUE(user.messages.empty());
}

TEST_F(ExportTest, APannedTrackOrAStereoSampleMakesItStereo) {
  AddTrack(0, {1, 1});
  AddTrack(1, {1, 1}, 60, -20);
  EXPECT_EQ(Export(0, 1).channels, 2);
  studio.song.track(1).pan = 0;
  EXPECT_EQ(Export(0, 1).channels, 1);
  WriteWav(Path("s.wav"), 2, 11025, 100, 5);
  std::strcpy(studio.song.track(1).fileName, "s.wav");
  const WavHeader h = Export(1, 1);
  EXPECT_EQ(h.channels, 2);
  // A stereo bar holds kSpb frames of 2 channels at 2 bytes, so kSpb * 4 bytes.
  EXPECT_EQ(h.dataSize, static_cast<uint32_t>(kSpb) * 4);
  // A percussion set counts as stereo when one of its samples is.
  TrackRecord& set = studio.song.track(1);
  // With only t.wav listed the set stays mono; listing s.wav next to it makes the export stereo.
  std::strcpy(set.fileName, "kit.set");
  set.isSet = 1;
  std::ofstream(Path("kit.set")) << "t.wav\n\nt.wav\n";
  EXPECT_EQ(Export(0, 1).channels, 1);
  std::ofstream(Path("kit.set")) << "t.wav\ns.wav\n";
  EXPECT_EQ(Export(0, 1).channels, 2);
  EXPECT_TRUE(user.messages.empty());
}

TEST_F(ExportTest, SilentTailIsKeptOrCutAsAnswered) {
  AddTrack(0, {1, 1});
  // Bar 1 then sounds for 1000 frames, leaving kSpb - 1000 silent frames at the end.
  studio.song.track(0).delay = 1000;  // the stand-in renderer's short sound
  user.Answer(kAnswerYes);
  EXPECT_EQ(Export(0, 1).dataSize, 2u * kSpb * 2);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, "Save as whole number of bars ?");
  EXPECT_EQ(user.Last().buttons, Buttons::YesNo);
  user.Answer(kAnswerNo);
  EXPECT_EQ(Export(0, 1).dataSize, (kSpb + 1000u) * 2);
  // 3000 silent frames or fewer: no question.
  studio.song.track(0).delay = static_cast<int16_t>(kSpb - 3000);
  Export(0, 1);
  // The count stays at the two questions asked above: exactly 3000 silent frames asks nothing.
  EXPECT_EQ(user.messages.size(), 2u);
}

TEST_F(ExportTest, RefusesToOverwriteASampleInUse) {
  AddTrack(0, {1});
  studio.song.firstSelectedBar = studio.song.lastSelectedBar = 0;
  const std::string before = ReadAll(Path("t.wav"));
  EXPECT_EQ(ExportWav(studio, Path("t.wav")), 0);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, "Cannot be saved to active file");
  EXPECT_EQ(user.Last().title, Path("t.wav"));
  EXPECT_EQ(ReadAll(Path("t.wav")), before);
  EXPECT_EQ(ExportWav(studio, Path("no/such/folder/x.wav")), 0);
  EXPECT_EQ(user.Last().text, "Error creating file");
  // Neither refusal may keep any memory block allocated.
  EXPECT_EQ(studio.blocks.allocated, studio.blocks.released);
}

TEST_F(ExportTest, ExportTooLargeForAWavFileIsRefusedBeforeWriting) {
  // 48000 Hz at 60 BPM: 192000 stereo frames, 768000 bytes a bar; 5592 bars fit in 4 GB.
  studio.song.settings.tempo = 600;
  studio.song.settings.frequency = 4;
  AddTrack(0, std::vector<uint16_t>(5593, 1), 100, -20);
  const WavHeader before = Export(0, 0);
  ASSERT_EQ(before.dataSize, 768000u);
  // Bars 0..5592 are 5593 bars: 5593 * 768000 = 4295424000 bytes, past the 4294967295 a 32-bit
  // size field holds, while 5592 bars (4294656000) would still fit.
  studio.song.firstSelectedBar = 0;
  studio.song.lastSelectedBar = 5592;
  // Blocks held before the attempt; the refusal must leave the count unchanged.
  const long held = studio.blocks.allocated - studio.blocks.released;
  EXPECT_EQ(ExportWav(studio, Path("out.wav")), 0);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, "The export would be larger than a WAV file can hold (4 GB)");
  EXPECT_EQ(user.Last().title, Path("out.wav"));
  EXPECT_EQ(ReadAll(Path("out.wav")), file);  // the earlier export is untouched
  EXPECT_EQ(studio.blocks.allocated - studio.blocks.released, held);
}

TEST_F(ExportTest, FailedWriteLeavesNoBrokenFile) {
  AddTrack(0, std::vector<uint16_t>(10, 1));
  Export(0, 0);
  const std::string good = file;
  // A file size limit stands in for a full disk: the tenth bar cannot be written.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process, so ExportWav sees the failure.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 9 * kSpb * 2 bytes is less than the 44-byte header plus ten mono bars, so a write fails before
  // the export is complete.
  small.rlim_cur = 9 * kSpb * 2;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  studio.song.firstSelectedBar = 0;
  studio.song.lastSelectedBar = 9;
  const long held = studio.blocks.allocated - studio.blocks.released;
  const int result = ExportWav(studio, Path("out.wav"));
  // The limit and handler are restored before any assertion, so an ASSERT that returns early
  // cannot leave later tests limited.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, "Error writing to file");
  // The good file from the one-bar export survives byte for byte, and the folder scan finds no
  // leftover file whose name starts with out.wav.
  EXPECT_EQ(ReadAll(Path("out.wav")), good);
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find("out.wav."), std::string::npos) << entry.path();
  EXPECT_EQ(studio.blocks.allocated - studio.blocks.released, held);
}

TEST_F(ExportTest, ExportEqualsWhatPlaybackSendsToTheDevice) {
  AddTrack(0, {1, 2, 3});
  // Track 1's pan of 30 makes both exports stereo, so capture and export bytes after the 44-byte
  // header can be compared directly.
  AddTrack(1, {2, 2, 0}, 70, 30);
  AddTrack(2, {0, 4, 4}, 127);
  ChooseOutputDevice(studio, mm::kWaveOutCapture);
  ASSERT_EQ(StartPlayback(studio, PlayRange{0, 2, 0, false}), 1);
  for (int i = 0; i < 100 && IsPlaying(studio); ++i) Tick();
  ASSERT_FALSE(IsPlaying(studio));
  const std::string captured = ReadAll(Path("capture.wav"));
  const WavHeader h = Export(0, 2);
  ASSERT_EQ(h.channels, 2);
  ASSERT_EQ(captured.size(), file.size());
  EXPECT_TRUE(captured.substr(44) == file.substr(44));
}

TEST_F(ExportTest, LevelDetectFindsTheLevelThatFits) {
  AddTrack(0, {0, 1});
  studio.song.settings.masterVolume = 100;
  studio.song.firstSelectedBar = studio.song.lastSelectedBar = 0;
  ASSERT_EQ(LevelDetect(studio), 1);
  EXPECT_EQ(studio.song.settings.masterVolume, 255);  // a silent bar
  // Track 1's height is 28 * 256 + 65 = 7233; track 0 at volume 127 is full scale, 32767, so bar 1
  // peaks at 40000.
  AddTrack(1, {0, 1}, 28, 65);                        // 32767 + 7233: a peak of 40000
  studio.song.track(0).volume = 127;
  studio.song.lastSelectedBar = 1;
  ASSERT_EQ(LevelDetect(studio), 1);
  // 255 * 32767 = 8355585, and 8355585 / 40000 = 208.9 truncates to 208.
  EXPECT_EQ(studio.song.settings.masterVolume, 208);  // 255 * 32767 / 40000, even
  EXPECT_EQ(studio.song.firstSelectedBar, 0);
}

TEST_F(ExportTest, CancelledLevelDetectKeepsTheMasterLevel) {
  AddTrack(0, {0, 1}, 28, 65);
  studio.song.track(0).volume = 127;
  studio.song.settings.masterVolume = 100;
  studio.song.firstSelectedBar = 0;
  studio.song.lastSelectedBar = 1;
  // The cancel is requested before the run starts, so LevelDetect returns 0 and the master level
  // set above must survive.
  user.RequestCancel();
  EXPECT_EQ(LevelDetect(studio), 0);
  EXPECT_EQ(studio.song.settings.masterVolume, 100);
  // One progress for the run, its text naming the bar.
  EXPECT_EQ(user.progressTitles.back(), "Reading bar 1 level...");
}

}  // namespace
}  // namespace kv::test
