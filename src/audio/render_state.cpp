#include "audio/render_state.h"

#include <new>

namespace kv {

RenderState& RenderStateOf(Studio& studio) {
  if (!studio.render) studio.render = MakeOwned<RenderState>();
  return *studio.render;
}

bool RenderCancelled(Studio& studio) {
  const RenderState& state = RenderStateOf(studio);
  return state.renderTarget == -1 || !(state.playing || state.previewing);
}

bool ContinueRender(Studio& studio) {
  studio.user.PumpMessages();
  return !RenderCancelled(studio);
}

int32_t* RenderScratch(Studio& studio, int frames) {
  RenderState& state = RenderStateOf(studio);
  if (frames < 0) return nullptr;
  if (state.scratchFrameLimit > 0 && frames > state.scratchFrameLimit) return nullptr;
  const size_t values = static_cast<size_t>(frames) * 2;
  if (state.scratch.size() < values) {
    try {
      state.scratch.resize(values);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return state.scratch.data();
}

}  // namespace kv
