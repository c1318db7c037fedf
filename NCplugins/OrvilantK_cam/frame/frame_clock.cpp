/*
 * Forwards time reads and sleeps to the platform layer, through a stateless shared clock or
 * directly.
 */
#include "frame/frame_clock.h"

#include "platform/filetime.h"
#include "platform/sleep.h"

namespace {
class SystemClock final : public IFrameClock {
 public:
  int64_t Now() override { return nc::platform::SystemTimeAsFileTime(); }
  void SleepMs(uint32_t milliseconds) override { nc::platform::SleepMs(milliseconds); }
};
}  // namespace

IFrameClock& SystemFrameClock() {
  // Built on first call, and only once even if threads race here.
  static SystemClock clock;
  return clock;
}

int64_t GetSystemFileTime() { return nc::platform::SystemTimeAsFileTime(); }
