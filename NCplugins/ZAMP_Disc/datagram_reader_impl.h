// Template part of datagram_reader.h.
#pragma once

#include "disc_protocol.h"

namespace zamp {

template <typename Fn>
void ForEachTlv(const uint8_t* data, std::size_t size, uint32_t count, Fn&& fn) {
  std::size_t offset = kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    // The first test keeps the unsigned subtraction from wrapping when the datagram is shorter
    // than its header.
    if (offset > size || size - offset < kTlvHeaderSize) return;
    TlvItem item;
    item.type = ReadLe16(data + offset);
    item.length = ReadLe16(data + offset + 2);
    const std::size_t valueAt = offset + kTlvHeaderSize;
    if (size - valueAt < item.length) return;
    item.value = data + valueAt;
    fn(static_cast<const TlvItem&>(item));
    // Items follow each other without padding; one of length 0 still moves the walk on by its item
    // header.
    offset = valueAt + item.length;
  }
}

}  // namespace zamp
