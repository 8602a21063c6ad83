// The mixer's speed and memory: exporting the demo song and a heavy generated song (the
// real-time factor: seconds of audio per second of CPU; of wall-clock time on several render
// threads), re-rendering cached bars after one track's volume changed against rendering them
// from scratch, and the peak memory of playback.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/audio_devices.h"
#include "audio/hit_tails.h"
#include "audio/mixer.h"
#include "audio/render_state.h"
#include "audio/sample_load.h"
#include "audio/sample_state.h"
#include "audio/wav_export.h"
#include "audio/wav_file.h"
#include "demo_samples.h"
#include "heavy_song.h"
#include "platform/mm_clock.h"
#include "sequences/sequence_store.h"
#include "song/config.h"
#include "song/song_file.h"
#include "song/song_model.h"

namespace {

namespace fs = std::filesystem;

std::string Scratch() {
  static const std::string dir = [] {
    fs::path d = fs::temp_directory_path() / ("kv_mixer_bench_" + std::to_string(getpid()));
    fs::create_directories(d);
    kv::demo::WriteDemoSamples(d.string());
    return d.string();
  }();
  return dir;
}

long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct BenchStudio {
  kv::SilentUser user;
  kv::Studio studio{user};
  BenchStudio() {
    kv::InstallSampleHooks(studio);
    kv::NewSong(studio, 1);
  }
  ~BenchStudio() {
    kv::StopPlayback(studio);
    kv::FreePlaybackBuffers(studio);
    kv::FreeAllSlots(studio);
  }
};

void ExportAll(benchmark::State& state, kv::Studio& studio) {
  kv::Song& song = studio.song;
  song.firstSelectedBar = 0;
  song.lastSelectedBar = kv::UsedBarCount(song) - 1;
  const double seconds = (song.lastSelectedBar + 1) * 2400.0 / song.settings.tempo;
  const std::string out = Scratch() + "/bench_out.wav";
  for (auto _ : state) {
    if (!kv::ExportWav(studio, out)) state.SkipWithError("export failed");
  }
  state.counters["audio_s"] = seconds;
  state.counters["realtime_factor"] =
      benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlaybackPeakMemory(benchmark::State& state) {
  const long before = MaxRssKb();
  for (auto _ : state) {
    BenchStudio s;
    kv::demo::MakeHeavySong(s.studio, Scratch());
    kv::mm::ManualClock clock;
    kv::mm::DeviceSystemOptions options;
    options.clock = &clock;
    options.hardware = false;
    kv::InstallDeviceSystem(s.studio, options);
    if (!kv::StartPlayback(s.studio, kv::PlayRange{0, 63, 0, false})) {
      state.SkipWithError("playback did not start");
      break;
    }
    while (kv::IsPlaying(s.studio)) {
      clock.AdvanceMillis(50);
      kv::PlaybackTick(s.studio);
    }
    kv::StopPlayback(s.studio);
    s.studio.devices.reset();
  }
  state.counters["maxrss_MB"] = MaxRssKb() / 1024.0;
  state.counters["maxrss_growth_MB"] = (MaxRssKb() - before) / 1024.0;
}
BENCHMARK(BM_PlaybackPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ExportDemoSong(benchmark::State& state) {
  BenchStudio s;
  if (kv::LoadSong(s.studio, KORVELLA_DEMO_SONG) != 1) {
    state.SkipWithError("cannot load the demo song");
    return;
  }
  ExportAll(state, s.studio);
}
BENCHMARK(BM_ExportDemoSong)->Unit(benchmark::kMillisecond);

void BM_ExportHeavySong(benchmark::State& state) {
  BenchStudio s;
  kv::demo::MakeHeavySong(s.studio, Scratch());
  ExportAll(state, s.studio);
}
BENCHMARK(BM_ExportHeavySong)->Unit(benchmark::kMillisecond)->Iterations(2);

// The heavy song's export on 1, 2 and 4 render threads (wall-clock time): its real-time factor
// and the speed-up over one thread.
double exportOneThread = 0;
void BM_ExportHeavySongThreads(benchmark::State& state) {
  BenchStudio s;
  kv::demo::MakeHeavySong(s.studio, Scratch());
  const int threads = static_cast<int>(state.range(0));
  kv::ConfigOf(s.studio).options.renderThreads = threads;
  const auto begin = std::chrono::steady_clock::now();
  ExportAll(state, s.studio);
  const double each =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() /
      static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  if (threads == 1) exportOneThread = each;
  if (exportOneThread > 0 && each > 0) state.counters["speedup"] = exportOneThread / each;
}
BENCHMARK(BM_ExportHeavySongThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The heavy song's export on one thread with what each bar's rendering keeps for the next bar
// forced off (0) and on (1): what adding the kept frames saves over rendering the hits of the
// bar before again.
void BM_ExportHeavySongKeptTails(benchmark::State& state) {
  BenchStudio s;
  kv::demo::MakeHeavySong(s.studio, Scratch());
  kv::ConfigOf(s.studio).options.renderThreads = 1;
  kv::MixerOf(s.studio).tails.enabled = state.range(0) != 0;
  ExportAll(state, s.studio);
}
BENCHMARK(BM_ExportHeavySongKeptTails)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Eight cached bars of the heavy song: rendering them from scratch against re-rendering them
// after one track's volume changed (only that track is taken out and put back).
void BM_RerenderAfterVolumeChange(benchmark::State& state) {
  BenchStudio s;
  kv::demo::MakeHeavySong(s.studio, Scratch());
  kv::MixerState& m = kv::MixerOf(s.studio);
  m.samplesPerBar = kv::SamplesPerBar(s.studio.song);
  m.rate = 44100;
  m.outputs = 1;
  kv::AllocatePlaybackBuffers(s.studio, 10);
  kv::RenderStateOf(s.studio).playing = true;
  m.playing = false;
  constexpr int kBarsCached = 8;
  using Clock = std::chrono::steady_clock;
  double full = 0, incremental = 0;
  long rendered = 0, derived = 0;
  for (auto _ : state) {
    // Start from an empty cache (a change of a track that is no audio track forgets every
    // slot) so that every bar renders in full.
    kv::InvalidateTrack(s.studio, 127);
    const long r0 = m.barsRendered, d0 = m.barsDerived;
    auto t0 = Clock::now();
    for (int b = 0; b < kBarsCached; ++b) kv::PrepareBar(s.studio, b);
    auto t1 = Clock::now();
    kv::TrackRecord& r = s.studio.song.track(0);  // a kick pattern
    r.volume = static_cast<uint8_t>(r.volume == 20 ? 30 : 20);
    kv::InvalidateTrack(s.studio, 0);
    for (int b = 0; b < kBarsCached; ++b) kv::PrepareBar(s.studio, b);
    auto t2 = Clock::now();
    full += std::chrono::duration<double>(t1 - t0).count();
    incremental += std::chrono::duration<double>(t2 - t1).count();
    rendered += m.barsRendered - r0;
    derived += m.barsDerived - d0;
  }
  // Per bar actually rendered: bars whose content repeats are found in the cache either way.
  const double fullPerBar = rendered ? full / rendered : 0;
  const double rerenderPerBar = derived ? incremental / derived : 0;
  state.counters["full_ms_per_bar"] = fullPerBar * 1000;
  state.counters["rerender_ms_per_bar"] = rerenderPerBar * 1000;
  state.counters["speedup"] = rerenderPerBar > 0 ? fullPerBar / rerenderPerBar : 0;
  state.counters["bars_rendered"] = static_cast<double>(rendered);
  state.counters["bars_derived"] = static_cast<double>(derived);
}
BENCHMARK(BM_RerenderAfterVolumeChange)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
