// A motion box: the inclusive corners of a group of moving cells.
#pragma once

#include <cstdint>

namespace quillon_mtd {

struct MotionBox {
  int16_t x1 = 0;
  int16_t y1 = 0;
  int16_t x2 = 0;
  int16_t y2 = 0;
};

inline bool operator==(const MotionBox& a, const MotionBox& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}
inline bool operator!=(const MotionBox& a, const MotionBox& b) { return !(a == b); }

// Cells covered by the box; 0 for a box whose corners are the wrong way round.
uint64_t BoxArea(const MotionBox& b);

// Grows a over b when their intersection covers at least half of the smaller
// box; boxes that merely touch side by side do not intersect.
bool MergeBoxes(MotionBox& a, const MotionBox& b);

}  // namespace quillon_mtd
