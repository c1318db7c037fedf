// A system clock that a test can move forward, put into a device loaded from
// the plug-in: the device handle is the device base object, and its clock
// is a plain pointer that the plug-in calls through.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "cam_exports.h"
#include "frame/frame_clock.h"
#include "frame/network_camera.h"

namespace drivertest {

class OffsetClock final : public IFrameClock {
 public:
  int64_t Now() override { return GetSystemFileTime() + offset_.load(); }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void AdvanceSeconds(int64_t s) { offset_ += s * kFileTimeSecond; }

 private:
  std::atomic<int64_t> offset_{0};
};

// The clock must outlive the device.
inline void UseClock(testhost::DevHandle dev, IFrameClock* clock) {
  static_cast<CNetworkCamera*>(dev)->SetClock(clock);
}

}  // namespace drivertest
