// Reading a received ZAMP datagram: the header and the walk over its items.
// Every read stays inside the bytes received.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zamp {

struct DatagramHeader {
  uint32_t type = 0;
  const uint8_t* source_id = nullptr;  // 8 bytes inside the datagram
  const uint8_t* target_id = nullptr;
  uint32_t count = 0;
};

struct TlvItem {
  uint16_t type = 0;
  uint16_t length = 0;
  const uint8_t* value = nullptr;  // `length` bytes inside the datagram
};

// False for fewer than 28 bytes or another magic.
bool ReadHeader(const uint8_t* data, std::size_t size, DatagramHeader* out);

// Calls fn(const TlvItem&) for the first `count` items that lie wholly inside
// the datagram; the walk ends at the first item whose header or value would
// reach past its end.
template <typename Fn>
void ForEachTlv(const uint8_t* data, std::size_t size, uint32_t count, Fn&& fn);

}  // namespace zamp

#include "datagram_reader_impl.h"
