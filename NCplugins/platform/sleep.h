// Sleeping and the millisecond tick count.
#pragma once

#include <cstdint>

namespace nc::platform {

void SleepMs(uint32_t milliseconds);

// Milliseconds of a monotonic clock; wraps like the host's tick count.
uint32_t TickCountMs();

}  // namespace nc::platform
