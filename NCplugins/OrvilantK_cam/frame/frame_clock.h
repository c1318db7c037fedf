// Where the device reads the system time (FILETIME) and where its poll
// thread sleeps.  Tests put a clock of their own in to step time.
#pragma once

#include <cstdint>

class IFrameClock {
 public:
  virtual ~IFrameClock() = default;
  // 100-nanosecond units since 1601-01-01 UTC.
  virtual int64_t Now() = 0;
  virtual void SleepMs(uint32_t milliseconds) = 0;
};

// The system clock; lives as long as the process.
IFrameClock& SystemFrameClock();

// The current system time as one FILETIME value.
int64_t GetSystemFileTime();

constexpr int64_t kFileTimeSecond = 10000000LL;
