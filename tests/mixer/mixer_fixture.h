#pragma once
// A studio whose devices are the built-in ones paced by a manual clock, a scratch folder with a
// short sample, and a song of audio tracks at 11025 Hz and 480 BPM (5512 frames a bar).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio_devices.h"
#include "audio/mixer.h"
#include "audio/render_state.h"
#include "audio/sample_state.h"
#include "audio/wav_file.h"
#include "platform/mm_clock.h"
#include "platform/scripted_user.h"
#include "song/config.h"
#include "song/song_model.h"

namespace kv::test {

// A 16-bit PCM WAV holding `data` (interleaved frames of `channels` samples).
inline void WriteWav(const std::string& path, int channels, int rate,
                     const std::vector<int16_t>& data) {
  const uint32_t bytes = static_cast<uint32_t>(data.size() * 2);
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(data.data()), bytes);
}

// A 16-bit PCM WAV of `frames` frames of a steady value.
inline void WriteWav(const std::string& path, int channels, int rate, int frames, int16_t value) {
  WriteWav(path, channels, rate,
           std::vector<int16_t>(static_cast<size_t>(frames) * channels, value));
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs korvella-cli with a configuration file that does not exist; its stdout.
inline std::string RunCli(const std::string& config, const std::string& args, int* status) {
  const std::string command =
      "KORVELLA_CONFIG='" + config + "' '" + std::string(KORVELLA_CLI) + "' " + args + " 2>&1";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  *status = pipe ? pclose(pipe) : -1;
  return out;
}

class MixerTest : public ::testing::Test {
 protected:
  static constexpr int kSpb = 5512;  // 11025 * 2400 / 4800

  MixerTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("kv_mixer_" + std::to_string(getpid()) + "_" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    WriteWav(Path("t.wav"), 1, 11025, 1000, 1000);
    mm::DeviceSystemOptions options;
    options.clock = &clock;
    options.hardware = false;
    options.capturePath = Path("capture.wav");
    InstallDeviceSystem(studio, options);
    DevicesOf(studio).physicalMemoryKb = 1 << 30;  // ten slots
    InstallSampleHooks(studio);
    NewSong(studio, 1);
    Song& song = studio.song;
    song.settings.tempo = 4800;
    song.settings.frequency = 1;
    song.path = Path("song.trk");
  }
  ~MixerTest() override {
    StopPlayback(studio);
    FreeAllSlots(studio);
    studio.devices.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  // An audio track playing t.wav in every bar whose cell is given (0 = silent).
  void AddTrack(int track, const std::vector<uint16_t>& cells, uint8_t volume = 100,
                int8_t pan = 0) {
    Song& song = studio.song;
    if (static_cast<int>(cells.size()) > song.barCount())
      SetBarCount(studio, static_cast<int>(cells.size()), 0);
    TrackRecord& r = song.track(track);
    r.type = kTypeAudioFile;
    std::strcpy(r.fileName, "t.wav");
    r.active = 1;
    r.volume = volume;
    r.pan = pan;
    r.noteLength = 33;
    for (size_t b = 0; b < cells.size(); ++b) song.cell(static_cast<int>(b), track) = cells[b];
    ASSERT_EQ(MeasureTrackSample(studio, track), kWavOk);
  }

  // Sets the mixer up to render by hand (no devices): one output, `slots` slots.
  // An effects track at level `level` in every bar; `time` is its delay field.
  TrackRecord& Effect(int t, int code, int level, int time = 0) {
    TrackRecord& r = studio.song.track(t);
    r.type = kTypeEffects;
    r.active = 1;
    r.effect = static_cast<uint8_t>(code);
    r.volume = 127;
    r.delay = static_cast<int16_t>(time);
    r.noteLength = 33;
    r.sequenceLength = 1;
    for (int b = 0; b < studio.song.barCount(); ++b)
      studio.song.cell(b, t) = static_cast<uint16_t>(129 + level);
    return r;
  }

  void SetUpSlots(int slots, int samplesPerBar = kSpb, int rate = 11025) {
    MixerState& m = MixerOf(studio);
    m.samplesPerBar = samplesPerBar;
    m.rate = rate;
    m.outputs = 1;
    m.eightBit = false;
    ASSERT_EQ(AllocatePlaybackBuffers(studio, slots), 1);
    RenderStateOf(studio).playing = true;
  }

  // Advances the clock by one 50 ms tick and runs the playback tick.
  void Tick() {
    clock.AdvanceMillis(50);
    PlaybackTick(studio);
  }

  std::filesystem::path dir;
  mm::ManualClock clock;
  ScriptedUser user;
  Studio studio{user};
};

}  // namespace kv::test
