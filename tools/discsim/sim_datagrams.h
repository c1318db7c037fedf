// What simulated ZAMP devices put on the wire, written here independently of
// the plug-in's own builders so that the two check each other.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace discsim {

using Mac = std::array<uint8_t, 8>;

struct SimDevice {
  Mac mac{};
  uint32_t ip = 0;  // network order, as all addresses here
  uint32_t mask = 0;
  uint32_t gateway = 0;
  std::string name;        // sent as TLV_NAME, zero-padded to a multiple of 4
  std::string long_name;   // sent as TLV_LONG_NAME when not empty
  bool has_model = true;
  uint16_t modelno = 0;
  uint16_t sub_modelno = 0;
  int mode_flags = -1;     // byte +1 of TLV_ADDRESS_MODE; -1: no such item
  std::vector<uint32_t> dns;
};

// Simulated device number i (0-based): its own MAC 02:5a:00:hi:lo:01, address
// 10.77.1.0 + i in a /16, name "ZDEV-<i>", and a model of the embedded table
// (a fixed dome for even i, a storage appliance for odd i).
SimDevice NumberedDevice(unsigned i);

// A device's reply to a request whose source id is source_id8.
std::vector<uint8_t> DeviceReply(const SimDevice& d, const uint8_t* source_id8);

// Another finder's discovery request (type 0, no items) with its source id.
std::vector<uint8_t> FinderRequest(const uint8_t* source_id8);

// Little-endian readers for checking captured bytes.
uint32_t Le32(const uint8_t* p);

}  // namespace discsim
