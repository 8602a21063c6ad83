/*
 * Produces the Effects Toolbox's waveform values: name lists for shapes and cycle lengths, the
 * cycle list a track's view uses, the period in steps a chosen entry stands for, and each step's
 * value for a shape. A caller picks a list with CycleListFor, turns the chosen entry into a period
 * with WavePeriod, and passes that period, the selection length and a ValueBand to WaveformValues.
 * WaveformValues slides the band's low and high edges from the selection's left pair to its right
 * pair. WaveRandom keeps its state between calls, so the Random shape continues its sequence
 * across fills.
 */
#include "sequences/waveform.h"

#include <algorithm>
#include <cmath>

#include "sequences/sequence_store.h"

namespace kv {

namespace {

constexpr double kTwoPi = 6.2831852;

// The band at the index-th of n steps, sloping from its left to its right pair.
float BandAt(int start, int end, int index, int n) {
  // Linear from start at index 0 toward end; index stays below n, so the last step falls one step
  // short of end. Example: start 0, end 100, n 4 gives 0, 25, 50, 75.
  return static_cast<float>(start) + static_cast<float>(end - start) * index / n;
}

}  // namespace

const std::vector<std::string>& WaveShapeNames() {
  static const std::vector<std::string> names = {"Sine",     "Cosine", "Triangle",
                                                 "Sawtooth", "Square", "Random"};
  return names;
}

const std::vector<std::string>& CycleNames(CycleList list) {
  static const std::vector<std::string> lists[] = {
      {"1 cycle", "1/2 cycle", "16 bars", "8 bars", "4 bars", "2 bars", "1 bar", "1/2 bar",
       "1/4 bar", "1/8 bar", "1/16 bar"},
      {"1 cycle", "1/2 cycle", "16 bars", "8 bars", "4 bars", "2 bars", "1 bar", "1/3 bar",
       "1/6 bar", "1/12 bar"},
      {"1 cycle", "1/2 cycle", "32 bars", "16 bars", "8 bars", "4 bars", "2 bars"},
      {"1 cycle", "1/2 cycle", "4 bars", "2 bars", "1 bar", "1/2 bar", "1/4 bar", "1/12 bar",
       "1/24 bar", "1/48 bar"},
  };
  // A list value outside the enum is clamped to the first or the last list.
  return lists[std::clamp<int>(list, kCycles32, kCycles96)];
}

CycleList CycleListFor(const Song& song, int track, int view) {
  if (view == kViewBarLevels) return kCyclesBars;
  if (track >= 0 && track < kMaxTracks && song.track(track).use96ths) return kCycles96;
  return StepsPerBar(song, track) == 24 ? kCycles24 : kCycles32;
}

int WavePeriod(CycleList list, int cycleIndex, int n) {
  int k = cycleIndex;
  // Entries 0 and 1 depend on the selection: one period spans n steps or 2n steps, so the
  // selection holds one cycle or half of one.
  if (k <= 0) return std::max(n, 1);
  if (k == 1) return std::max(2 * n, 1);
  // The bar list's third entry is "32 bars", so adding 4 maps it onto the same power-of-two table
  // as the 32-step list: index 2 becomes 6 and yields 1 << 5 = 32 bars.
  if (list == kCyclesBars) k += 4;
  if (list == kCycles32 || list == kCyclesBars) return 1 << std::clamp(11 - k, 0, 11);
  // 24-step and 1/96 envelopes: one factor of 3 among the twos.
  int period = 1;
  // Multiplies 10 - k factors, where the factor at j == 3 is 3 and the others are 2. Example:
  // 24-step list, index 2 ("16 bars"): j runs 7..0 and gives 2^7 × 3 = 384 = 16 × 24. Index 6 ("1
  // bar") gives 3 × 2 × 2 × 2 = 24.
  for (int j = 9 - k; j >= 0; --j) period *= j == 3 ? 3 : 2;
  return period;
}

int WaveRandom::Next() {
  // Unsigned arithmetic wraps modulo 2^32. Bits 16..30 of the new state are returned, so results
  // lie in 0..32767.
  state = state * 1103515245u + 12345u;
  return static_cast<int>((state >> 16) & 0x7fff);
}

std::vector<int> WaveformValues(int shape, int period, int n, const ValueBand& band,
                                WaveRandom& random) {
  std::vector<int> values(static_cast<size_t>(std::max(n, 0)));
  const int p = std::max(period, 1);
  const int halfPeriod = std::max(p / 2, 1);
  int counter = 0;
  bool high = false;
  int squareValue = 0;
  for (int i = 0; i < n; ++i) {
    const float lo = BandAt(band.lowStart, band.lowEnd, i, n);
    const float hi = BandAt(band.highStart, band.highEnd, i, n);
    // The counter restarts at each period boundary. Triangle advances it by 2, so it runs up to 2p
    // - 2 within one period, rising while below p and falling after.
    if (i % p == 0)
      counter = 0;
    else
      counter += shape == kWaveTriangle ? 2 : 1;
    float v = lo;
    // The shape factors are single precision, so a sine's crest reaches the band's top.
    switch (shape) {
      case kWaveSine:
        v = lo + (hi - lo) * static_cast<float>((std::sin(kTwoPi * counter / p) + 1) / 2);
        break;
      case kWaveCosine:
        v = lo + (hi - lo) * static_cast<float>((std::cos(kTwoPi * counter / p) + 1) / 2);
        break;
      case kWaveTriangle:
        v = counter < p ? lo + (hi - lo) * counter / p : lo + (hi - lo) * (2 * p - counter) / p;
        break;
      case kWaveSawtooth:
        v = lo + (hi - lo) * counter / p;
        break;
      case kWaveSquare:
        // The level is taken at each edge and held until the next.
        if (i % halfPeriod == 0) {
          high = !high;
          squareValue = static_cast<int>(high ? hi : lo);
        }
        v = static_cast<float>(squareValue);
        break;
      case kWaveRandom:
        // Dividing by 32767 spans the whole band; the value reaches hi only when Next returns
        // 32767.
        v = lo + (hi - lo) * random.Next() / 32767;
        break;
      default:
        break;
    }
    // Truncation toward zero, then clamping, keeps every value in 0..127 even when the band lies
    // outside that range.
    values[static_cast<size_t>(i)] = std::clamp(static_cast<int>(v), 0, 127);
  }
  return values;
}

}  // namespace kv
