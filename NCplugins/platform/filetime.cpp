/*
 * Converts the system clock to 100 ns units and shifts the result to the FILETIME epoch.
 */
#include "platform/filetime.h"

#include <chrono>

namespace nc::platform {

int64_t SystemTimeAsFileTime() {
  using namespace std::chrono;
  const int64_t units100ns =
      duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  return units100ns + kFileTimeEpochOffsetSeconds * kFileTimeUnitsPerSecond;
}

}  // namespace nc::platform
