/*
 * Runs ServiceLocked under mutex_ on a worker thread that wakes each poll period or on Wake; with
 * a clock that is not real time, clock advances run it at once as well. StopWorker unsubscribes,
 * then sets stop_ under the lock and joins.
 */
#include "platform/device_worker.h"

namespace kv::mm {

DeviceWorker::~DeviceWorker() {
  StopWorker();
}

void DeviceWorker::OnClockAdvanced() {
  std::lock_guard lock(mutex_);
  ServiceLocked();
}

void DeviceWorker::StartWorker(std::chrono::microseconds poll) {
  poll_ = poll;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  if (!clock_.IsRealTime()) {
    clock_.Subscribe(this);
    subscribed_ = true;
  }
}

void DeviceWorker::StopWorker() {
  if (subscribed_) {
    clock_.Unsubscribe(this);
    subscribed_ = false;
  }
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_one();
  thread_.join();
}

void DeviceWorker::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    ServiceLocked();
    cv_.wait_for(lock, poll_, [this] { return stop_; });
  }
}

}  // namespace kv::mm
