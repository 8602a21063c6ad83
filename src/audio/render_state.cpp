#include "audio/render_state.h"

#include <new>

namespace kv {

bool ProcessorHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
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
  if (frames < 0) return nullptr;
  if (state.scratchFrameLimit > 0 && frames > state.scratchFrameLimit) return nullptr;
  const size_t values = static_cast<size_t>(frames) * 2;
  if (buffer.size() < values) {
    try {
      buffer.resize(values);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return buffer.data();
}

int32_t* RenderScratch(Studio& studio, int frames) {
  return RenderBuffer(studio, RenderStateOf(studio).scratch, frames);
}

}  // namespace kv
