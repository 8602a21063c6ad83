#include "platform/mm_timer.h"

#include <chrono>
#include <system_error>

namespace kv::mm {

TimerCaps GetTimerCaps() {
  return TimerCaps{};
}

std::unique_ptr<PeriodicTimer> PeriodicTimer::Start(uint32_t periodMs, TimerCallback callback,
                                                    uintptr_t user) {
  TimerCaps caps = GetTimerCaps();
  if (callback == nullptr || periodMs < caps.periodMin || periodMs > caps.periodMax) return nullptr;
  std::unique_ptr<PeriodicTimer> timer(new PeriodicTimer());
  timer->state_ = std::make_shared<State>();
  timer->state_->periodMs = periodMs;
  timer->state_->callback = callback;
  timer->state_->user = user;
  try {
    timer->thread_ = std::thread([state = timer->state_] { Run(state); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return timer;
}

PeriodicTimer::~PeriodicTimer() {
  Kill();
  if (thread_.joinable()) thread_.detach();  // only when destroyed from its own callback
}

void PeriodicTimer::Kill() {
  {
    std::lock_guard lock(state_->mutex);
    state_->killed = true;
  }
  state_->cv.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PeriodicTimer::Run(const std::shared_ptr<State>& state) {
  using Steady = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(state->periodMs);
  auto next = Steady::now() + period;
  std::unique_lock lock(state->mutex);
  while (!state->cv.wait_until(lock, next, [&] { return state->killed; })) {
    lock.unlock();
    state->callback(state->user);
    lock.lock();
    next += period;
    auto now = Steady::now();
    if (next < now) next = now + period;  // fell behind: skip rather than burst
  }
}

}  // namespace kv::mm
