// Building a ZAMP datagram in a zero-filled buffer: the header, then items
// appended one after the other.  Padding bytes stay zero because the buffer
// starts out zero and only values are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "disc_protocol.h"

namespace zamp {

class DatagramWriter {
 public:
  // buffer must be zero-filled and at least 28 bytes; capacity its size.
  DatagramWriter(uint8_t* buffer, std::size_t capacity, uint32_t type, const uint8_t* target_id8);

  // Appends an item of `length` bytes whose first `copy` bytes come from
  // value (the rest stays zero); returns a pointer to the value for further
  // writing, or null when the buffer has no room (nothing is appended).
  uint8_t* Append(uint16_t type, uint16_t length, const void* value = nullptr, std::size_t copy = 0);

  std::size_t size() const { return offset_; }
  const uint8_t* data() const { return buffer_; }

 private:
  uint8_t* buffer_;
  std::size_t capacity_;
  std::size_t offset_ = kHeaderSize;
  uint32_t count_ = 0;
};

// The 28-byte discovery request: type 0, both ids zero, no items.
std::vector<uint8_t> BuildDiscoveryRequest();

// The 32-byte blink message for a device MAC (8 bytes).
std::vector<uint8_t> BuildBlinkMessage(const uint8_t* mac8);

}  // namespace zamp
