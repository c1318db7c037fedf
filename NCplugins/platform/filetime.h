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

// Time arithmetic on values from a file, a camera or a host (the largest
// FILETIME is a host's "no end"): a result beyond the signed 64-bit range
// stays at its end instead of overflowing.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? INT64_MAX : INT64_MIN;
}
inline int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? INT64_MAX : INT64_MIN;
}
inline int64_t SaturatingMul(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

}  // namespace nc::platform
