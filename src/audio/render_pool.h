#pragma once
// Renders the tracks of a bar side by side: a pool of worker threads, each with its own render
// state and mix buffer, with the user-interface thread working beside them. Renders only add
// to (or take from) the mix, so the partial mixes summed in integers give the bar to the byte
// whatever the number of threads and however the tracks fall to them.
#include <cstdint>
#include <vector>

#include "song/studio.h"

namespace kv {

// One track's rendering of a bar into audio output `output`: added (sign 1) or taken out
// (sign 0). `weight` orders the work: heavier renders start first, so that the last to finish
// is a short one.
struct TrackJob {
  int track = 0;
  int bar = 0;
  int sign = 1;
  int output = 0;
  int64_t weight = 0;
  // Filled in by the render.
  int result = 0;        // RenderTrackBar's result (0: cancelled, failed, or never started)
  int32_t micros = 0;    // time the render took
  uint32_t millis = 0;   // the same in the render state's milliseconds
  bool started = false;  // taken by a thread (internal to RenderTrackJobs)
};

// The threads rendering uses (the calling thread counted): the configured "RenderThreads", or
// one per core when that is 0.
int RenderThreadCount(Studio& studio);

// Sets the threads rendering uses ("RenderThreads"; 0: one per core) and stores the setting at
// once. Nothing stops: a pool of another size is let go here (no render is using it: the pool
// runs only inside RenderTrackJobs, which handles no messages meanwhile), and the next render
// makes the one it needs.
void SetRenderThreads(Studio& studio, int threads);

// The worker threads the studio's pool holds now (0 when it has none).
int RenderWorkerCount(const Studio& studio);

// Renders every job into `mix` (`outputs` bars of `samplesPerBar` frames of two i32, one after
// the other) on RenderThreadCount threads; `slot` is the playback slot rendered (-1 offline),
// as for RenderTrackBar. Each job's track must have its samples loaded (TrackSamplesReady):
// workers never load. The calling thread pumps no messages meanwhile. A cancel seen by the
// calling thread stops the workers at their next check.
void RenderTrackJobs(Studio& studio, int slot, std::vector<TrackJob>& jobs, int32_t* mix,
                     int samplesPerBar, int outputs);

}  // namespace kv
