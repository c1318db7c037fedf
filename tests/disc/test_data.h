// Test data helpers: golden bytes written as hexadecimal text
// ("50 4D 41 5A ...", with 'text' for runs of characters) so that a table
// case reads like the datagram, addresses, and host identity records.
#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disc_records.h"

namespace disctest {

// Pairs of hex digits; blanks are ignored; '...' inserts the characters
// between the quotes; zN inserts N zero bytes.
inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ' || c == '\n') {
      ++i;
    } else if (c == '\'') {
      const std::size_t end = text.find('\'', i + 1);
      out.insert(out.end(), text.begin() + static_cast<long>(i) + 1, text.begin() + static_cast<long>(end));
      i = end + 1;
    } else if (c == 'z') {
      std::size_t j = i + 1;
      std::size_t n = 0;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') n = n * 10 + static_cast<std::size_t>(text[j++] - '0');
      out.insert(out.end(), n, 0);
      i = j;
    } else {
      out.push_back(static_cast<uint8_t>(digit(c) * 16 + digit(text[i + 1])));
      i += 2;
    }
  }
  return out;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ' ';
    s += d[bytes[i] >> 4];
    s += d[bytes[i] & 15];
  }
  return s;
}

// Network-order value of a dotted address.
inline uint32_t Ip(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

// An identity whose first interface has one address entry.
inline DiscDeviceInfo IdentityWithAddress(const char* mac, const char* address, const char* gateway, int32_t mode) {
  DiscDeviceInfo id;
  id.reset();
  id.interface_count = 1;
  std::strcpy(id.interfaces[0].mac, mac);
  std::strcpy(id.interfaces[0].addresses[0].address, address);
  std::strcpy(id.interfaces[0].addresses[0].gateway, gateway);
  id.interfaces[0].addresses[0].address_mode = mode;
  return id;
}

}  // namespace disctest
