/*
 * Tests the WAV opening path on real files written into a per-test temp folder. OpenWavFile is
 * checked for the result code, the RIFF handle state and the one message each failing step shows,
 * for where it finds the data chunk and how it cuts its size, and for walking chunks past 4 GiB in
 * sparse files. Further tests cover the prompt for a missing file, MeasureTrackSample filling a
 * track, BarsHundredths and RawLength, and the CLI's wav-info command. Every byte image comes from
 * the wav_writer helpers and is opened through a fresh Studio whose ScriptedUser records the
 * messages.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "audio/sample_state.h"
#include "audio/wav_file.h"
#include "platform/scripted_user.h"
#include "samples/wav_writer.h"
#include "song/song_model.h"

namespace kv {
namespace {

using namespace kv::test;

// One byte image and the message title its open must show; a null caption means kWavOk and no
// message at all.
struct OpenCase {
  const char* name;
  std::string bytes;
  const char* caption;  // nullptr: opens
};

// The opening cases tolerate odd layouts. A "data" chunk may come before "fmt ", the 3-byte "junk"
// chunk is followed by its pad byte, a long fmt body has 18 bytes, and a data size may claim more
// than the file holds. Each failing case stops at one check: the RIFF header, the form type, the
// fmt chunk's presence, size or tag, the data chunk, or the channel count, bit depth and rate.
std::vector<OpenCase> OpenCases() {
  const std::string fmt16 = Chunk("fmt ", FmtBody(1, 2, 44100, 16));
  const std::string data = Chunk("data", Pcm16({1, 2, 3, 4}));
  return {
      {"plain", Wav(2, 44100, 16, Pcm16({1, 2})), nullptr},
      {"mono8", Wav(1, 8000, 8, Pcm8({1, 2, 3})), nullptr},
      {"stereo8", Wav(2, 22050, 8, Pcm8({1, 2})), nullptr},
      {"mono16", Wav(1, 11025, 16, Pcm16({7})), nullptr},
      {"fmt18", Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 16, 18)) + data), nullptr},
      {"list_before_data", Riff(fmt16 + Chunk("LIST", "INFOISFT" + Le32(3) + "ab") + data),
       nullptr},
      {"data_before_fmt", Riff(data + fmt16), nullptr},
      {"odd_chunk_before_fmt", Riff(Chunk("junk", "abc") + fmt16 + data), nullptr},
      {"truncated_data", Riff(fmt16 + Chunk("data", Pcm16({1, 2}), true, 4000)), nullptr},
      {"empty_data", Riff(fmt16 + Chunk("data", "")), nullptr},
      {"empty_file", "", kMsgErrorReading},
      {"short_header", "RIFF", kMsgErrorReading},
      {"rifx", Riff(fmt16 + data, "WAVE", "RIFX"), kMsgNotWav},
      {"avi", Riff(Chunk("avih", std::string(56, '\0')), "AVI "), kMsgNotWav},
      {"no_fmt", Riff(data), kMsgFormatData},
      {"fmt_too_short", Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 16, 14)) + data), kMsgFormatData},
      {"fmt_cut_by_eof", Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 16).substr(0, 10), false, 16)),
       kMsgFormatData},
      {"float", Riff(Chunk("fmt ", FmtBody(3, 2, 44100, 32)) + data), kMsgNotPcm},
      {"adpcm", Riff(Chunk("fmt ", FmtBody(2, 2, 44100, 4)) + data), kMsgNotPcm},
      {"no_data", Riff(fmt16 + Chunk("LIST", "INFO")), kMsgNoData},
      {"data_outside_form", Riff(fmt16) + data, kMsgNoData},
      {"bits24", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 24)) + data), kMsgUnsupported},
      {"channels6", Riff(Chunk("fmt ", FmtBody(1, 6, 44100, 16)) + data), kMsgUnsupported},
      {"rate0", Riff(Chunk("fmt ", FmtBody(1, 2, 0, 16)) + data), kMsgUnsupported},
  };
}

TEST(OpenWavFile, ValidatesEachStepWithItsMessage) {
  TempFolder dir;
  for (const OpenCase& c : OpenCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / (std::string(c.name) + ".wav");
    WriteBytes(path, c.bytes);
    // Each case also lands in the "fuzz_wav" seed corpus, so the fuzzer starts from exactly these
    // layouts.
    WriteSeed("fuzz_wav", c.name, c.bytes);
    ScriptedUser user;
    Studio studio(user);
    WavFileInfo info;
    int result = OpenWavFile(studio, path, info, true, false, "");
    if (!c.caption) {
      EXPECT_EQ(result, kWavOk);
      EXPECT_TRUE(RiffIsOpen(info.file));
      EXPECT_TRUE(user.messages.empty());
    } else {
      EXPECT_EQ(result, kWavFailed);
      EXPECT_FALSE(RiffIsOpen(info.file));
      ASSERT_EQ(user.messages.size(), 1u);
      EXPECT_EQ(user.Last().title, c.caption);
      // The message text is the file's path, and the caption carries the reason.
      EXPECT_EQ(user.Last().text, path);
      EXPECT_EQ(user.Last().icon, Icon::Warning);
    }
  }
}

TEST(OpenWavFile, FindsTheDataAndCutsItsSizeToTheFile) {
  TempFolder dir;
  ScriptedUser user;
  Studio studio(user);
  WavFileInfo info;
  const std::string fmt = Chunk("fmt ", FmtBody(1, 1, 44100, 16, 18));
  WriteBytes(dir / "a.wav", Riff(fmt + Chunk("LIST", "INFOabc") + Chunk("data", Pcm16({5, 6}))));
  ASSERT_EQ(OpenWavFile(studio, dir / "a.wav", info, true, false, ""), kWavOk);
  // 12 bytes of RIFF header and form, 26 for fmt (an 8-byte header plus an 18-byte body), 16 for
  // LIST (8 + 7 + 1 pad byte), then the data header's 8, so the data starts at 62.
  EXPECT_EQ(info.dataOffset, 12u + 26u + 16u + 8u);
  EXPECT_EQ(info.dataSize, 4u);
  EXPECT_EQ(info.format.channels, 1);
  EXPECT_EQ(info.format.samplesPerSec, 44100u);
  // This data chunk claims 100000 bytes but only 6 follow, so dataSize must be cut to what the
  // file really holds.
  WriteBytes(dir / "b.wav", Riff(fmt + Chunk("data", Pcm16({1, 2, 3}), true, 100000)));
  ASSERT_EQ(OpenWavFile(studio, dir / "b.wav", info, false, false, ""), kWavOk);
  EXPECT_EQ(info.dataSize, 6u);
}

// Writes `pieces` (offset, bytes) into a sparse file of `size` bytes: gigabytes cost no disk.
void WriteSparse(const std::string& path, uint64_t size,
                 const std::vector<std::pair<uint64_t, std::string>>& pieces) {
  // ftruncate sets the full length first, so the gaps read back as zeros. pwrite then places each
  // piece at its absolute offset without moving any file position.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(size)), 0);
  for (const auto& [offset, bytes] : pieces) {
    ASSERT_EQ(pwrite(fileno(f), bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
  }
  std::fclose(f);
}

// With a 36-byte head, the JUNK body runs from 44 to `at`, so its size is at - 44. For `at` = 2^32
// - 4 that is 4294967252, which still fits in 32 bits. Each next offset lies beyond 2^32, so the
// walk must add sizes in 64 bits for data to be found at exactly k4G.
TEST(OpenWavFile, ChunksNearFourGigabytesAreWalkedForward) {
  TempFolder dir;
  constexpr uint64_t k4G = uint64_t{1} << 32;
  // A form as large as a RIFF size can say, its format chunk, then one "JUNK" chunk that reaches
  // to `at`, where the last chunk header sits across or just below the 4 GiB mark.
  const std::string head =
      "RIFF" + Le32(0xFFFFFFFFu) + "WAVE" + Chunk("fmt ", FmtBody(1, 2, 44100, 16));
  auto junkTo = [&](uint64_t at) {
    return "JUNK" + Le32(static_cast<uint32_t>(at - head.size() - 8));
  };
  struct BigCase {
    const char* name;
    uint64_t lastChunkAt;
    std::string lastChunk;
    const char* caption;  // nullptr: opens with its data just past 4 GiB
  };
  // The first two cases end with an empty or 1-byte JUNK chunk whose header straddles 2^32, with
  // no data chunk after it. The third puts the data header 8 bytes below 2^32, so its body starts
  // exactly at 4 GiB.
  const BigCase cases[] = {
      {"header_across_4GiB", k4G - 4, "JUNK" + Le32(0), kMsgNoData},
      {"odd_header_across_4GiB", k4G - 2, "JUNK" + Le32(1), kMsgNoData},
      {"data_at_4GiB", k4G - 8, "data" + Le32(4) + Pcm16({-3, 9}), nullptr},
  };
  for (const BigCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "big.wav";
    WriteSparse(path, c.lastChunkAt + c.lastChunk.size(),
                {{0, head + junkTo(c.lastChunkAt)}, {c.lastChunkAt, c.lastChunk}});
    ScriptedUser user;
    Studio studio(user);
    WavFileInfo info;
    int result = OpenWavFile(studio, path, info, true, false, "");
    if (c.caption) {
      EXPECT_EQ(result, kWavFailed);
      ASSERT_EQ(user.messages.size(), 1u);
      EXPECT_EQ(user.Last().title, c.caption);
    } else {
      ASSERT_EQ(result, kWavOk);
      EXPECT_EQ(info.dataOffset, k4G);
      EXPECT_EQ(info.dataSize, 4u);
      int16_t frame[2] = {};
      // Reading 4 bytes at dataOffset gives one stereo 16-bit frame, proving the returned offset
      // points at the real body.
      ASSERT_GE(RiffSeek(info.file, static_cast<int64_t>(info.dataOffset), SEEK_SET), 0);
      ASSERT_EQ(RiffRead(info.file, frame, 4), 4);
      EXPECT_EQ(frame[0], -3);
      EXPECT_EQ(frame[1], 9);
    }
    RiffClose(info.file);
    std::filesystem::remove(path);
  }
}

TEST(OpenWavFile, MissingFileAsksAndCancelStops) {
  TempFolder dir;
  ScriptedUser user;
  Studio studio(user);
  WavFileInfo info;
  // The queued Cancel answers the missing-file prompt, so the open returns kWavCancelled instead
  // of kWavFailed.
  user.Answer(kAnswerCancel);
  EXPECT_EQ(OpenWavFile(studio, "gone.wav", info, true, true, dir.path().string()), kWavCancelled);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, dir / "gone.wav");  // a relative name is shown inside the folder
  EXPECT_EQ(user.Last().title, kMsgErrorOpening);
  EXPECT_EQ(user.Last().buttons, Buttons::OkCancel);
  user.Answer(kAnswerOk);
  // Answering OK to the same prompt ends with kWavFailed, and a second message is shown.
  EXPECT_EQ(OpenWavFile(studio, "gone.wav", info, true, true, dir.path().string()), kWavFailed);
  // Without reporting nothing is shown; a preview instance never asks and stops the load.
  EXPECT_EQ(OpenWavFile(studio, "gone.wav", info, false, false, ""), kWavFailed);
  studio.isPreview = true;
  // Only two messages exist after this: neither the non-reporting call nor the preview call shows
  // one.
  EXPECT_EQ(OpenWavFile(studio, "gone.wav", info, true, true, ""), kWavCancelled);
  EXPECT_EQ(user.messages.size(), 2u);
}

TEST(MeasureTrackSample, FillsTheTrackAndItsLengths) {
  TempFolder dir;
  ScriptedUser user;
  Studio studio(user);
  NewSong(studio, 1);
  studio.song.settings.tempo = 1200;
  int repaints = 0;
  studio.hooks.repaintTrack = [&](int) { ++repaints; };
  // 4 seconds of 22050 Hz stereo 16-bit: two bars at 120 bpm.
  WriteBytes(dir / "loop.wav", Wav(2, 22050, 16, std::string(4 * 22050 * 4, '\0')));
  ASSERT_TRUE(SetTrackFileName(studio, 3, dir / "loop.wav"));
  TrackRecord& r = studio.song.track(3);
  ASSERT_EQ(MeasureTrackSample(studio, 3), kWavOk);
  EXPECT_EQ(r.active, 1);
  EXPECT_EQ(r.stereo, 1);
  EXPECT_EQ(r.bits, 16);
  EXPECT_EQ(+r.sampleRate, 22050u);
  EXPECT_FLOAT_EQ(+r.rawLength, 4.0f / 24.0f);
  EXPECT_EQ(+r.lengthHundredths, 200u);
  EXPECT_EQ(+r.noteLength, 34);
  EXPECT_GT(repaints, 0);
  // Measuring leaves the track's sample file closed.
  EXPECT_FALSE(RiffIsOpen(Samples(studio).files[3].file));

  // The pitch and the track's own tempo scale the length; a code other than 33 stays.
  r.pitch = 120;  // an octave up: half as long
  r.trackBpm = 900;
  ASSERT_EQ(MeasureTrackSample(studio, 3), kWavOk);
  // The octave halves 4 s to 2 s. At 90 bpm, 2 s is 3 beats, 0.75 of a bar, so 75.
  EXPECT_EQ(+r.lengthHundredths, 75u);
  EXPECT_EQ(+r.noteLength, 34);

  std::remove((dir / "loop.wav").c_str());
  // With the file gone, the track is switched off and rawLength is set to -1.
  EXPECT_EQ(MeasureTrackSample(studio, 3), kWavFailed);
  EXPECT_EQ(r.active, 0);
  EXPECT_EQ(+r.rawLength, -1.0f);
  EXPECT_EQ(user.Last().title, kMsgErrorOpening);
}

TEST(BarsHundredths, RoundsTinyLengthsAsSpecified) {
  ScriptedUser user;
  Studio studio(user);
  NewSong(studio, 1);
  studio.song.settings.tempo = 1000;
  TrackRecord& r = studio.song.track(0);
  struct {
    float raw;
    uint32_t hundredths;
  } cases[] = {{0.0005f, 1},  {0.000005f, 0}, {0.00001f, 0}, {0.001009f, 1},
               {0.00102f, 1}, {0.0123f, 12},  {0.0f, 0},     {-1.0f, 0}};
  for (auto c : cases) {
    r.rawLength = c.raw;
    EXPECT_EQ(BarsHundredths(studio.song, 0), c.hundredths) << c.raw;
  }
  WavFormat f{1, 2, 44100, 0, 4, 16};
  EXPECT_FLOAT_EQ(RawLength(f, 44100 * 4 * 3), 3.0f / 24.0f);
  f.channels = 1;
  f.bitsPerSample = 8;
  // blockAlign stays 4 and avgBytesPerSec is 0, yet 44100 bytes of mono 8-bit count as exactly 1
  // s. So RawLength takes its byte rate from the channels and bits.
  EXPECT_FLOAT_EQ(RawLength(f, 44100), 1.0f / 24.0f);
}

std::string RunCli(const std::string& args, int& status) {
  // stderr is merged into the pipe, so error messages are compared as output.
  std::string command = std::string(KORVELLA_CLI) + " " + args + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[512];
  while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
  int raw = pipe ? pclose(pipe) : -1;
  // A pipe that fails to open or a child that does not exit normally gives -1.
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

TEST(WavInfoCommand, PrintsFormatAndLengthsOrTheMessage) {
  TempFolder dir;
  // 3 s of mono 16-bit: 264600 data bytes at 88200 bytes/s. The data starts after 12 + 24 + 8 = 44
  // bytes, and at 120 bpm 3 s is 1.5 bars, so 150 hundredths.
  WriteBytes(dir / "one.wav", Wav(1, 44100, 16, std::string(2 * 44100 * 3, '\0')));
  int status = 0;
  std::string out = RunCli("wav-info " + (dir / "one.wav") + " --tempo 120", status);
  EXPECT_EQ(status, 0) << out;
  for (const char* field :
       {"\"formatTag\": 1,", "\"channels\": 1,", "\"samplesPerSec\": 44100,",
        "\"avgBytesPerSec\": 88200,", "\"blockAlign\": 2,", "\"bitsPerSample\": 16,",
        "\"dataSize\": 264600,", "\"dataOffset\": 44,", "\"lengthHundredths\": 150,",
        "\"noteLength\": 34,"})
    EXPECT_NE(out.find(field), std::string::npos) << field << "\n" << out;

  WriteBytes(dir / "float.wav", Riff(Chunk("fmt ", FmtBody(3, 1, 44100, 32)) + Chunk("data", "")));
  out = RunCli("wav-info " + (dir / "float.wav"), status);
  EXPECT_EQ(status, 1);
  // On failure the command prints only "caption: path" and exits with 1.
  EXPECT_EQ(out, std::string(kMsgNotPcm) + ": " + (dir / "float.wav") + "\n");
}

}  // namespace
}  // namespace kv
