/*
 * Runs a callback on its own thread at absolute monotonic deadlines. Start checks the period and
 * launches Run with its own shared_ptr to State. Kill sets the flag and joins unless it is called
 * on the timer thread; in that case the destructor detaches instead, and the thread's reference
 * keeps State alive.
 */
#include "platform/mm_timer.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <system_error>

namespace kv::mm {

namespace {

constexpr long kNanosPerMilli = 1000000;
constexpr long kNanosPerSecond = 1000000000;

void AddMillis(timespec& t, uint32_t ms) {
  t.tv_nsec += static_cast<long>(ms % 1000) * kNanosPerMilli;
  t.tv_sec += ms / 1000;
  if (t.tv_nsec >= kNanosPerSecond) {
    t.tv_nsec -= kNanosPerSecond;
    ++t.tv_sec;
  }
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Asks for a low real-time priority; without the right to it the thread stays as it is.
void TryRealTimePriority(std::thread& thread) {
  sched_param param{};
  param.sched_priority = 10;
  pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param);
}

}  // namespace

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
  TryRealTimePriority(timer->thread_);
  return timer;
}

PeriodicTimer::~PeriodicTimer() {
  Kill();
  if (thread_.joinable()) thread_.detach();  // only when destroyed from its own callback
}

void PeriodicTimer::Kill() {
  state_->killed.store(true, std::memory_order_release);
  // Joining its own thread would deadlock, so a Kill from the callback only sets the flag.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PeriodicTimer::Run(const std::shared_ptr<State>& state) {
  constexpr uint32_t kKillCheckMs = 20;  // a long period still notices a kill this soon
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  AddMillis(next, state->periodMs);
  while (!state->killed.load(std::memory_order_acquire)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (Before(now, next)) {
      timespec wake = now;
      AddMillis(wake, kKillCheckMs);
      if (Before(next, wake)) wake = next;
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
      continue;
    }
    state->callback(state->user);
    AddMillis(next, state->periodMs);
    // The check uses the time read before the callback. With a 10 ms period, a deadline at 100 and
    // a 35 ms callback, next becomes 110 and the next pass ticks at 135. Then next is reset to 145
    // instead of also firing for 120 and 130.
    if (Before(next, now)) {  // fell behind: skip rather than burst
      next = now;
      AddMillis(next, state->periodMs);
    }
  }
}

}  // namespace kv::mm
