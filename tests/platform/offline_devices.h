#pragma once
// Device systems for tests: only the built-in devices, paced by the given clock (or a steady one).
#include "platform/device_system.h"

namespace kv::mm {

inline DeviceSystemOptions Offline(Clock* clock = nullptr) {
  DeviceSystemOptions options;
  options.clock = clock;
  options.hardware = false;
  return options;
}

}  // namespace kv::mm
