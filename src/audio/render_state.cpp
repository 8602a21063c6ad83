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

bool RenderCancelled(Studio& studio) {
  const RenderState& state = RenderStateOf(studio);
  if (state.offline) return studio.user.CancelRequested();
  return state.renderTarget == -1 || !(state.playing || state.previewing);
}

bool ContinueRender(Studio& studio) {
  studio.user.PumpMessages();
  return !RenderCancelled(studio);
}

int32_t* RenderBuffer(Studio& studio, std::vector<int32_t>& buffer, int frames) {
  const RenderState& state = RenderStateOf(studio);
  if (state.scratchFrameLimit > 0 && frames > state.scratchFrameLimit) return nullptr;
  return GrowBuffer(buffer, frames);
}

int32_t* RenderScratch(Studio& studio, int frames) {
  return RenderBuffer(studio, RenderStateOf(studio).scratch, frames);
}

}  // namespace kv
