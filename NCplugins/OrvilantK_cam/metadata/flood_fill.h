// Scanline flood fill of one 4-connected group of moving cells.
#pragma once

#include "motion_box.h"

#include <cstdint>
#include <vector>

namespace quillon_mtd {

// Fills the group of active cells (non-zero bytes of the cols x rows grid
// `cells`, row by row) that holds cell index `start`: each cell of the group
// not yet marked in `visited` is marked with `label`.  Works with the
// caller's explicit stack (16-bit coordinates) instead of recursion, so the
// depth of a group never reaches the thread's stack.  When at least one cell
// was filled, `box` becomes the group's bounding box.  Returns the number of
// cells filled.
uint32_t FloodFill(const uint8_t* cells, uint8_t* visited, uint32_t cols, uint32_t rows,
                   uint32_t start, uint8_t label, std::vector<uint16_t>& stack, MotionBox& box);

}  // namespace quillon_mtd
