/*
 * Cuts the motion mask out of a raw metadata message and folds it into a coarse grid. The finder
 * returns a view into the message, not a copy, so the message must outlive the fold. The fold only
 * sets cells; clearing the grid is left to the caller.
 */
#include "motion_mask.h"

#include <cstring>
#include <string>

namespace velmora {

std::optional<std::string_view> FindMotionMask(const uint8_t* message, int32_t length) {
  if (message == nullptr || length <= 0) return std::nullopt;
  const char* text = reinterpret_cast<const char*>(message);
  // A bounded search, since the message need not contain a 0 byte.
  const void* nul = std::memchr(text, '\0', static_cast<std::size_t>(length));
  const std::size_t size = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text)
                                          : static_cast<std::size_t>(length);
  const std::string_view view(text, size);
  const std::size_t prefix = view.find(kMotionMaskPrefix);
  if (prefix == std::string_view::npos) return std::nullopt;
  const std::size_t mask = prefix + kMotionMaskPrefix.size();
  const std::size_t end = view.find(kMotionMaskEnd, mask);
  if (end == std::string_view::npos || end - mask < kMotionMaskChars) return std::nullopt;
  return view.substr(mask, kMotionMaskChars);
}

int32_t FoldMotionMask(std::string_view mask, uint8_t* grid) {
  static const std::string kStill(kMotionMaskChars, '0');
  if (mask.size() < kMotionMaskChars || mask.substr(0, kMotionMaskChars) == kStill) return 0;
  int32_t count = 0;
  for (std::size_t p = 0; p < kMotionMaskChars; ++p) {
    if (mask[p] == '0') continue;
    // Three mask rows share one grid row: p = 47 gives column 7, row 1, cell 17, and p = 299 gives
    // the last cell, 99. Characters 7, 17 and 27 all set cell 7 but add 3 to count.
    grid[p % kMotionGridColumns + kMotionGridColumns * (p / 30)] = 1;
    ++count;
  }
  return count;
}

}  // namespace velmora
