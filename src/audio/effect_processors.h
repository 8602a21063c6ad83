#pragma once
// The audio effect processors. Each works in place on a region, walks it one step (1/96 bar) at
// a time asking `query` for its level and parameter, and blends processed and dry signal with
// integer weights x 256 (floating weights only inside ramps).
//
// Every processor pumps the user interface between steps and stops when the render has been
// cancelled. Results: 1 = done, 0 = cancelled or out of scratch memory.
#include <cstdint>

#include "audio/effect_region.h"
#include "song/studio.h"

namespace kv {

// Automatic make-up gain towards level x leftGain x 5000 (leftGain: the track's left gain;
// 1.0 for the master effects). The only processor that clips (to -32767..32767).
int ApplyCompressor(Studio& studio, const EffectRegion& region, StepQuery& query, double leftGain);

// Drive by level, mix by parameter; clips relative to the region's peak.
int ApplyDistortion(Studio& studio, const EffectRegion& region, StepQuery& query);

// Blends the region played backwards by the level as mix.
int ApplyReverse(Studio& studio, const EffectRegion& region, StepQuery& query);

// Feedback comb for one instance (0..7). tailFade: fade the feedback out over the end of the
// region.
int ApplyFlanger(Studio& studio, const EffectRegion& region, StepQuery& query, int instance,
                 bool tailFade);

// Ring modulation by the studio's sine table. The oscillator starts at phase 0; its final
// phase is stored in *phaseOut when given.
int ApplyModulator(Studio& studio, const EffectRegion& region, StepQuery& query,
                   double* phaseOut = nullptr);

// Resamples the region by the level's pitch shift and declicks its end. *framesWritten gets
// the frames that hold sound; the rest of the region is silenced.
int ApplyPitchShift(Studio& studio, const EffectRegion& region, StepQuery& query,
                    int* framesWritten = nullptr);

// The previous bar's 16-bit output, from which a master Reverb continues its tail.
struct PreviousBar {
  const int16_t* frames = nullptr;  // interleaved left/right
  int count = 0;
};

// Feedback delay for one instance (0..7). Reads before the region come from region.history,
// then (master effects) from `previous`, else 0.
int ApplyReverb(Studio& studio, const EffectRegion& region, StepQuery& query, int instance,
                PreviousBar previous = {});
int ApplyGatedReverb(Studio& studio, const EffectRegion& region, StepQuery& query, int instance);

struct FilterCache;

// The last stage of every hit and of the master chain.
struct FilterGainTarget {
  int32_t* frames = nullptr;  // destination of region frame `first`
  bool overwrite = false;     // master chain: write instead of adding
  int hitLevel = 256;         // 256 = unity
  int sign = 1;               // 0 removes an earlier rendering (gains negated)
  int noteFrames = 0;         // one note length in frames for Note Length; 0 = no limit
  int noteStart = 0;          // frames of the note that lie before the region
  // Only region frames [first, limit) reach the destination (limit -1: the region's end): those
  // before only feed the filters, those after are not computed.
  int first = 0;
  int limit = -1;
  // Filtered values of this source region kept across runs (nullptr: none). The owner
  // invalidates it whenever the region's frames change; the destination must then be another
  // buffer than the region.
  FilterCache* cache = nullptr;
  // When set (with a cache), the stage only filters into the cache and tells here whether every
  // frame of [first, limit) gets the same gains; the destination is left as it is.
  struct SteadyGains* plan = nullptr;
};

// What a planning run of the filter and gain stage found.
struct SteadyGains {
  bool steady = false;  // no ramp, no Note Length cut, every filtered value cached and narrow
  int64_t left = 0;     // the side gains x 16384 (negated when removing)
  int64_t right = 0;
};

constexpr int kMaxSteadyVoices = 17;  // a hit and its echoes

// One voice whose filtered values (two a frame; the left only for a mono region) get steady
// gains: its frames [first, limit) go to destination frames at + first onwards.
struct SteadyVoice {
  const int32_t* values = nullptr;
  int64_t at = 0;
  int first = 0;
  int limit = 0;
  int64_t left = 0;
  int64_t right = 0;
  double peak = 0;  // the largest magnitude among the values, or more
};

// True when AddSteadyVoices can take a voice: the processor has AVX2 and every product of its
// values and gains fits 32 bits.
bool CanAddSteady(const SteadyVoice& voice, bool avx2);
// Adds several steady voices (each one CanAddSteady takes) into `frames` in one pass: each value
// times its side's gain / 16384 toward zero, as the stage would add them one voice after
// another.
void AddSteadyVoices(int32_t* frames, const SteadyVoice* voices, int count, bool mono);

// Hi and Low Filter, Volume, Pan, Note Velocity and Note Length, added into (or written to)
// target.frames. The source region is only read; it may be the destination itself.
int ApplyFilterGainStage(Studio& studio, const EffectRegion& region, StepQuery& query,
                         const FilterGainTarget& target);

// Frames before `first` whose inputs the stage may read: the filters' windows, and the running
// sums taken up again from the start of the step where the filtering resumes.
int FilterGainStageLookBack(int samplesPerBar);

// Filter level curves: curve(x) = trunc(log10(1 + 9x/127) x 127) (0 for x <= 0) and
// invcurve(x) = trunc((10^(x/127) - 1) x 127 / 9).
int FilterCurve(int x);
int FilterInverseCurve(int x);

// Filter windows in frames for a Hi Filter and Low Filter level (255 = none).
int HiFilterWindow(int level, int rate);
int LowFilterWindow(int level, int rate, int hiWindow);

// Fades over min(frames - 1, 99) frames: out at the end (0 at the last frame), in at the start
// (0 at the first frame).
void DeclickOut(int32_t* frames, int count);
void DeclickIn(int32_t* frames, int count);

}  // namespace kv
