/*
 * Copies bytes out of memory in order; a request for more than is left copies nothing.
 */
#include "avi_byte_source.h"

#include <cstring>

namespace velmora {

int AviMemorySource::Read(char* out, int count) {
  if (count <= 0 || static_cast<size_t>(count) > size_ - pos_) return -1;
  std::memcpy(out, data_ + pos_, static_cast<size_t>(count));
  pos_ += static_cast<size_t>(count);
  return count;
}

}  // namespace velmora
