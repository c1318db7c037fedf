// Fixed ids and limits of the metadata the host understands.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon_mtd {

constexpr int32_t MOTION_EVENT_ID = 30001;              // the fixed event "Motion Event 1"
constexpr int32_t MOTION_ENGINE_ID = 20008;             // "Motion Engine", owner of both resources
constexpr int32_t MOTION_LEVEL_RESOURCE_ID = 20008038;  // "MotionLevel"
constexpr int32_t MOTION_BOXES_RESOURCE_ID = 20008039;  // "MotionBoxes"
constexpr int32_t PEOPLE_COUNTING_EVENT_BASE = 31100;   // people-counting event n has id base + n
constexpr int32_t QUEUE_EVENT_BASE = 31000;             // queue event n has id base + n
constexpr int32_t DWELL_TIME_EVENT_BASE = 30900;        // dwell-time event n has id base + n
constexpr int32_t STAT_ID_BASE = 1001;                  // id of the first statistic ever added
constexpr int32_t SYSTEM_TIME_UNIT = 10000;             // FILETIME units per millisecond
constexpr int64_t SYSTEM_TIME_EPOCH = 116444736000000000LL;  // 1970-01-01 as a FILETIME

constexpr size_t MAX_MOTION_BOXES = 128;

}  // namespace quillon_mtd
