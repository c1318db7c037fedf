// Alarm sources and relay outputs as a device keeps them.
#pragma once

#include <cstdint>
#include <string>

enum AlarmType : int32_t {
  ALARM_MOTION = 0,
  ALARM_INPUT = 2,
  ALARM_TAMPER = 3,
};

// Capability bits of the host's capability mask.
enum : uint64_t {
  NC_CAP_MOTION_LEVEL = 0x1,
  NC_CAP_MOTION_GRID = 0x2,
  NC_CAP_PEOPLE_COUNTING = 0x10000,
  NC_CAP_QUEUE = 0x20000,
  NC_CAP_DWELL_TIME = 0x40000,
};

enum MetadataKind : int32_t {
  METADATA_CONFIG = 0,
  METADATA_DATA = 1,
};

// A data document goes to the host only when shorter than this.
constexpr std::size_t MAX_METADATA_LENGTH = 102400;

struct AlarmEntry {
  std::string name;
  uint8_t state = 0;
  int32_t type = ALARM_MOTION;
  int32_t motionLevel = 0;
  int64_t lastSeen = 0;  // FILETIME
};

struct AuxEntry {
  std::string name;
  uint8_t state = 0;
  int64_t lastSeen = 0;  // FILETIME
};
