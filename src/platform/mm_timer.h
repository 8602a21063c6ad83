#pragma once
// The periodic timer that drives MIDI playback: a callback with a user word, called on the
// timer's own thread at absolute deadlines on the monotonic clock (real-time priority when the
// system allows it). Ticks never overlap; a tick that comes late is not repeated to catch up.
// Nothing on the thread's path allocates or locks.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace kv::mm {

struct TimerCaps {
  uint32_t periodMin = 1;        // ms
  uint32_t periodMax = 1000000;  // ms
};

TimerCaps GetTimerCaps();

using TimerCallback = void (*)(uintptr_t user);

class PeriodicTimer {
 public:
  // Starts calling `callback(user)` every `periodMs`; nullptr when the period is outside the
  // caps, the callback is null or the thread cannot start.
  static std::unique_ptr<PeriodicTimer> Start(uint32_t periodMs, TimerCallback callback,
                                              uintptr_t user);
  // Kills the timer: no callback runs after it returns (unless it is called from the callback,
  // which is allowed: that tick finishes and none follows).
  ~PeriodicTimer();
  void Kill();

  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

 private:
  // Shared with the thread, so that the timer may be destroyed from its own callback.
  struct State {
    uint32_t periodMs;
    TimerCallback callback;
    uintptr_t user;
    std::atomic<bool> killed{false};
  };
  PeriodicTimer() = default;
  static void Run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace kv::mm
