/*
 * Builds the datagram that sets a device's network configuration. The login item always comes
 * first; the address, name and DNS items follow only if their flags in the settings are set. The
 * caller's buffer must be zeroed beforehand, because short login texts and unset address bytes are
 * left untouched.
 */
#include "net_cfg_message.h"

#include <cstring>
#include <string>

#include "datagram_writer.h"
#include "text_rules.h"

namespace zamp {
namespace {

constexpr std::size_t kFirstNameMax = 16;
constexpr std::size_t kSecondNameMax = 64;

void CopyLoginText(uint8_t* field, const char* text) {
  if (text == nullptr) return;
  std::size_t n = 0;
  while (n < kLoginTextMax && text[n] != '\0') ++n;
  std::memcpy(field, text, n);
}

void AppendName(DatagramWriter& w, const std::string& name, std::size_t maxLength) {
  // The count includes a terminating zero. A 20-character name with limit 16 gives length 16 and
  // 15 characters; with limit 64 it gives 24 and 20.
  const std::size_t rounded = RoundUp4(name.size() + 1);
  const std::size_t length = rounded < maxLength ? rounded : maxLength;
  const std::size_t chars = name.size() < maxLength - 1 ? name.size() : maxLength - 1;
  w.Append(TLV_NAME, static_cast<uint16_t>(length), name.data(), chars);
}

void AppendAddressValue(DatagramWriter& w, uint16_t type, uint32_t value_net) {
  w.Append(type, kDnsLength, &value_net, 4);
}

}  // namespace

std::size_t BuildNetCfgMessage(uint8_t* buffer, const char* user, const char* password,
                               const uint8_t* target_mac8, const uint8_t* address_mac8,
                               const DiscNetCfg& s) {
  DatagramWriter w(buffer, kNetCfgBufferSize, PKT_SET_NET_CFG, target_mac8);

  uint8_t* login = w.Append(TLV_LOGIN, kLoginLength);
  CopyLoginText(login, user);
  CopyLoginText(login + kLoginFieldSize, password);

  if (s.set_address) {
    uint8_t* a = w.Append(TLV_ADDRESS, kAddressLength, address_mac8, kMacFieldSize);
    if (s.use_dhcp) {
      const uint8_t mode[4] = {1, 0, 0, 0};
      // The address, mask and gateway stay zero under DHCP.
      w.Append(TLV_ADDRESS_MODE, kAddressModeLength, mode, sizeof mode);
    } else {
      const uint32_t ip = s.ip, mask = s.mask, gateway = s.gateway;
      std::memcpy(a + 8, &ip, 4);
      std::memcpy(a + 12, &mask, 4);
      std::memcpy(a + 16, &gateway, 4);
    }
  }
  if (s.set_name) {
    std::string name(s.device_name, FieldTextLength(s.device_name));
    remove_control_chars(name);
    AppendName(w, name, kFirstNameMax);
    // Names of 16 characters or more do not fit the first item with their terminator, so a second,
    // longer item follows the cut one.
    if (name.size() + 1 > kFirstNameMax) AppendName(w, name, kSecondNameMax);
  }
  if (s.set_dns_a || s.set_dns_b) {
    const uint32_t dns1 = s.dns1, dns2 = s.dns2;
    // A zero address is left out when the other one is set; if both are zero, both are sent as
    // zeros.
    if (dns1 != 0 || dns2 == 0) AppendAddressValue(w, TLV_DNS, dns1);
    if (dns2 != 0 || dns1 == 0) AppendAddressValue(w, TLV_DNS, dns2);
  }
  return w.size();
}

}  // namespace zamp
