/*
 * Writes a datagram straight into the caller's buffer. Each append also updates the count in the
 * header, so the bytes up to size() form a complete datagram after every call.
 */
#include "datagram_writer.h"

#include <cstring>

namespace zamp {

DatagramWriter::DatagramWriter(uint8_t* buffer, std::size_t capacity, uint32_t type,
                               const uint8_t* target_id8)
    : buffer_(buffer), capacity_(capacity) {
  WriteLe32(buffer_ + kMagicOffset, DISC_MAGIC);
  WriteLe32(buffer_ + kTypeOffset, type);
  if (target_id8 != nullptr) std::memcpy(buffer_ + kTargetIdOffset, target_id8, kIdSize);
  WriteLe32(buffer_ + kCountOffset, 0);
}

uint8_t* DatagramWriter::Append(uint16_t type, uint16_t length, const void* value, std::size_t copy) {
  // offset_ grows only after this test has passed, so the subtraction cannot wrap as long as the
  // capacity covers the header.
  if (capacity_ - offset_ < kTlvHeaderSize + length) return nullptr;
  uint8_t* item = buffer_ + offset_;
  WriteLe16(item, type);
  WriteLe16(item + 2, length);
  uint8_t* v = item + kTlvHeaderSize;
  // Capped at length, the room just checked.
  if (value != nullptr && copy > 0) std::memcpy(v, value, copy < length ? copy : length);
  offset_ += kTlvHeaderSize + length;
  WriteLe32(buffer_ + kCountOffset, ++count_);
  return v;
}

std::vector<uint8_t> BuildDiscoveryRequest() {
  std::vector<uint8_t> out(kHeaderSize, 0);
  // The constructor alone writes the whole header; no item follows.
  DatagramWriter w(out.data(), out.size(), PKT_REQUEST, nullptr);
  return out;
}

std::vector<uint8_t> BuildBlinkMessage(const uint8_t* mac8) {
  uint8_t buffer[160] = {};
  DatagramWriter w(buffer, sizeof buffer, PKT_REQUEST, mac8);
  w.Append(TLV_BLINK, 0);
  // Only the used part is returned: 28 header bytes plus 4 for the empty item, 32 of the 160.
  return std::vector<uint8_t>(buffer, buffer + w.size());
}

}  // namespace zamp
