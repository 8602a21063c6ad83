#include "platform/mm_clock.h"

#include <algorithm>
#include <chrono>

namespace kv::mm {

uint32_t SystemMilliseconds() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<uint32_t>(ms.count());
}

int64_t SteadyClock::NowMicros() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ManualClock::Subscribe(ClockListener* listener) {
  std::lock_guard lock(listenersMutex_);
  listeners_.push_back(listener);
}

void ManualClock::Unsubscribe(ClockListener* listener) {
  std::lock_guard lock(listenersMutex_);
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void ManualClock::AdvanceMicros(int64_t micros) {
  // Holding the list lock while notifying keeps a device from unsubscribing (and going away)
  // in the middle of its notification.
  std::lock_guard lock(listenersMutex_);
  if (micros > 0) now_.fetch_add(micros, std::memory_order_acq_rel);
  for (ClockListener* listener : listeners_) listener->OnClockAdvanced();
}

}  // namespace kv::mm
