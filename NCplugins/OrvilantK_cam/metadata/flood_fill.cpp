/*
 * Fills one group of connected active cells run by run. A seed taken from the stack is moved to
 * the left end of its run, the run is filled to the right, and fillable stretches in the rows
 * above and below leave new seeds. The marks in visited keep a cell from being counted twice, also
 * across calls that share the array.
 */
#include "flood_fill.h"

#include <algorithm>

namespace quillon_mtd {

// cols must not be 0, since start is split by division, and a side may have at most 32768 cells,
// since the corners end up in int16_t.
uint32_t FloodFill(const uint8_t* cells, uint8_t* visited, uint32_t cols, uint32_t rows,
                   uint32_t start, uint8_t label, std::vector<uint16_t>& stack, MotionBox& box) {
  const auto active = [&](uint32_t x, uint32_t y) { return cells[y * cols + x] != 0; };
  const auto taken = [&](uint32_t x, uint32_t y) { return visited[y * cols + x] != 0; };
  const auto fillable = [&](uint32_t x, uint32_t y) { return active(x, y) && !taken(x, y); };

  // 0 means "not yet filled": a fill marking its cells with 0 would never end.
  const uint8_t mark = label != 0 ? label : 1;
  uint16_t minX = static_cast<uint16_t>(cols);
  uint16_t minY = static_cast<uint16_t>(rows);
  uint16_t maxX = 0;
  uint16_t maxY = 0;
  uint32_t count = 0;

  stack.clear();
  stack.push_back(static_cast<uint16_t>(start % cols));
  stack.push_back(static_cast<uint16_t>(start / cols));
  while (!stack.empty()) {
    // Seeds go on as x then y, so y comes off first.
    const uint32_t y = stack.back();
    stack.pop_back();
    uint32_t x = stack.back();
    stack.pop_back();

    // Back to the left end of the run that holds (x, y).
    if (active(x, y)) {
      for (;;) {
        if (taken(x, y) || x == 0) break;
        --x;
        if (!active(x, y)) break;
      }
    }
    // The walk left ended on a cell outside the run, so the run starts one further right: in the
    // row 0 1 1 1, a seed at x = 3 stops at 0 and filling starts at 1.
    if (!active(x, y) || taken(x, y)) ++x;

    minX = std::min<uint16_t>(minX, static_cast<uint16_t>(x));
    minY = std::min<uint16_t>(minY, static_cast<uint16_t>(y));
    maxY = std::max<uint16_t>(maxY, static_cast<uint16_t>(y));

    // Fill the run; one seed for each stretch of fillable cells above and below it.
    bool above = true;
    bool below = true;
    // x can already equal cols, when an earlier run filled a seed in the last column, so the bound
    // is tested before the cell is read.
    while (x <= cols - 1 && fillable(x, y)) {
      if (y > 0) {
        if (fillable(x, y - 1)) {
          if (above) {
            stack.push_back(static_cast<uint16_t>(x));
            stack.push_back(static_cast<uint16_t>(y - 1));
            above = false;
          }
        } else {
          above = true;
        }
      }
      if (y < rows - 1) {
        if (fillable(x, y + 1)) {
          if (below) {
            stack.push_back(static_cast<uint16_t>(x));
            stack.push_back(static_cast<uint16_t>(y + 1));
            below = false;
          }
        } else {
          below = true;
        }
      }
      visited[y * cols + x] = mark;
      ++count;
      ++x;
    }
    // x is one past the run and at least 1, as column 0 was either filled or stepped over, so x -
    // 1 cannot wrap.
    maxX = std::max<uint16_t>(maxX, static_cast<uint16_t>(x - 1));
  }

  if (count != 0) {
    box.x1 = static_cast<int16_t>(minX);
    box.y1 = static_cast<int16_t>(minY);
    box.x2 = static_cast<int16_t>(maxX);
    box.y2 = static_cast<int16_t>(maxY);
  }
  return count;
}

}  // namespace quillon_mtd
