/*
 * Simulated time under a test's control. A sleep is logged and advances the clock at once, then
 * blocks until Permit or Open releases it. One mutex guards the state, and one condition variable
 * wakes both sleepers and WaitSleeps.
 */
#include "step_clock.h"

#include <chrono>

namespace testhost {

int64_t StepClock::Now() {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

void StepClock::SleepMs(uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  sleeps_.push_back(milliseconds);
  // A unit is 100 ns: 5 ms adds 50000.
  now_ += static_cast<int64_t>(milliseconds) * 10000;
  changed_.notify_all();
  changed_.wait(lock, [this] { return open_ || permits_ > 0; });
  // Permits granted early stay banked for later sleeps.
  if (!open_) --permits_;
}

void StepClock::Advance(int64_t units) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ += units;
}

void StepClock::Set(int64_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ = value;
}

void StepClock::Permit(int n) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    permits_ += n;
  }
  changed_.notify_all();
}

void StepClock::Open() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}

bool StepClock::WaitSleeps(std::size_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count is cumulative since construction, not since the last call.
  return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return sleeps_.size() >= n; });
}

std::vector<uint32_t> StepClock::Sleeps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sleeps_;
}

}  // namespace testhost
