/*
 * Synthesises five sounds as float buffers at 44100 Hz and writes each one as a 16-bit PCM WAV
 * through WriteWav. Each generator builds its buffer on its own; the noise-based ones start a
 * fresh Noise with the same seed, so each run yields identical samples. WriteDemoSamples writes
 * the files in order, and because && short-circuits, it stops at the first failure.
 */
#include "demo_samples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/pcm_wav.h"

namespace kv::demo {
namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Deterministic noise, so every build makes the same files.
struct Noise {
  uint32_t state = 0x1234567u;
  // Linear congruential step; state >> 8 keeps 24 bits (0..16777215), and dividing by 2^23 then
  // subtracting 1 gives -1 up to just under 1.
  double Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

// Writes 16-bit PCM; `frames` holds channels interleaved, as floats in -1..1.
bool WriteWav(const std::string& path, const std::vector<float>& frames, int channels) {
  std::vector<int16_t> values(frames.size());
  for (size_t i = 0; i < frames.size(); ++i)
    values[i] = static_cast<int16_t>(std::lround(std::clamp(frames[i], -1.0f, 1.0f) * 32767.0f));
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  mm::WaveFormat format;
  format.channels = static_cast<uint16_t>(channels);
  format.samplesPerSec = kRate;
  // The data size is in bytes, two per 16-bit value; a short fwrite makes the write fail.
  bool ok = mm::WritePcmWavHeader(file, format, static_cast<uint32_t>(values.size() * 2)) &&
            std::fwrite(values.data(), 2, values.size(), file) == values.size();
  // The file is closed even after a failed write, and a close error also counts as failure.
  return std::fclose(file) == 0 && ok;
}

std::vector<float> Kick() {
  // 19845 samples (0.45 s). The pitch falls from 155 Hz toward 45 Hz, and accumulating the phase
  // keeps the sweep continuous.
  int n = kRate * 45 / 100;
  std::vector<float> s(n);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kRate;
    double freq = 45 + 110 * std::exp(-t * 30);
    phase += 2 * kPi * freq / kRate;
    // A click fading linearly from 0.4 to 0 over the first 60 samples.
    double click = i < 60 ? (1.0 - i / 60.0) * 0.4 : 0.0;
    s[i] = static_cast<float>(0.95 * std::sin(phase) * std::exp(-t * 7) + click);
  }
  return s;
}

std::vector<float> Snare() {
  // 13230 samples (0.3 s) of low-passed noise plus a 185 Hz tone, each with its own decay.
  int n = kRate * 30 / 100;
  std::vector<float> s(n);
  Noise noise;
  double low = 0;
  for (int i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kRate;
    double white = noise.Next();
    low += (white - low) * 0.35;  // soften the noise a little
    double tone = std::sin(2 * kPi * 185 * t) * std::exp(-t * 25);
    s[i] = static_cast<float>(0.6 * low * std::exp(-t * 14) + 0.45 * tone);
  }
  return s;
}

std::vector<float> Hat() {
  int n = kRate * 9 / 100;
  std::vector<float> s(n);
  Noise noise;
  double previous = 0;
  for (int i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kRate;
    double white = noise.Next();
    // 3969 samples (0.09 s).
    double bright = white - previous;  // first difference: keeps the highs
    previous = white;
    s[i] = static_cast<float>(0.35 * bright * std::exp(-t * 45));
  }
  return s;
}

double NoteHz(int midi) {
  // Equal temperament around note 69 = 440 Hz; note 45 gives 110 Hz.
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// One bar at 120 BPM (2 s): a plucked bass line in A minor, mono.
std::vector<float> BassLoop() {
  const int notes[8] = {45, 45, 57, 45, 48, 45, 52, 43};  // eighth notes
  int n = kRate * 2;
  // 11025 samples per note; since 88200 divides by 8, k never exceeds 7.
  int step = n / 8;
  std::vector<float> s(n);
  double phase = 0, low = 0;
  for (int i = 0; i < n; ++i) {
    int k = i / step;
    double t = static_cast<double>(i % step) / kRate;
    // Phase is kept in cycles and wrapped to 0..1, so 2·phase−1 is a sawtooth.
    phase += NoteHz(notes[k]) / kRate;
    phase -= std::floor(phase);
    double saw = 2 * phase - 1;
    // Per note, the filter coefficient decays from 0.3 to 0.05, and a 40-sample attack ramp begins
    // the envelope.
    double cutoff = 0.05 + 0.25 * std::exp(-t * 12);
    low += (saw - low) * cutoff;
    double env = std::min(1.0, (i % step) / 40.0) * std::exp(-t * 3);
    s[i] = static_cast<float>(0.7 * low * env);
  }
  return s;
}

// Two bars at 120 BPM: Am then F chords of detuned saws, stereo, slow attack.
std::vector<float> PadLoop() {
  // 176400 frames stored as 352800 interleaved floats. Each chord voice has two saws, 0.996× on
  // the left and 1.004× on the right.
  const int chords[2][3] = {{57, 60, 64}, {53, 57, 60}};
  int n = kRate * 4;
  std::vector<float> s(static_cast<size_t>(n) * 2);
  double phases[2][3][2] = {};
  double lowL = 0, lowR = 0;
  for (int i = 0; i < n; ++i) {
    int bar = i / (kRate * 2);
    double t = static_cast<double>(i % (kRate * 2)) / kRate;
    double left = 0, right = 0;
    for (int v = 0; v < 3; ++v) {
      for (int d = 0; d < 2; ++d) {
        double hz = NoteHz(chords[bar][v]) * (d ? 1.004 : 0.996);
        double& p = phases[bar][v][d];
        p += hz / kRate;
        p -= std::floor(p);
        (d ? right : left) += 2 * p - 1;
      }
    }
    lowL += (left - lowL) * 0.04;
    lowR += (right - lowR) * 0.04;
    // A 0.4 s rise and a 0.1 s fall at the end of each 2 s bar.
    double env = std::min(1.0, t / 0.4) * std::min(1.0, (2.0 - t) / 0.1);
    s[2 * i] = static_cast<float>(0.16 * lowL * env);
    s[2 * i + 1] = static_cast<float>(0.16 * lowR * env);
  }
  return s;
}

}  // namespace

bool WriteDemoSamples(const std::string& folder) {
  return WriteWav(folder + "/kick.wav", Kick(), 1) && WriteWav(folder + "/snare.wav", Snare(), 1) &&
         WriteWav(folder + "/hat.wav", Hat(), 1) && WriteWav(folder + "/bass.wav", BassLoop(), 1) &&
         WriteWav(folder + "/pad.wav", PadLoop(), 2);
}

}  // namespace kv::demo
