// Any grid the camera's motion mask can produce, any writer size: the box
// search ends, stays inside its buffers, and keeps its promises.
#include "metadata/metadata_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t cols = data[0] % 64 + 1;
  const uint32_t rows = data[1] % 64 + 1;
  const int32_t width = data[2] % 128 + 1;
  const int32_t height = data[3] % 128 + 1;
  data += 4;
  size -= 4;
  // The grid repeats the remaining bytes; an exact-size copy lets the
  // sanitizer catch a read past its end.
  std::vector<uint8_t> cells(cols * rows, 0);
  uint32_t active = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    cells[i] = size != 0 ? data[i % size] & 1 : 0;
    active += cells[i];
  }

  quillon_mtd::MetadataWriter w(width, height);
  w.SetMotionLevelEnabled();
  w.SetMotionBoxesEnabled();
  w.SetMotionGrid(cells.data(), cols, rows);
  if (w.GetMotionLevel() != active * 100.0 / (cols * rows)) std::abort();
  const std::vector<quillon_mtd::MotionBox>& boxes = w.GetMotionBoxes();
  if (boxes.size() > quillon_mtd::MAX_MOTION_BOXES) std::abort();
  if (active != 0 && boxes.empty()) std::abort();
  for (const quillon_mtd::MotionBox& b : boxes) {
    if (b.x1 < 0 || b.y1 < 0 || b.x1 > b.x2 || b.y1 > b.y2) std::abort();
    if (b.x2 >= width || b.y2 >= height) std::abort();
  }
  std::string doc;
  w.GetDataXml(doc, 1);
  if (doc.empty() || doc.back() != '\n') std::abort();
  return 0;
}
