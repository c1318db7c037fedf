/*
 * Offers the standard library's thread sleep and steady clock in 32-bit milliseconds.
 */
#include "platform/sleep.h"

#include <chrono>
#include <thread>

namespace nc::platform {

void SleepMs(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t TickCountMs() {
  using namespace std::chrono;
  // Keeps the low 32 bits, so the count wraps after about 49.7 days.
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace nc::platform
