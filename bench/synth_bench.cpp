// The built-in General MIDI synth's cost in exports: the demo song with and without its MIDI
// tracks, and 16 busy MIDI channels (a chord of three notes on every 16th step of every bar,
// one General MIDI program per channel), as real-time factors (seconds of audio per second).
// A MIDI export loads its SoundFont afresh each time; that load is part of the figure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "audio/mixer.h"
#include "audio/sample_state.h"
#include "audio/wav_export.h"
#include "midi/midi_output.h"
#include "midi/midi_state.h"
#include "song/song_file.h"
#include "song/song_model.h"

namespace {

std::string OutPath() {
  return (std::filesystem::temp_directory_path() /
          ("kv_synth_bench_" + std::to_string(getpid()) + ".wav"))
      .string();
}

struct BenchStudio {
  kv::SilentUser user;
  kv::Studio studio{user};
  BenchStudio() {
    kv::InstallSampleHooks(studio);
    kv::NewSong(studio, 1);
    kv::MidiOf(studio).dataDir = "/nonexistent";  // no list files: plain General MIDI
    kv::InstallMidi(studio);
  }
  ~BenchStudio() {
    kv::FreePlaybackBuffers(studio);
    kv::FreeAllSlots(studio);
    std::filesystem::remove(OutPath());
  }
};

void Export(benchmark::State& state, kv::Studio& studio, bool midi) {
  kv::Song& song = studio.song;
  song.firstSelectedBar = 0;
  song.lastSelectedBar = kv::UsedBarCount(song) - 1;
  const double seconds = (song.lastSelectedBar + 1) * 2400.0 / song.settings.tempo;
  for (auto _ : state)
    if (!kv::ExportWav(studio, OutPath(), midi)) state.SkipWithError("export failed");
  state.counters["audio_s"] = seconds;
  state.counters["realtime_factor"] =
      benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ExportDemo(benchmark::State& state) {
  BenchStudio s;
  if (kv::LoadSong(s.studio, KORVELLA_DEMO_SONG) != 1) {
    state.SkipWithError("cannot load the demo song");
    return;
  }
  Export(state, s.studio, state.range(0) != 0);
}
BENCHMARK(BM_ExportDemo)->Arg(0)->Arg(1)->ArgName("midi")->Unit(benchmark::kMillisecond);

void BM_ExportSixteenBusyChannels(benchmark::State& state) {
  BenchStudio s;
  kv::Song& song = s.studio.song;
  song.settings.tempo = 1200;
  song.settings.frequency = 3;
  kv::SetBarCount(s.studio, 32, 0);
  for (int c = 0; c < 16; ++c) {
    kv::TrackRecord& r = song.track(c);
    r.type = kv::kTypeMidi;
    r.active = 1;
    r.midiChannel = static_cast<uint8_t>(c);
    r.effect = static_cast<uint8_t>(c * 8);  // one program of each General MIDI family
    r.noteLength = 16;
    r.multiplier = 1;
    r.volume = 90;
    for (int row : {12, 16, 19}) song.noteBar(c, 0).rows[row] = 0xAAAAAAAAu;  // every 16th
    for (int b = 0; b < 32; ++b) song.cell(b, c) = 1;
  }
  Export(state, s.studio, true);
}
BENCHMARK(BM_ExportSixteenBusyChannels)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
