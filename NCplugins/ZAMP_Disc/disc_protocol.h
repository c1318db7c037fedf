// The ZAMP discovery protocol: transport constants, packet and item types,
// and the little-endian helpers every builder and reader uses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zamp {

constexpr uint16_t DISC_PORT = 49444;
constexpr std::size_t DISC_BUFFER_SIZE = 1024;
constexpr int DISC_SEARCH_TIMEOUT_SECONDS = 5;

// "PMAZ" on the wire: the protocol name reversed, read as a little-endian word.
constexpr uint32_t DISC_MAGIC = 0x5A414D50;

// Header layout.
constexpr std::size_t kHeaderSize = 28;
constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kTypeOffset = 4;
constexpr std::size_t kSourceIdOffset = 8;
constexpr std::size_t kTargetIdOffset = 16;
constexpr std::size_t kCountOffset = 24;
constexpr std::size_t kIdSize = 8;
constexpr std::size_t kTlvHeaderSize = 4;

enum DiscPacketType : uint32_t {
  PKT_REQUEST = 0,
  PKT_REPLY = 1,
  PKT_SET_NET_CFG = 2,
};

enum DiscTlvType : uint16_t {
  TLV_INFO_TEXT = 0,
  TLV_NAME = 1,
  TLV_ADDRESS = 2,
  TLV_MODEL = 3,
  TLV_LOGIN = 4,
  TLV_BLINK = 5,
  TLV_DNS = 6,
  TLV_WORD_TRIPLE = 7,
  TLV_DWORD_VALUE = 13,
  TLV_LABEL_TEXT = 14,
  TLV_LONG_NAME = 0x1001,
  TLV_ADDRESS_MODE = 0x1002,
};

// Fixed value lengths.
constexpr uint16_t kAddressLength = 20;
constexpr uint16_t kModelLength = 4;
constexpr uint16_t kLoginLength = 20;
constexpr uint16_t kDnsLength = 4;
constexpr uint16_t kWordTripleLength = 8;
constexpr uint16_t kDwordValueLength = 4;
constexpr uint16_t kAddressModeLength = 4;
constexpr std::size_t kLoginFieldSize = 9;
constexpr std::size_t kLoginTextMax = 8;
constexpr std::size_t kMacFieldSize = 8;

// Address-mode flag bits (byte +1 of TLV_ADDRESS_MODE).
constexpr uint8_t kModeFlag1 = 0x02;
constexpr uint8_t kModeFlag2 = 0x04;

inline uint16_t ReadLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// n rounded up to a multiple of 4.
constexpr std::size_t RoundUp4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

}  // namespace zamp
