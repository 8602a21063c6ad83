#include <gtest/gtest.h>

#include "audio/percussion_set.h"
#include "audio/sample_load.h"
#include "audio/sample_state.h"
#include "platform/scripted_user.h"
#include "samples/wav_writer.h"
#include "song/song_model.h"

namespace kv {
namespace {

using namespace kv::test;

class SampleSlots : public ::testing::Test {
 protected:
  SampleSlots() {
    NewSong(studio, 1);
    studio.song.settings.tempo = 1200;
    studio.song.settings.frequency = 3;  // 44100 Hz: 88200 frames a bar
    studio.song.path = dir / "song.trk";
  }
  ~SampleSlots() override {
    FreeAllSlots(studio);
    EXPECT_EQ(studio.blocks.allocated, studio.blocks.released);
  }

  // Makes track t an audio-file track of `file` with the given note-length code.
  TrackRecord& UseFile(int t, const std::string& file, uint16_t noteLength = 33) {
    EXPECT_TRUE(SetTrackFileName(studio, t, file));
    TrackRecord& r = studio.song.track(t);
    r.type = kTypeAudioFile;
    r.noteLength = noteLength;
    return r;
  }
  const SampleBufferSlot& Load(int t, int variant, SampleGains gains = {}) {
    uint16_t index = kNoSlot;
    EXPECT_EQ(LoadSampleSlot(studio, t, variant, gains, &index), kLoadDone);
    return Samples(studio).slots.at(index);
  }
  long LiveBlocks() const { return studio.blocks.allocated - studio.blocks.released; }

  TempFolder dir;
  ScriptedUser user;
  Studio studio{user};
};

int16_t Widened(size_t i) {
  return int16_t((int(i % 256) - 128) * 256);
}

TEST_F(SampleSlots, EightBitMonoAtHalfTheRateDoublesEachBar) {
  // 22050 Hz 8-bit mono: 44100 source frames a bar; two bars and 100 frames more.
  std::vector<uint8_t> bytes(2 * 44100 + 100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i % 256);
  UseFile(0, dir / "ramp.wav").release = 0;
  WriteBytes(dir / "ramp.wav", Wav(1, 22050, 8, Pcm8(bytes)));

  const SampleBufferSlot& bar1 = Load(0, 1, {0.5f, 1.0f});
  ASSERT_EQ(bar1.frames, 88200u);
  EXPECT_FALSE(bar1.endOfSample);
  const int16_t* b = bar1.buffer.data.get();
  for (size_t i : {size_t{0}, size_t{1}, size_t{300}, size_t{44099}}) {
    int mean = (Widened(i) + Widened(i + 1)) / 2;  // frame 44100 is the next bar's first
    EXPECT_EQ(b[4 * i], (Widened(i) * 128) >> 8) << i;
    EXPECT_EQ(b[4 * i + 1], Widened(i)) << i;
    EXPECT_EQ(b[4 * i + 2], (mean * 128) >> 8) << i;
    EXPECT_EQ(b[4 * i + 3], mean) << i;
  }
  // Bar 3 holds the last 100 source frames: a short read ending the sample, faded out.
  const SampleBufferSlot& bar3 = Load(0, 3);
  EXPECT_EQ(bar3.frames, 200u);
  EXPECT_TRUE(bar3.endOfSample);
  const int16_t* c = bar3.buffer.data.get();
  EXPECT_EQ(c[0], Widened(88200));
  EXPECT_EQ(c[2 * 199], 0);
  EXPECT_EQ(c[2 * 198], Widened(88299) / 50);  // repeats the last frame, then 1/50
  EXPECT_EQ(LiveBlocks(), 2);
  EXPECT_EQ(FindSampleSlot(studio, 0, 3, true), FindSlot(studio, 0, 3));
  EXPECT_NE(FindSlot(studio, 0, 3), kNoSlot);
}

TEST_F(SampleSlots, DelayAndStartOffsetSkipIntoTheSample) {
  std::vector<int16_t> values(44100 * 3);
  auto v = [](size_t i) { return int16_t(i % 30000); };
  for (size_t i = 0; i < values.size(); ++i) values[i] = v(i);
  WriteBytes(dir / "long.wav", Wav(1, 44100, 16, Pcm16(values)));
  TrackRecord& r = UseFile(1, dir / "long.wav");
  r.barCutoff = 1;  // one beat at 120 bpm: 22050 frames
  r.delay = -100;   // 4410 frames more
  EXPECT_EQ(Load(1, 1).buffer.data[0], v(22050 + 4410));
  EXPECT_EQ(Samples(studio).files[1].startSkip, 2u * (22050 + 4410));
  r.delay = 100;  // a later start is the renderer's; the skip is the beat alone
  EXPECT_EQ(Load(1, 1).buffer.data[0], v(22050));
  r.trackBpm = 600;  // the sample's own tempo: a beat is twice as long and read twice as fast
  const SampleBufferSlot& slow = Load(1, 1);
  EXPECT_EQ(slow.buffer.data[0], v(44100));
  EXPECT_EQ(slow.buffer.data[2], v(44100 + 2));
  EXPECT_EQ(slow.frames, 44100u);  // 132300 - 44100 source frames left, every second one
  EXPECT_TRUE(slow.endOfSample);
}

TEST_F(SampleSlots, SlotsAreReusedFoundAndFreed) {
  WriteBytes(dir / "a.wav", Wav(2, 44100, 16, Pcm16(std::vector<int16_t>(2 * 100, 1000))));
  UseFile(0, dir / "a.wav");
  UseFile(1, dir / "a.wav", 8);  // a pattern track
  studio.song.noteBar(1, 0).rows[12] = 0x80000000u;
  uint16_t first = kNoSlot, again = kNoSlot, pattern = kNoSlot;
  ASSERT_EQ(LoadSampleSlot(studio, 0, 1, {}, &first), kLoadDone);
  ASSERT_EQ(LoadSampleSlot(studio, 0, 1, {}, &again), kLoadDone);
  EXPECT_EQ(first, again);
  EXPECT_EQ(LiveBlocks(), 1);
  ASSERT_EQ(LoadSampleSlot(studio, 1, 7, {}, &pattern), kLoadDone);
  EXPECT_EQ(Samples(studio).slots[pattern].variant, 1);
  EXPECT_EQ(FindSampleSlot(studio, 1, 5, false), pattern);
  EXPECT_EQ(FindSampleSlot(studio, 1, 5, true), kNoSlot);
  EXPECT_EQ(FindSampleSlot(studio, 0, 2, false), kNoSlot);

  Samples(studio).recorderSlot = pattern;
  FreeTrackSlots(studio, 1);
  FreeTrackSlots(studio, 0);
  EXPECT_EQ(FindSlot(studio, 0, 1), kNoSlot);
  EXPECT_EQ(FindSlot(studio, 1, 1), pattern);  // the note recorder's slot stays
  EXPECT_EQ(LiveBlocks(), 1);
  Samples(studio).recorderSlot = kNoSlot;
  FreeTrackSlots(studio, 1);
  EXPECT_EQ(LiveBlocks(), 0);
}

TEST_F(SampleSlots, EmptySampleGetsOnePage) {
  WriteBytes(dir / "empty.wav", Wav(2, 44100, 16, ""));
  UseFile(0, dir / "empty.wav");
  const SampleBufferSlot& s = Load(0, 1);
  EXPECT_EQ(s.frames, 0u);
  EXPECT_EQ(s.buffer.bytes, kPageBytes);
  EXPECT_TRUE(s.endOfSample);
}

TEST_F(SampleSlots, PartFrameAtTheEndCannotBeRead) {
  // 16-bit stereo with 2 bytes too many: the bar's read comes up short of a whole frame.
  WriteBytes(dir / "odd.wav", Wav(2, 44100, 16, Pcm16({1, 2, 3, 4, 5})));
  UseFile(0, dir / "odd.wav");
  EXPECT_EQ(LoadSampleSlot(studio, 0, 1, {}), kLoadFailed);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, "Could not read data");
  EXPECT_EQ(user.Last().title, "Load Sample Buffer");
  EXPECT_EQ(FindSlot(studio, 0, 1), kNoSlot);
  EXPECT_EQ(LiveBlocks(), 0);
}

TEST_F(SampleSlots, CancelStopsTheLoadAndReleasesTheBuffer) {
  WriteBytes(dir / "a.wav", Wav(2, 44100, 16, std::string(4 * 88200, '\0')));
  UseFile(0, dir / "a.wav");
  Samples(studio).loadCancelled = [] { return true; };
  EXPECT_EQ(LoadSampleSlot(studio, 0, 1, {}), kLoadCancelled);
  EXPECT_EQ(LiveBlocks(), 0);
  EXPECT_EQ(FindSlot(studio, 0, 1), kNoSlot);
}

TEST_F(SampleSlots, PatternBlockCoversTheHighestRowAndFadesIn) {
  WriteBytes(dir / "a.wav", Wav(1, 44100, 16, Pcm16(std::vector<int16_t>(88200, 4000))));
  TrackRecord& r = UseFile(2, dir / "a.wav", 4);  // quarter notes: 22050 frames
  r.patternMode = 0;
  r.attack = 128;
  studio.song.noteBar(2, 3).rows[12] = 1;
  studio.song.noteBar(2, 0).rows[24] = 1;  // an octave up needs twice the frames
  const SampleBufferSlot& s = Load(2, 1);
  EXPECT_EQ(s.frames, 44100u);
  EXPECT_EQ(s.blockCount, 1);
  const auto& map = Samples(studio).rowBlocks[2];
  for (int row = 0; row < kPitchRows; ++row)
    EXPECT_EQ(map[row], row == 12 || row == 24 ? 0 : kRowUnused) << row;
  const int16_t* b = s.buffer.data.get();
  const uint32_t fade = 44100 * 128 / 512;
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[2 * (fade / 2)], 4000 * int(fade / 2) / int(fade));
  EXPECT_EQ(b[2 * fade], 4000);
}

TEST_F(SampleSlots, PercussionSetGetsOneBlockPerUsedRow) {
  WriteBytes(dir / "kick.wav", Wav(1, 44100, 16, Pcm16(std::vector<int16_t>(300, 1000))));
  WriteBytes(dir / "kit/Snare.WAV", Wav(2, 44100, 16, Pcm16(std::vector<int16_t>(2 * 8000, -500))));
  WriteBytes(dir / "kit/drums.set", (dir / "kick.wav") + "\n\nsnare.wav\r\n");
  TrackRecord& r = UseFile(4, dir / "kit/drums.set", 16);  // 5512 frames a block
  r.isSet = 1;
  r.patternMode = 0;
  r.release = 0;
  for (int row : {0, 1, 2, 5}) studio.song.noteBar(4, 1).rows[row] = 1;
  const SampleBufferSlot& s = Load(4, 1);
  EXPECT_TRUE(user.messages.empty()) << user.Last().title << " " << user.Last().text;
  EXPECT_EQ(s.blockCount, 4);
  EXPECT_EQ(s.blockFrames, 5512u);
  EXPECT_EQ(s.frames, 4u * 5512u);
  const auto& map = Samples(studio).rowBlocks[4];
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 1);
  EXPECT_EQ(map[2], 2);
  EXPECT_EQ(map[3], kRowUnused);
  EXPECT_EQ(map[5], 3);
  const int16_t* b = s.buffer.data.get();
  EXPECT_EQ(b[0], 1000);                        // the kick, from its absolute path
  EXPECT_EQ(b[2 * 299], 0);                     // its end faded
  EXPECT_EQ(b[2 * 300], 0);                     // then silence to the block's end
  EXPECT_EQ(b[2 * 5512], 0);                    // row 1 has no sample
  EXPECT_EQ(b[2 * 2 * 5512], -500);             // the snare, found by name in the set's folder
  EXPECT_EQ(b[2 * 2 * 5512 + 2 * 5511], -500);  // cut at the block's length, not faded
  EXPECT_EQ(b[2 * 3 * 5512], 0);

  EXPECT_EQ(LoadPercussionSet(studio, 4), kWavOk);
  std::remove((dir / "kick.wav").c_str());
  EXPECT_EQ(LoadPercussionSet(studio, 4), kWavFailed);
  EXPECT_EQ(user.Last().title, kMsgErrorOpening);
}

TEST(SourceFrames, FollowsTempoPitchAndRates) {
  ScriptedUser user;
  Studio studio(user);
  NewSong(studio, 1);
  Song& song = studio.song;
  song.settings.tempo = 1200;
  song.settings.frequency = 3;
  EXPECT_EQ(SamplesPerBar(song), 88200);
  EXPECT_EQ(SourceFrames(song, 88200, EffectiveTempo(song, 0), 44100), 88200u);
  EXPECT_EQ(SourceFrames(song, 88200, EffectiveTempo(song, 0), 22050), 44100u);
  song.track(0).trackBpm = 900;
  EXPECT_EQ(SourceFrames(song, 88200, EffectiveTempo(song, 0), 44100), 117600u);
  song.track(0).trackBpm = 0;
  song.track(0).pitch = 120;
  EXPECT_EQ(SourceFrames(song, 88200, EffectiveTempo(song, 0), 44100), 176400u);
  song.settings.frequency = 9;  // unknown codes play at 11025 Hz
  EXPECT_EQ(SamplesPerBar(song), 22050);
}

}  // namespace
}  // namespace kv
