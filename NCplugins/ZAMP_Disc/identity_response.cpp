/*
 * Turns the host's identity record into one reply datagram for a given local address.
 * BuildIdentityResponse first looks for the address entry with the same text and builds nothing
 * without one. It then appends items through a DatagramWriter over a zeroed stack buffer: address
 * and address mode in each reply, the others only where the record holds a value. The helpers cut
 * and split the record's texts and yield addresses and masks in network order, ready to be copied
 * byte for byte.
 */
#include "identity_response.h"

#include <arpa/inet.h>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cstring>

#include "datagram_writer.h"
#include "mac_text.h"

namespace zamp {
namespace {

// With all optional items present the reply takes 228 bytes: the 28-byte header, then for each
// item its value length plus a 4-byte item header. The largest is the info text with 104.
constexpr std::size_t kResponseBuffer = 500;
constexpr std::size_t kMaxInterfaces = 5;
constexpr std::size_t kAddressesPerInterface = 10;
constexpr std::size_t kNameMax = 16;

template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, FieldTextLength(field));
}

std::string UpToSlash(const std::string& text) { return text.substr(0, text.find('/')); }

// Empty parts are kept: "10..1" gives three parts, and an empty text gives one.
std::vector<std::string> DotParts(const std::string& text) {
  std::vector<std::string> parts;
  boost::algorithm::split(parts, text, boost::algorithm::is_any_of("."));
  return parts;
}

// The address made of the first four dotted parts, network order; 0 when
// they do not form an IPv4 address.
uint32_t AddressOfFirstFour(const std::vector<std::string>& parts) {
  const std::string text = parts[0] + "." + parts[1] + "." + parts[2] + "." + parts[3];
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1 ? a.s_addr : 0;
}

void AppendAddress(DatagramWriter& w, uint32_t value_net) {
  w.Append(TLV_DNS, kDnsLength, &value_net, 4);
}

}  // namespace

uint32_t MaskFromPrefixText(const std::string& prefix) {
  if (prefix.empty() || prefix.size() > 2) return 0;
  unsigned p = 0;
  for (char c : prefix) {
    if (c < '0' || c > '9') return 0;
    p = p * 10 + static_cast<unsigned>(c - '0');
  }
  if (p > 32) return 0;
  // Prefix 24 gives ~0u << 8, which is 0xFFFFFF00. Prefix 0 has its own case because shifting a
  // 32-bit value by 32 is undefined.
  const uint32_t host = p == 0 ? 0u : ~0u << (32 - p);
  return htonl(host);
}

std::vector<uint8_t> BuildIdentityResponse(const DiscDeviceInfo& id, const std::string& local_ip_text,
                                           uint32_t local_ip, const uint8_t* source_id8) {
  uint8_t buffer[kResponseBuffer] = {};
  DatagramWriter w(buffer, sizeof buffer, PKT_REPLY, source_id8);

  const std::size_t interfaces = id.interface_count < kMaxInterfaces ? id.interface_count : kMaxInterfaces;
  const DiscInterface* itf = nullptr;
  const DiscAddress* match = nullptr;
  for (std::size_t i = 0; i < interfaces && match == nullptr; ++i) {
    for (std::size_t j = 0; j < kAddressesPerInterface; ++j) {
      if (UpToSlash(FieldText(id.interfaces[i].addresses[j].address)) == local_ip_text) {
        itf = &id.interfaces[i];
        match = &itf->addresses[j];
        break;
      }
    }
  }
  if (match == nullptr) return {};

  uint8_t* a = w.Append(TLV_ADDRESS, kAddressLength);
  const MacBytes mac = MacFromIdentityText(FieldText(itf->mac));
  std::memcpy(a, mac.data(), mac.size());
  std::memcpy(a + 8, &local_ip, 4);
  const std::string address = FieldText(match->address);
  const std::size_t slash = address.find('/');
  const uint32_t mask = slash == std::string::npos ? 0 : MaskFromPrefixText(address.substr(slash + 1));
  std::memcpy(a + 12, &mask, 4);
  const std::vector<std::string> gw = DotParts(UpToSlash(FieldText(match->gateway)));
  const uint32_t gateway = gw.size() >= 4 ? AddressOfFirstFour(gw) : 0;
  std::memcpy(a + 16, &gateway, 4);

  const int32_t mode = match->address_mode;
  // Mode 1 gives the bytes 1, 0x02, mode 2 gives 0, 0x04, and any other value, -1 included, gives
  // zeros.
  const uint8_t modeBytes[4] = {static_cast<uint8_t>(mode == 1 ? 1 : 0),
                                static_cast<uint8_t>(mode == 1 ? kModeFlag1 : mode == 2 ? kModeFlag2 : 0), 0, 0};
  w.Append(TLV_ADDRESS_MODE, kAddressModeLength, modeBytes, 4);

  if (id.modelno != -1 && id.sub_modelno != -1) {
    uint8_t* m = w.Append(TLV_MODEL, kModelLength);
    WriteLe16(m, static_cast<uint16_t>(id.modelno));
    WriteLe16(m + 2, static_cast<uint16_t>(id.sub_modelno));
  }
  const std::size_t nameLength = FieldTextLength(id.device_name);
  if (nameLength > 0) {
    // A 5-character name gets a value length of 8; anything from 13 characters up gets 16.
    const std::size_t length = RoundUp4(nameLength) < kNameMax ? RoundUp4(nameLength) : kNameMax;
    w.Append(TLV_NAME, static_cast<uint16_t>(length), id.device_name, nameLength);
  }
  const std::string dns1 = FieldText(id.dns[0]);
  if (!dns1.empty()) {
    const std::vector<std::string> parts = DotParts(dns1);
    if (parts.size() >= 4) AppendAddress(w, AddressOfFirstFour(parts));
  }
  const std::string dns2 = FieldText(id.dns[1]);
  if (!dns2.empty()) {
    const std::vector<std::string> parts = DotParts(dns2);
    if (parts.size() == 4) AppendAddress(w, AddressOfFirstFour(parts));
  }
  const std::size_t infoLength = FieldTextLength(id.info_text);
  if (infoLength > 0) {
    w.Append(TLV_INFO_TEXT, static_cast<uint16_t>(RoundUp4(infoLength)), id.info_text, infoLength);
  }
  // One present number is enough to send all three; an absent one then goes out as 0xFFFF, the low
  // half of -1.
  if (id.triple_a != -1 || id.triple_b != -1 || id.triple_c != -1) {
    uint8_t* t = w.Append(TLV_WORD_TRIPLE, kWordTripleLength);
    WriteLe16(t, static_cast<uint16_t>(id.triple_a));
    WriteLe16(t + 4, static_cast<uint16_t>(id.triple_b));
    WriteLe16(t + 6, static_cast<uint16_t>(id.triple_c));
  }
  if (id.dword_value != -1) {
    uint8_t* d = w.Append(TLV_DWORD_VALUE, kDwordValueLength);
    WriteLe32(d, static_cast<uint32_t>(id.dword_value));
  }
  return std::vector<uint8_t>(buffer, buffer + w.size());
}

}  // namespace zamp
