/*
 * Decides whether a render may go on and hands out its kept working memory. RenderCancelled checks
 * a worker's abort flag first, then the offline mode that OfflineRender sets for its lifetime,
 * then the playback state; ContinueRender pumps messages before asking it. RenderBuffer and
 * RenderScratch grow kept buffers within the state's frame limit, and ReserveLike evens out
 * capacities between states.
 */
#include "audio/render_state.h"

#include "audio/vector_units.h"

namespace kv {

bool ProcessorHasAvx2() {
#if KV_X86_VECTORS
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

namespace {

template <class T>
void ReserveAsMuch(std::vector<T>& to, const std::vector<T>& from) {
  // Only capacity grows: sizes and contents stay, and a vector that is already larger is never
  // shrunk.
  if (to.capacity() < from.capacity()) to.reserve(from.capacity());
}

}  // namespace

void FilterCache::ReserveLike(const FilterCache& other) {
  ReserveAsMuch(values, other.values);
  ReserveAsMuch(ranges, other.ranges);
  ReserveAsMuch(kept_, other.kept_);
}

void RenderState::ReserveLike(const RenderState& other) {
  ReserveAsMuch(scratch, other.scratch);
  ReserveAsMuch(filteredBlock, other.filteredBlock);
  ReserveAsMuch(wideBlock, other.wideBlock);
  ReserveAsMuch(filterInput, other.filterInput);
  ReserveAsMuch(reverbFrames, other.reverbFrames);
  ReserveAsMuch(hits, other.hits);
  // Both states hold kKeptVoices processed voices, so index i exists in each.
  for (size_t i = 0; i < processed.size(); ++i) {
    ReserveAsMuch(processed[i].frames, other.processed[i].frames);
    ReserveAsMuch(processed[i].queryLog, other.processed[i].queryLog);
    processed[i].filterCache.ReserveLike(other.processed[i].filterCache);
  }
}

RenderState& RenderStateOf(Studio& studio) {
  if (!studio.render) studio.render = MakeOwned<RenderState>();
  return *studio.render;
}

OfflineRender::OfflineRender(Studio& studio)
    : state_(RenderStateOf(studio)), saved_(state_.offline) {
  state_.offline = true;
}

OfflineRender::~OfflineRender() {
  state_.offline = saved_;
}

bool RenderCancelled(Studio& studio, const RenderState& state) {
  // A worker's state is cancelled only through its flag, so a worker never asks the user or looks
  // at the playback state.
  if (state.abort != nullptr) return state.abort->load(std::memory_order_relaxed);
  if (state.offline) return studio.user.CancelRequested();
  return state.renderTarget == -1 || !(state.playing || state.previewing);
}

bool RenderCancelled(Studio& studio) {
  return RenderCancelled(studio, RenderStateOf(studio));
}

bool ContinueRender(Studio& studio, const RenderState& state) {
  // Workers never pump, and neither does the calling thread while RenderTrackJobs has turned
  // pumpMessages off.
  if (state.abort == nullptr && state.pumpMessages) studio.user.PumpMessages();
  return !RenderCancelled(studio, state);
}

bool ContinueRender(Studio& studio) {
  return ContinueRender(studio, RenderStateOf(studio));
}

int32_t* RenderBuffer(const RenderState& state, std::vector<int32_t>& buffer, int frames) {
  // With a limit of 1000 frames, a request for 1001 returns nullptr just as an allocation failure
  // would; a limit of 0 means no limit.
  if (state.scratchFrameLimit > 0 && frames > state.scratchFrameLimit) return nullptr;
  return GrowBuffer(buffer, frames);
}

int32_t* RenderScratch(RenderState& state, int frames) {
  return RenderBuffer(state, state.scratch, frames);
}

}  // namespace kv
