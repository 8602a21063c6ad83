// MIDI timing under load: a 64-bar song of 8 MIDI tracks with dense notes and controller
// envelopes plays on the null audio output (real time) into the recording MIDI output while a
// second thread keeps the other core busy. Reports the send error (sent - due) of every slot
// message as p50, p99 and max in ms, and the scheduler's CPU time per bar (resync and
// ScheduleBar on the user-interface thread).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "audio/audio_devices.h"
#include "audio/mixer.h"
#include "midi/midi_output.h"
#include "midi/midi_state.h"
#include "platform/device_system.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"

namespace {

constexpr int kBars = 64;
constexpr int kTracks = 8;

double ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// 8 MIDI tracks (channels 1..8), each with 1/32 notes on four pitch rows and an effects track
// sweeping a controller over 32 envelope steps, at 44100 Hz and 480 BPM (a bar is 500 ms).
void MakeSong(kv::Studio& studio) {
  kv::Song& song = studio.song;
  song.settings.tempo = 4800;
  song.settings.frequency = 3;
  kv::SetBarCount(studio, kBars, 0);
  for (int i = 0; i < kTracks; ++i) {
    const int t = i * 2;
    kv::TrackRecord& r = song.track(t);
    r.type = kv::kTypeMidi;
    r.active = 1;
    r.midiChannel = static_cast<uint8_t>(i);
    r.effect = static_cast<uint8_t>(i * 8);
    r.noteLength = 32;
    r.patternMode = 0;
    r.flags169 = 0;
    r.multiplier = 1;
    r.volume = 100;
    for (int row : {6, 12, 16, 19}) song.noteBar(t, 0).rows[row] = 0xFFFFFFFFu;
    kv::TrackRecord& e = song.track(t + 1);
    e.type = kv::kTypeEffects;
    e.active = 1;
    e.effect = 74;
    e.noteLength = 33;
    for (int s = 0; s < 32; ++s) kv::SetEnvelopeAt(song, t + 1, 0, s, static_cast<int8_t>(s * 4));
    kv::RecomputeSequenceLength(studio, t + 1);
    for (int b = 0; b < kBars; ++b) {
      song.cell(b, t) = 1;
      song.cell(b, t + 1) = static_cast<uint16_t>(129 + 40 + b % 80);
    }
  }
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

void BM_MidiSendErrorUnderLoad(benchmark::State& state) {
  for (auto _ : state) {
    kv::SilentUser user;
    kv::Studio studio{user};
    kv::NewSong(studio, 1);
    MakeSong(studio);
    kv::DevicesOf(studio).outputIds = {kv::mm::kWaveOutNull, kv::kUnassignedOutput,
                                       kv::kUnassignedOutput, kv::kUnassignedOutput};
    kv::MidiOf(studio).dataDir = "/nonexistent";
    kv::InstallMidi(studio);
    kv::MidiState& midi = kv::MidiOf(studio);
    midi.deviceOutOverride = kv::mm::kMidiOutRecording;

    // The send error of each slot message, taken on the timer thread as it is sent.
    std::vector<double> errors;
    errors.reserve(1 << 21);
    kv::mm::MidiLog& log = kv::DevicesOf(studio).system->midiLog();
    log.Reserve(1 << 21);
    log.SetListener([&](const kv::mm::MidiLogEntry& e) {
      const kv::MidiOutState* out = midi.out.get();
      const bool timed = (e.message & 0xF0) != 0xF0 && (e.message & 0xFFF0) != 0x7BB0;
      if (out == nullptr || out->nextSlot < 0 || !timed) return;
      const uint32_t start = out->startTime.load();
      const uint32_t due = out->eventSlots[out->nextSlot].dueTime.load() - 1;
      errors.push_back((e.timeMicros - (int64_t{start} + due) * 1000) / 1000.0);
    });

    // The scheduler's CPU per bar.
    kv::MixerState& m = kv::MixerOf(studio);
    double schedulerMicros = 0;
    int bars = 0;
    auto barSent = m.onBarSent;
    m.onBarSent = [&](int before, int bar) {
      const double t0 = ThreadCpuMicros();
      barSent(before, bar);
      schedulerMicros += ThreadCpuMicros() - t0;
      ++bars;
    };

    std::atomic<bool> quit{false};
    std::thread busy([&] {
      volatile uint64_t spin = 0;
      while (!quit.load(std::memory_order_relaxed)) spin = spin + 1;
    });
    if (kv::StartPlayback(studio, kv::PlayRange{0, kBars - 1, 0, false}) != 1) {
      state.SkipWithError("playback did not start");
      quit = true;
      busy.join();
      return;
    }
    while (kv::IsPlaying(studio)) {
      kv::PlaybackTick(studio);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kv::StopPlayback(studio);
    quit = true;
    busy.join();
    log.SetListener({});

    state.counters["messages"] = static_cast<double>(errors.size());
    state.counters["err_p50_ms"] = Percentile(errors, 0.50);
    state.counters["err_p99_ms"] = Percentile(errors, 0.99);
    state.counters["err_max_ms"] =
        errors.empty() ? 0 : *std::max_element(errors.begin(), errors.end());
    state.counters["sched_us_per_bar"] = bars > 0 ? schedulerMicros / bars : 0;
  }
}
BENCHMARK(BM_MidiSendErrorUnderLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
