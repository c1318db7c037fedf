/*
 * Measures motion boxes and joins two that overlap enough. A box with reversed corners has area 0
 * and is never merged, which also keeps the percentage from dividing by zero.
 */
#include "motion_box.h"

#include <algorithm>

namespace quillon_mtd {

uint64_t BoxArea(const MotionBox& b) {
  if (b.x1 > b.x2 || b.y1 > b.y2) return 0;
  // Wide enough for any pair of 16-bit corners.
  return static_cast<uint64_t>(b.x2 - b.x1 + 1) * static_cast<uint64_t>(b.y2 - b.y1 + 1);
}

bool MergeBoxes(MotionBox& a, const MotionBox& b) {
  const int ix1 = std::max(a.x1, b.x1);
  const int ix2 = std::min(a.x2, b.x2);
  const int iy1 = std::max(a.y1, b.y1);
  const int iy2 = std::min(a.y2, b.y2);
  if (ix1 > ix2 || iy1 > iy2) return false;
  const uint64_t smaller = std::min(BoxArea(a), BoxArea(b));
  if (smaller == 0) return false;
  const uint64_t common = static_cast<uint64_t>(iy2 - iy1 + 1) * static_cast<uint64_t>(ix2 - ix1 + 1);
  // Two 2 x 2 boxes sharing a column have 2 of 4 cells in common, 50 percent, and merge; sharing
  // one cell gives 25, and they stay apart.
  if (common * 100 / smaller < 50) return false;
  a.x1 = std::min(a.x1, b.x1);
  a.y1 = std::min(a.y1, b.y1);
  a.x2 = std::max(a.x2, b.x2);
  a.y2 = std::max(a.y2, b.y2);
  return true;
}

}  // namespace quillon_mtd
