/*
 * Reads a datagram's header once its size and magic are checked, leaving the output untouched on
 * failure.
 */
#include "datagram_reader.h"

namespace zamp {

bool ReadHeader(const uint8_t* data, std::size_t size, DatagramHeader* out) {
  if (data == nullptr || size < kHeaderSize || ReadLe32(data + kMagicOffset) != DISC_MAGIC) {
    return false;
  }
  out->type = ReadLe32(data + kTypeOffset);
  // Both ids point into data, so the header must not outlive that buffer.
  out->source_id = data + kSourceIdOffset;
  out->target_id = data + kTargetIdOffset;
  out->count = ReadLe32(data + kCountOffset);
  return true;
}

}  // namespace zamp
