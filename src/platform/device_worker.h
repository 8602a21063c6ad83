#pragma once
// Internal base of the devices that keep a feeding thread: one mutex guards the device state,
// and `ServiceLocked` (moving data, marking buffers done) runs under it from the device's own
// thread every poll period and, with a manual clock, at once whenever a test advances time.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/mm_clock.h"

namespace kv::mm {

class DeviceWorker : public ClockListener {
 public:
  DeviceWorker(const DeviceWorker&) = delete;
  DeviceWorker& operator=(const DeviceWorker&) = delete;
  void OnClockAdvanced() override;

 protected:
  explicit DeviceWorker(Clock& clock) : clock_(clock) {}
  // Derived destructors must call StopWorker() first: the thread calls ServiceLocked().
  ~DeviceWorker();

  void StartWorker(std::chrono::microseconds poll);
  void StopWorker();
  // Catches up with the clock and the sound system; called with mutex_ held.
  virtual void ServiceLocked() = 0;
  void Wake() { cv_.notify_one(); }

  Clock& clock_;
  std::mutex mutex_;

 private:
  void Run();

  std::condition_variable cv_;
  std::thread thread_;
  std::chrono::microseconds poll_{2000};
  bool stop_ = false;
  bool subscribed_ = false;
};

}  // namespace kv::mm
