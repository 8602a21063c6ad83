// One bar of a generated song of 32 audio tracks rendered offline, as playback and export
// render it: bar tracks of stereo samples, pattern tracks of mono samples (both at other rates
// than the song's 44100 Hz) and a percussion set, each without effects, with a typical chain
// (Hi Filter, Compressor, Delay, Reverb) or with every processor, on 1, 2 and 4 render threads.
// Counters: frames rendered per second, the real-time factor (seconds of audio per second of
// wall-clock time) and the speed-up over one thread. The typical-chain song is also exported
// whole (64 bars, 128 s of audio) on 1, 2 and 4 threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "audio/effect_codes.h"
#include "audio/render_pool.h"
#include "audio/render_state.h"
#include "audio/sample_load.h"
#include "audio/sample_state.h"
#include "audio/track_render.h"
#include "audio/wav_export.h"
#include "sequences/sequence_store.h"
#include "song/config.h"
#include "song/song_model.h"

namespace kv {
namespace {

enum class Chain { kNone, kTypical, kEvery };

constexpr int kTracks = 32;
constexpr int kRenderedBar = 1;

void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 16-bit WAV of a decaying tone with a little noise.
void WriteSample(const std::string& path, int channels, int rate, int frames, double hz) {
  std::string data;
  uint32_t noise = 12345;
  for (int i = 0; i < frames; ++i) {
    const double decay = std::exp(-3.0 * i / frames);
    for (int c = 0; c < channels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const double v = 14000 * decay * std::sin(2 * M_PI * hz * (c + 1) * i / rate) +
                       static_cast<int>(noise >> 20) - 2048;
      PutLe(data, static_cast<uint16_t>(static_cast<int16_t>(v)), 2);
    }
  }
  std::string file = "RIFF";
  PutLe(file, static_cast<uint32_t>(36 + data.size()), 4);
  file += "WAVEfmt ";
  PutLe(file, 16, 4);
  PutLe(file, 1, 2);
  PutLe(file, static_cast<uint32_t>(channels), 2);
  PutLe(file, static_cast<uint32_t>(rate), 4);
  PutLe(file, static_cast<uint32_t>(rate * channels * 2), 4);
  PutLe(file, static_cast<uint32_t>(channels * 2), 2);
  PutLe(file, 16, 2);
  file += "data";
  PutLe(file, static_cast<uint32_t>(data.size()), 4);
  std::ofstream(path, std::ios::binary) << file << data;
}

class NoUser : public UserSeam {
 public:
  bool ShowFileDialog(const FileDialogRequest&, std::string&) override { return false; }

 protected:
  int DoShowMessage(const std::string& text, const std::string& title, Icon, Buttons,
                    int) override {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return kAnswerOk;
  }
};

struct BenchSong {
  explicit BenchSong(Chain chain, int barCount = 4) : bars(barCount) {
    folder = std::filesystem::temp_directory_path() / "korvella_render_bench";
    std::filesystem::create_directories(folder);
    WriteSample(folder / "loop.wav", 2, 48000, 2 * 96000, 110.0);  // two bars at 120 BPM
    WriteSample(folder / "hit.wav", 1, 22050, 11025, 220.0);
    WriteSample(folder / "kick.wav", 1, 32000, 8000, 60.0);
    WriteSample(folder / "snare.wav", 2, 32000, 9000, 180.0);
    std::ofstream(folder / "kit.set")
        << std::string(12, '\n') << (folder / "kick.wav").string() << "\n\n"
        << (folder / "snare.wav").string() << "\n";

    NewSong(studio, 1);
    Song& song = studio.song;
    song.settings.tempo = 1200;
    song.settings.frequency = 3;
    song.settings.masterVolume = 200;
    SetBarCount(studio, bars, 0);
    // A section whose head carries the effects every one of its tracks gets.
    song.track(0).type = kTypeSection;
    int t = 1;
    if (chain == Chain::kTypical) {
      Effect(t++, effect::kHiFilter, 70, 0);
      Effect(t++, effect::kCompressor, 90, 0);
      Effect(t++, effect::kDelay, 70, 8).noteLength = 32 + 2;  // two echoes, 1/8 bar apart
      Effect(t++, effect::kReverb, 60, 150);
    }
    if (chain == Chain::kEvery) {
      Effect(t++, effect::kAttack, 20, 0);
      Effect(t++, effect::kPitchShift, 70, 0);
      Effect(t++, effect::kDistortion, 30, 0);
      Effect(t++, effect::kReverse, 40, 0);
      Effect(t++, effect::kCompressor, 90, 0);
      TrackRecord& mod = Effect(t++, effect::kModulator, 64, 0);
      mod.volume = 60;
      mod.pitch = 12;
      Effect(t++, effect::kFlanger, 50, 20);
      Effect(t++, effect::kGatedReverb, 80, 30);
      Effect(t++, effect::kHiFilter, 70, 0);
      Effect(t++, effect::kLowFilter, 40, 0);
      Effect(t++, effect::kVolume, 80, 0);
      Effect(t++, effect::kPan, 50, 0);
      Effect(t++, effect::kDelay, 70, 8).noteLength = 32 + 2;
      Effect(t++, effect::kReverb, 60, 150);
    }
    for (int n = 0; n < kTracks; ++n, ++t) {
      tracks.push_back(t);
      TrackRecord& r = song.track(t);
      const int kind = n % 4;  // 0, 1: bar tracks; 2: pattern; 3: percussion set
      const std::string file = (folder / (kind < 2    ? "loop.wav"
                                          : kind == 2 ? "hit.wav"
                                                      : "kit.set"))
                                   .string();
      std::strncpy(r.fileName, file.c_str(), sizeof r.fileName - 1);
      r.type = kTypeAudioFile;
      r.active = 1;
      r.volume = static_cast<uint8_t>(80 + n);
      r.pan = static_cast<int8_t>((n % 5 - 2) * 20);
      r.flags169 = 1;
      r.multiplier = 1;
      r.sequenceLength = 1;
      r.stereo = kind == 0 ? 1 : 0;
      if (kind < 2) {
        r.noteLength = 34;
        for (int b = 0; b < bars; ++b) song.cell(b, t) = static_cast<uint16_t>(b % 2 + 1);
      } else {
        r.noteLength = 8;
        r.patternMode = kind == 2 ? 1 : 0;
        r.isSet = kind == 3 ? 1 : 0;
        NoteBar& notes = song.noteBar(t, 0);
        notes.rows[12] = 0x88888888u;
        if (kind == 3) notes.rows[14] = 0x08080808u;
        for (int b = 0; b < bars; ++b) song.cell(b, t) = 1;
      }
    }
    mix.assign(static_cast<size_t>(SamplesPerBar(song)) * 2, 0);
    // The first render reads the samples into their slots.
    if (!Render()) std::fprintf(stderr, "render failed\n");
  }
  ~BenchSong() {
    FreeAllSlots(studio);
    std::filesystem::remove_all(folder);
  }

  // Effects tracks carry their level in every bar; `time` is the track's delay field.
  TrackRecord& Effect(int t, int code, int level, int time) {
    TrackRecord& r = studio.song.track(t);
    r.type = kTypeEffects;
    r.active = 1;
    r.effect = static_cast<uint8_t>(code);
    r.volume = 127;
    r.delay = static_cast<int16_t>(time);
    r.noteLength = 33;
    r.sequenceLength = 1;
    for (int b = 0; b < bars; ++b) studio.song.cell(b, t) = static_cast<uint16_t>(129 + level);
    return r;
  }

  bool Render() {
    std::fill(mix.begin(), mix.end(), 0);
    for (int t : tracks)
      if (!RenderTrackBar(studio, -1, {mix.data(), Frames()}, t, kRenderedBar, 1)) return false;
    return true;
  }

  int Frames() const { return SamplesPerBar(studio.song); }

  int bars = 4;
  NoUser user;
  Studio studio{user};
  std::filesystem::path folder;
  std::vector<int> tracks;
  std::vector<int32_t> mix;
};

// Seconds per bar of the one-thread render of each chain, for the speed-up of the others.
std::map<Chain, double> oneThreadSeconds;

void RenderBar(benchmark::State& state, Chain chain) {
  BenchSong song(chain);
  const int frames = song.Frames();
  const int threads = static_cast<int>(state.range(0));
  ConfigOf(song.studio).options.renderThreads = threads;
  std::vector<TrackJob> jobs;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The same tracks as Render(), shared out among the threads.
    std::fill(song.mix.begin(), song.mix.end(), 0);
    jobs.clear();
    for (int t : song.tracks) {
      TrackJob job;
      job.track = t;
      job.bar = kRenderedBar;
      jobs.push_back(job);
    }
    RenderTrackJobs(song.studio, -1, jobs, song.mix.data(), frames, 1);
    for (const TrackJob& job : jobs)
      if (!job.result) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(song.mix.data());
  }
  const double perBar =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() /
      static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  if (threads == 1) oneThreadSeconds[chain] = perBar;
  const double rate = PlaybackRate(song.studio.song.settings.frequency);
  state.counters["frames/s"] =
      benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
  // Seconds of audio per second: the whole bar of 32 tracks, and one track's share.
  state.counters["realtime"] =
      benchmark::Counter(frames / rate, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["track_realtime"] =
      benchmark::Counter(frames / rate * kTracks, benchmark::Counter::kIsIterationInvariantRate);
  if (oneThreadSeconds.count(chain) && perBar > 0)
    state.counters["speedup"] = oneThreadSeconds[chain] / perBar;
}

// The whole typical-chain song exported to a WAV file, as `korvella-cli export --threads N` does.
double exportOneThread = 0;

void ExportTypicalChainSong(benchmark::State& state) {
  constexpr int kSongBars = 64;
  BenchSong song(Chain::kTypical, kSongBars);
  const int threads = static_cast<int>(state.range(0));
  ConfigOf(song.studio).options.renderThreads = threads;
  song.studio.song.firstSelectedBar = 0;
  song.studio.song.lastSelectedBar = kSongBars - 1;
  const std::string out = (song.folder / "export.wav").string();
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!ExportWav(song.studio, out)) state.SkipWithError("export failed");
  const double each =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() /
      static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  if (threads == 1) exportOneThread = each;
  const double seconds = kSongBars * 2400.0 / song.studio.song.settings.tempo;
  state.counters["audio_s"] = seconds;
  state.counters["realtime"] =
      benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
  if (exportOneThread > 0 && each > 0) state.counters["speedup"] = exportOneThread / each;
}

// Arguments: render threads. Wall-clock time, since the work runs on several threads.
BENCHMARK_CAPTURE(RenderBar, NoEffects, Chain::kNone)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RenderBar, TypicalChain, Chain::kTypical)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RenderBar, EveryProcessor, Chain::kEvery)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(ExportTypicalChainSong)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
