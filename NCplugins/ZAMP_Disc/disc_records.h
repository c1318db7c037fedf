// The records exchanged with the host.  Their offsets, widths and packing are
// part of the host interface, so every one is pinned by a static_assert and
// must hold in both the 32- and the 64-bit build.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct DiscAddress {
  char address[100];  // dotted address, "/" and the prefix length
  char gateway[100];
  int32_t address_mode;  // -1 unset, 0, 1 (DHCP), 2
  uint32_t ip_version;
};

struct DiscInterface {
  int32_t reserved;
  char mac[100];  // lowercase pairs joined by ':'
  DiscAddress addresses[10];
};

struct DiscDeviceInfo {
  char vendor[100];
  char model_name[100];
  int32_t modelno;
  int32_t sub_modelno;
  char label_text[100];
  char info_text[100];
  uint32_t class_index;
  char device_name[1200];
  char protocol_name[30];
  uint32_t addr_cfg_mode;
  uint8_t unused_1646[4];
  int32_t dword_value;
  uint32_t interface_count;
  DiscInterface interfaces[5];
  char dns[2][100];
  int32_t triple_b;
  int32_t triple_c;
  int32_t triple_a;
  uint8_t class_flag_a;
  uint8_t set_blink;
  char setup_page[100];
  uint8_t setup_is_https;
  uint8_t proxy_has_2_port;
  uint8_t class_flag_b;
  uint8_t long_name_flag_1;
  uint8_t long_name_flag_2;
  uint32_t max_name_length;
  uint8_t class_flag_c;

  // The empty record: all zero, the numbers that mean "absent" at -1, the
  // first class flag set and the long-name limit.
  void reset();
};

struct DiscNetCfg {
  uint8_t use_dhcp;
  uint32_t ip;  // network order, as every address here
  uint32_t mask;
  uint32_t gateway;
  uint8_t unused_13[4];
  char device_name[200];
  uint32_t dns1;
  uint32_t dns2;
  uint8_t set_address;
  uint8_t set_name;
  uint8_t set_dns_a;
  uint8_t set_dns_b;
};

#pragma pack(pop)

static_assert(sizeof(DiscAddress) == 208, "DiscAddress layout");
static_assert(offsetof(DiscAddress, gateway) == 100, "DiscAddress layout");
static_assert(offsetof(DiscAddress, address_mode) == 200, "DiscAddress layout");
static_assert(offsetof(DiscAddress, ip_version) == 204, "DiscAddress layout");

static_assert(sizeof(DiscInterface) == 2184, "DiscInterface layout");
static_assert(offsetof(DiscInterface, mac) == 4, "DiscInterface layout");
static_assert(offsetof(DiscInterface, addresses) == 104, "DiscInterface layout");

static_assert(sizeof(DiscDeviceInfo) == 12902, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, model_name) == 100, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, modelno) == 200, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, sub_modelno) == 204, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, label_text) == 208, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, info_text) == 308, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, class_index) == 408, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, device_name) == 412, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, protocol_name) == 1612, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, addr_cfg_mode) == 1642, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, dword_value) == 1650, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, interface_count) == 1654, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, interfaces) == 1658, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, dns) == 12578, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, triple_b) == 12778, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, triple_c) == 12782, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, triple_a) == 12786, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, class_flag_a) == 12790, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, set_blink) == 12791, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, setup_page) == 12792, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, setup_is_https) == 12892, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, proxy_has_2_port) == 12893, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, class_flag_b) == 12894, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, long_name_flag_1) == 12895, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, long_name_flag_2) == 12896, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, max_name_length) == 12897, "DiscDeviceInfo layout");
static_assert(offsetof(DiscDeviceInfo, class_flag_c) == 12901, "DiscDeviceInfo layout");

static_assert(sizeof(DiscNetCfg) == 229, "DiscNetCfg layout");
static_assert(offsetof(DiscNetCfg, ip) == 1, "DiscNetCfg layout");
static_assert(offsetof(DiscNetCfg, mask) == 5, "DiscNetCfg layout");
static_assert(offsetof(DiscNetCfg, gateway) == 9, "DiscNetCfg layout");
static_assert(offsetof(DiscNetCfg, device_name) == 17, "DiscNetCfg layout");
static_assert(offsetof(DiscNetCfg, dns1) == 217, "DiscNetCfg layout");
static_assert(offsetof(DiscNetCfg, dns2) == 221, "DiscNetCfg layout");
static_assert(offsetof(DiscNetCfg, set_address) == 225, "DiscNetCfg layout");
static_assert(offsetof(DiscNetCfg, set_name) == 226, "DiscNetCfg layout");
static_assert(offsetof(DiscNetCfg, set_dns_a) == 227, "DiscNetCfg layout");
static_assert(offsetof(DiscNetCfg, set_dns_b) == 228, "DiscNetCfg layout");

namespace zamp {

// Length of a text field read up to its first zero byte, never past the field.
template <std::size_t N>
std::size_t FieldTextLength(const char (&field)[N]) {
  std::size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return n;
}

// Stores text from the start of a field: zero-terminated when shorter than
// the field, the rest of the field cleared.  Longer text is cut to the field.
template <std::size_t N>
void StoreFieldText(char (&field)[N], const char* text, std::size_t length) {
  std::size_t n = length < N ? length : N;
  for (std::size_t i = 0; i < N; ++i) field[i] = i < n ? text[i] : '\0';
}

}  // namespace zamp
