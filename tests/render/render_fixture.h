#pragma once
// A small studio for rendering tests: 11025 Hz at 240 BPM (11025 frames a bar), samples written
// by the test itself, and helpers to make audio and effects tracks and render one bar offline.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio/render_state.h"
#include "audio/sample_load.h"
#include "audio/sample_state.h"
#include "audio/track_render.h"
#include "audio/wav_file.h"
#include "platform/scripted_user.h"
#include "samples/wav_writer.h"
#include "sequences/sequence_store.h"
#include "song/config.h"
#include "song/song_model.h"

namespace kv::test {

constexpr int kSpb = 11025;

// Cancels the render in progress at the given pump (as stopping playback would).
class CancellingUser : public ScriptedUser {
 public:
  void PumpMessages() override {
    ScriptedUser::PumpMessages();
    if (studio != nullptr && pumps == cancelAt) RenderStateOf(*studio).renderTarget = -1;
  }
  Studio* studio = nullptr;
  int cancelAt = 1 << 30;
};

// Stereo frames of a mix, interleaved.
using Mix = std::vector<int32_t>;

inline int32_t L(const Mix& m, int i) {
  return m[2 * static_cast<size_t>(i)];
}
inline int32_t R(const Mix& m, int i) {
  return m[2 * static_cast<size_t>(i) + 1];
}

// Frames whose left value is not 0, as (frame, left, right).
inline std::vector<std::array<int32_t, 3>> Peaks(const Mix& m) {
  std::vector<std::array<int32_t, 3>> out;
  for (size_t i = 0; i < m.size() / 2; ++i)
    if (m[2 * i] != 0 || m[2 * i + 1] != 0)
      out.push_back({static_cast<int32_t>(i), m[2 * i], m[2 * i + 1]});
  return out;
}

class RenderTest : public ::testing::Test {
 protected:
  RenderTest() {
    user.studio = &studio;
    NewSong(studio, 1);
    studio.song.settings.tempo = 2400;
    studio.song.settings.frequency = 1;
    studio.song.settings.masterVolume = 255;
    studio.song.path = dir / "song.trk";
    SetBarCount(studio, 8, 0);
  }
  ~RenderTest() override {
    FreeAllSlots(studio);
    EXPECT_EQ(studio.blocks.allocated, studio.blocks.released);
  }

  // Writes a 16-bit sample; `left` and `right` give the values (right only for stereo).
  std::string Sample(const std::string& name, int frames, int rate, bool stereo,
                     const std::function<int16_t(int)>& left,
                     const std::function<int16_t(int)>& right = {}) {
    std::vector<int16_t> values;
    for (int i = 0; i < frames; ++i) {
      values.push_back(left(i));
      if (stereo) values.push_back(right ? right(i) : left(i));
    }
    WriteBytes(dir / name, Wav(stereo ? 2 : 1, static_cast<uint32_t>(rate), 16, Pcm16(values)));
    return dir / name;
  }
  // A mono sample at the song's rate: 10000 at frame 0, then silence.
  std::string Impulse(int frames = 3000) {
    return Sample("impulse.wav", frames, 11025, false, [](int i) { return i == 0 ? 10000 : 0; });
  }

  // An audio track of `file`: a bar track (noteLength 33 and up) or a pattern track in
  // "Pattern" mode with notes of one note length.
  TrackRecord& Audio(int t, const std::string& file, uint16_t noteLength = 33) {
    EXPECT_TRUE(SetTrackFileName(studio, t, file));
    TrackRecord& r = studio.song.track(t);
    r.type = kTypeAudioFile;
    r.active = 1;
    r.volume = 127;
    r.noteLength = noteLength;
    r.patternMode = 1;
    r.flags169 = 1;
    if (IsSetFileName(r.fileName))
      r.isSet = 1;
    else
      EXPECT_EQ(MeasureTrackSample(studio, t), kWavOk);  // a bar track's span is measured
    return r;
  }
  // Pattern hits at `steps` (row 12) in note bar 0, played in `bar`.
  void Hits(int t, std::initializer_list<int> steps, int bar = 0, int row = 12) {
    for (int s : steps) studio.song.noteBar(t, 0).rows[row] |= 1u << (31 - s);
    studio.song.cell(bar, t) = 1;
    RecomputeSequenceLength(studio, t);
  }
  // An effects track of `code` at `level` in every bar.
  TrackRecord& Effect(int t, int code, int level) {
    TrackRecord& r = studio.song.track(t);
    r.type = kTypeEffects;
    r.active = 1;
    r.effect = static_cast<uint8_t>(code);
    r.volume = 127;
    r.noteLength = 33;
    for (int b = 0; b < studio.song.barCount(); ++b)
      studio.song.cell(b, t) = static_cast<uint16_t>(kLevelCellBase + level);
    return r;
  }

  // Renders one track's bar offline into `mix` (a fresh bar when empty).
  int RenderInto(Mix& mix, int t, int bar, int sign = 1) {
    if (mix.empty()) mix.assign(2 * kSpb, 0);
    return RenderTrackBar(studio, -1, {mix.data(), kSpb}, t, bar, sign);
  }
  Mix Render(int t, int bar) {
    Mix mix;
    EXPECT_EQ(RenderInto(mix, t, bar), 1);
    return mix;
  }

  TempFolder dir;
  CancellingUser user;
  Studio studio{user};
};

}  // namespace kv::test
