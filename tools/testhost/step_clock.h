// A clock for the device that a test steps by hand: time moves only when a
// test or a sleep moves it, and every sleep of the poll thread waits for the
// test's permission, so a test sees one poll at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "frame/frame_clock.h"

namespace testhost {

class StepClock final : public IFrameClock {
 public:
  explicit StepClock(int64_t start = 133000000000000000LL) : now_(start) {}

  int64_t Now() override;
  // Records the sleep, moves time on by it and waits for a permit.
  void SleepMs(uint32_t milliseconds) override;

  void Advance(int64_t units);
  void Set(int64_t value);
  // Lets n more sleeps end.
  void Permit(int n = 1);
  // From now on no sleep waits (before stopping the poll thread).
  void Open();
  // Waits until n sleeps have begun; false after a few seconds.
  bool WaitSleeps(std::size_t n);
  std::vector<uint32_t> Sleeps() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int64_t now_;
  int permits_ = 0;
  bool open_ = false;
  std::vector<uint32_t> sleeps_;
};

}  // namespace testhost
