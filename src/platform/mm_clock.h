#pragma once
// Time for the devices and the MIDI side. A `Clock` is an object the caller owns: the studio
// holds a `SteadyClock`; tests hand the device system a `ManualClock` so that the null and
// capture devices (which pace themselves from the clock) play faster than real time and
// deterministically. `SystemMilliseconds` is the process-wide millisecond clock of all threads.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kv::mm {

// Milliseconds of the steady (monotonic) system clock, wrapping at 2^32 like a tick counter.
uint32_t SystemMilliseconds();

// Told when a manual clock jumps, so that devices catch up at once instead of at their next poll.
class ClockListener {
 public:
  virtual void OnClockAdvanced() = 0;

 protected:
  ~ClockListener() = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since an arbitrary start; never decreases. Safe from any thread.
  virtual int64_t NowMicros() const = 0;
  uint32_t NowMillis() const { return static_cast<uint32_t>(NowMicros() / 1000); }
  // True when time passes by itself (device threads then sleep in real time until deadlines).
  virtual bool IsRealTime() const = 0;
  // Listeners hear every manual jump; a real-time clock ignores them. A listener must
  // unsubscribe before it is destroyed.
  virtual void Subscribe(ClockListener*) {}
  virtual void Unsubscribe(ClockListener*) {}
};

// The steady system clock.
class SteadyClock final : public Clock {
 public:
  int64_t NowMicros() const override;
  bool IsRealTime() const override { return true; }
};

// Time that moves only when a test advances it. Advance() returns after every subscribed
// device has caught up with the new time, so tests observe a settled state.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t startMicros = 0) : now_(startMicros) {}
  int64_t NowMicros() const override { return now_.load(std::memory_order_acquire); }
  bool IsRealTime() const override { return false; }
  void Subscribe(ClockListener* listener) override;
  void Unsubscribe(ClockListener* listener) override;

  void AdvanceMicros(int64_t micros);
  void AdvanceMillis(int64_t millis) { AdvanceMicros(millis * 1000); }

 private:
  std::atomic<int64_t> now_;
  std::mutex listenersMutex_;
  std::vector<ClockListener*> listeners_;
};

}  // namespace kv::mm
