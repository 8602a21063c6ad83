// Pitch Shift: the region resampled from a scratch copy at the level's speed, with linear
// interpolation, then declicked; what the source cannot fill is silenced.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/effect_codes.h"
#include "audio/effect_processors.h"
#include "audio/fx_common.h"
#include "audio/render_state.h"

namespace kv {
namespace {

// Levels 64 and 255 give speed 1; each level away from 64 moves 0.1875 semitone, and levels above
// 64 start at two steps, so 65 gives 0.375 semitone and 0 gives -12 semitones, speed 0.5.
double SpeedFactor(int level) {
  double shift = 0.0;
  if (level != 64 && level != 255)
    shift = level > 64 ? (level - 63) * 0.1875 : (level - 64) * 0.1875;
  return std::pow(2.0, shift / 12.0);
}

}  // namespace

int ApplyPitchShift(Studio& studio, const EffectRegion& region, StepQuery& query,
                    int* framesWritten) {
  const int count = region.count;
  if (count <= 0) {
    if (framesWritten) *framesWritten = 0;
    return 1;
  }
  // Reads come from this copy because at speeds below 1 they lag behind the writes and would
  // otherwise read already-resampled output.
  int32_t* copy = RenderScratch(RegionState(studio, region), count);
  if (copy == nullptr) return 0;
  std::memcpy(copy, region.frames, sizeof(int32_t) * 2 * static_cast<size_t>(count));
  const int channels = region.mono ? 1 : 2;

  StepSource source(query, effect::kPitchShift);
  StepWalk walk(region);
  // A block writes one frame less than a step.
  const int blockLimit = std::max(1, walk.stepFrames - 1);
  int64_t position = 0;  // source frame where the next block starts
  int written = 0;
  while (walk.Next(blockLimit)) {
    if (!walk.First() && !ContinueRender(studio, RegionState(studio, region))) return 0;
    const double speed = SpeedFactor(source.At(walk.bar, walk.step).level);
    const int64_t remaining = count - position;
    // Two frames are held back so the last read's next frame, used for interpolation, stays inside
    // the copy: 100 remaining at speed 2 allows 49 frames.
    const int64_t bySource = remaining >= 2 ? static_cast<int64_t>((remaining - 2) / speed) : 0;
    const int n = static_cast<int>(std::min<int64_t>(walk.length, bySource));
    if (n <= 0) break;  // the source ran out
    int32_t* f = region.frames + 2 * static_cast<size_t>(walk.begin);
    int64_t lastRead = position;
    for (int i = 0; i < n; ++i, f += 2) {
      const double at = static_cast<double>(position) + i * speed;
      lastRead = static_cast<int64_t>(at);
      const double fraction = at - static_cast<double>(lastRead);
      const int32_t* a = copy + 2 * lastRead;
      for (int c = 0; c < channels; ++c) f[c] = fx::Trunc(a[c] + (a[c + 2] - a[c]) * fraction);
      if (region.mono) f[1] = f[0];
    }
    written = walk.begin + n;
    // The next block restarts at the whole frame after the last one read, dropping the fraction.
    position = lastRead + 1;
    // A short block means the source ran out, so no later block can write.
    if (n < walk.length) break;
  }
  // Frames past the written end are silenced rather than left with the dry signal.
  if (written < count)
    std::memset(region.frames + 2 * static_cast<size_t>(written), 0,
                sizeof(int32_t) * 2 * static_cast<size_t>(count - written));
  DeclickOut(region.frames, written);
  if (region.master) DeclickIn(region.frames, written);
  if (framesWritten) *framesWritten = written;
  return 1;
}

}  // namespace kv
