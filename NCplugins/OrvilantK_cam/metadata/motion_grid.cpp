// From a grid of moving cells to the motion level and the motion boxes.
#include "flood_fill.h"
#include "metadata_writer.h"

namespace quillon_mtd {

namespace {

// Box corners are 16-bit: larger grids get a level but no boxes.
constexpr uint32_t kMaxBoxGridSide = 32768;

}  // namespace

void MetadataWriter::SetMotionGrid(const uint8_t* cells, uint32_t cols, uint32_t rows) {
  if (!m_levelEnabled && !m_boxesEnabled) return;
  const uint64_t n = static_cast<uint64_t>(cols) * rows;
  uint64_t active = 0;
  if (m_boxesEnabled) {
    active = ComputeBoxes(cells, cols, rows);
    if (static_cast<int64_t>(cols) != m_width || static_cast<int64_t>(rows) != m_height) {
      RescaleBoxes(cols, rows);
    }
  } else {
    for (uint64_t i = 0; i < n; ++i) active += cells[i] != 0;
  }
  m_dataPending = true;
  m_level = n == 0 ? 0.0 : static_cast<double>(active) * 100.0 / static_cast<double>(n);
}

uint32_t MetadataWriter::ComputeBoxes(const uint8_t* cells, uint32_t cols, uint32_t rows) {
  m_boxes.clear();
  if (cols > kMaxBoxGridSide || rows > kMaxBoxGridSide) {
    uint32_t active = 0;
    const uint64_t n = static_cast<uint64_t>(cols) * rows;
    for (uint64_t i = 0; i < n; ++i) active += cells[i] != 0;
    return active;
  }
  const uint32_t n = cols * rows;
  // assign() keeps the capacity, and the fill never holds more than two seeds
  // per cell plus its start (a cell is pushed at most from the run above and
  // the run below it): a grid of a size seen before costs no allocation.
  m_visited.assign(n, 0);
  const size_t stackBound = 2 * (2 * static_cast<size_t>(n) + 1);
  if (m_fillStack.capacity() < stackBound) m_fillStack.reserve(stackBound);
  uint32_t total = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (cells[i] == 0 || m_visited[i] != 0) continue;
    const uint8_t label = static_cast<uint8_t>(m_boxes.size() + 1);
    MotionBox box;
    const uint32_t c = FloodFill(cells, m_visited.data(), cols, rows, i, label, m_fillStack, box);
    if (c == 0) continue;
    total += c;
    bool taken = false;
    for (MotionBox& listed : m_boxes) {
      if (MergeBoxes(listed, box)) {
        taken = true;
        break;
      }
    }
    if (taken) continue;
    if (m_boxes.size() < MAX_MOTION_BOXES) {
      m_boxes.push_back(box);
    } else {
      ReplaceSmallerBox(box);
    }
  }
  MergeBoxList();
  return total;
}

void MetadataWriter::ReplaceSmallerBox(const MotionBox& box) {
  const uint64_t area = BoxArea(box);
  for (MotionBox& listed : m_boxes) {
    if (BoxArea(listed) < area) {
      listed = box;
      return;
    }
  }
}

void MetadataWriter::MergeBoxList() {
  if (m_boxes.size() < 2) return;
  // One pass: p grows as it takes later boxes, boxes before it are not revisited.
  for (size_t p = 0; p < m_boxes.size(); ++p) {
    for (size_t q = p + 1; q < m_boxes.size();) {
      if (MergeBoxes(m_boxes[p], m_boxes[q])) {
        m_boxes.erase(m_boxes.begin() + static_cast<std::ptrdiff_t>(q));
      } else {
        ++q;
      }
    }
  }
}

void MetadataWriter::RescaleBoxes(uint32_t cols, uint32_t rows) {
  if (cols == 0 || rows == 0) return;
  const int64_t w = m_width;
  const int64_t h = m_height;
  const int64_t c = cols;
  const int64_t r = rows;
  // A coarser grid than the target covers every unit of its first and last
  // cells; a finer one scales its corners down.
  const int64_t ux = c < w ? 1 : 0;
  const int64_t uy = r < h ? 1 : 0;
  for (MotionBox& b : m_boxes) {
    b.x1 = static_cast<int16_t>(b.x1 * w / c);
    b.y1 = static_cast<int16_t>(b.y1 * h / r);
    b.x2 = static_cast<int16_t>((b.x2 + ux) * w / c - ux);
    b.y2 = static_cast<int16_t>((b.y2 + uy) * h / r - uy);
  }
}

}  // namespace quillon_mtd
