#pragma once
// The Effects Toolbox's waveforms: the cycle lists a view offers, the period a list entry
// stands for, and the values a shape gives across a selection inside the value band.
#include <cstdint>
#include <string>
#include <vector>

#include "sequences/range_ops.h"

namespace kv {

enum WaveShape : int {
  kWaveSine = 0,
  kWaveCosine = 1,
  kWaveTriangle = 2,
  kWaveSawtooth = 3,
  kWaveSquare = 4,
  kWaveRandom = 5,
  kWaveShapes = 6,
};

// Which cycle list applies: envelopes of 32 or 24 steps per bar, bar levels, 1/96 envelopes.
enum CycleList : int { kCycles32 = 0, kCycles24 = 1, kCyclesBars = 2, kCycles96 = 3 };

const std::vector<std::string>& WaveShapeNames();
const std::vector<std::string>& CycleNames(CycleList list);
// The cycle list of a track's view (kViewEnvelope or kViewBarLevels).
CycleList CycleListFor(const Song& song, int track, int view);

// The period in steps (or bars) of cycle entry `cycleIndex` for a selection of n steps.
int WavePeriod(CycleList list, int cycleIndex, int n);

// Draws numbers 0..32767; any uniform generator serves.
struct WaveRandom {
  uint32_t state = 1;
  int Next();
};

// The values (0..127) of the n selected steps.
std::vector<int> WaveformValues(int shape, int period, int n, const ValueBand& band,
                                WaveRandom& random);

}  // namespace kv
