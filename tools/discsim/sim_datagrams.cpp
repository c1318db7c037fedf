/*
 * Builds discovery datagrams as a 28-byte header followed by items of type, length and value.
 * Numbers are written little-endian, while addresses are already in network order and are copied
 * byte for byte. The header starts with an item count of zero and each added item raises it in
 * place, so items can be appended only to a vector that begins with a header.
 */
#include "sim_datagrams.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace discsim {
namespace {

void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutRaw(std::vector<uint8_t>& v, const void* p, std::size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  v.insert(v.end(), b, b + n);
}

// Layout: magic at 0, type at 4, source id at 8, target id at 16, item count at 24. A null id
// becomes eight zero bytes; a non-null one must point to eight readable bytes.
std::vector<uint8_t> Header(uint32_t type, const uint8_t* source8, const uint8_t* target8) {
  std::vector<uint8_t> v = {'P', 'M', 'A', 'Z'};
  Put32(v, type);
  for (int i = 0; i < 8; ++i) v.push_back(source8 ? source8[i] : 0);
  for (int i = 0; i < 8; ++i) v.push_back(target8 ? target8[i] : 0);
  Put32(v, 0);
  return v;
}

// The length field has 16 bits, so a value must stay under 65536 bytes. It counts the padding:
// "ZDEV-0" is announced as 8 bytes, not 6.
void Item(std::vector<uint8_t>& v, uint16_t type, const std::vector<uint8_t>& value) {
  Put16(v, type);
  Put16(v, static_cast<uint16_t>(value.size()));
  v.insert(v.end(), value.begin(), value.end());
  const uint32_t count = Le32(v.data() + 24) + 1;
  for (int i = 0; i < 4; ++i) v[24 + i] = static_cast<uint8_t>(count >> (8 * i));
}

std::vector<uint8_t> Padded(const std::string& text) {
  std::vector<uint8_t> v(text.begin(), text.end());
  // Rounds up past the text so that at least one zero byte follows it: 6 characters give 8 bytes,
  // 4 also give 8, and an empty text gives 4.
  v.resize((text.size() + 4) & ~static_cast<std::size_t>(3), 0);
  return v;
}

}  // namespace

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

SimDevice NumberedDevice(unsigned i) {
  SimDevice d;
  // The number is split over two bytes, so MACs repeat after 65536 devices. Device 300 gets 01:2c
  // in the middle and the address 10.77.2.44.
  d.mac = {0x02, 0x5a, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 0x01, 0, 0};
  d.ip = htonl(0x0A4D0000u + 0x100u + i);  // 10.77.1.0 + i
  d.mask = htonl(0xFFFF0000u);
  d.gateway = htonl(0x0A4D0001u);
  char name[16];
  std::snprintf(name, sizeof name, "ZDEV-%u", i);
  d.name = name;
  // Alternate between a camera and a recorder row of the embedded table.
  d.modelno = i % 2 == 0 ? 0x0000 : 0x0101;
  d.sub_modelno = i % 2 == 0 ? 0x0100 : 0x0001;
  return d;
}

std::vector<uint8_t> DeviceReply(const SimDevice& d, const uint8_t* source_id8) {
  // The requester's id goes into the target field, which tells a finder that the reply is meant
  // for it; the source field stays zero.
  std::vector<uint8_t> v = Header(1, nullptr, source_id8);
  if (!d.name.empty()) Item(v, 1, Padded(d.name));
  std::vector<uint8_t> addr;
  PutRaw(addr, d.mac.data(), 8);
  PutRaw(addr, &d.ip, 4);
  PutRaw(addr, &d.mask, 4);
  PutRaw(addr, &d.gateway, 4);
  // This item is always present and holds 20 bytes: the 8-byte MAC, then address, mask and
  // gateway. The name, model, mode and DNS items depend on the device's fields.
  Item(v, 2, addr);
  if (d.has_model) {
    std::vector<uint8_t> m;
    Put16(m, d.modelno);
    Put16(m, d.sub_modelno);
    Item(v, 3, m);
  }
  if (d.mode_flags >= 0) Item(v, 0x1002, {0, static_cast<uint8_t>(d.mode_flags), 0, 0});
  for (uint32_t dns : d.dns) {
    std::vector<uint8_t> a;
    PutRaw(a, &dns, 4);
    Item(v, 6, a);
  }
  if (!d.long_name.empty()) Item(v, 0x1001, Padded(d.long_name));
  return v;
}

std::vector<uint8_t> FinderRequest(const uint8_t* source_id8) { return Header(0, source_id8, nullptr); }

}  // namespace discsim
