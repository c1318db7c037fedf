// System time as the host counts it: 100-nanosecond units since 1601-01-01 UTC.
#pragma once

#include <cstdint>

namespace nc::platform {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochOffsetSeconds = 11644473600LL;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000LL;

int64_t SystemTimeAsFileTime();

inline int64_t UnixSecondsToFileTime(int64_t unixSeconds) {
  return (unixSeconds + kFileTimeEpochOffsetSeconds) * kFileTimeUnitsPerSecond;
}

inline uint32_t FileTimeLow(int64_t t) { return static_cast<uint32_t>(static_cast<uint64_t>(t)); }
inline uint32_t FileTimeHigh(int64_t t) { return static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32); }
inline int64_t FileTimeFromWords(uint32_t low, uint32_t high) {
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

}  // namespace nc::platform
