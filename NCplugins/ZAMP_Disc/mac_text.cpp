/*
 * Converts between MAC texts and the 8-byte field, where a six-pair address leaves the last two
 * bytes zero. There are two readers: ReadMacText stops at the first field it cannot read, while
 * MacFromIdentityText reads each part on its own. IsMacText is the strict test for callers that
 * must not act on a partly read address.
 */
#include "mac_text.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zamp {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

MacBytes ReadMacText(const char* text) {
  MacBytes mac{};
  if (text == nullptr) return mac;
  const std::size_t fields = std::strlen(text) == 17 ? 6 : 8;
  const char* p = text;
  for (std::size_t i = 0; i < fields; ++i) {
    if (i > 0) {
      if (*p != ':') break;
      ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    // The terminating zero is no hex digit, so the scan cannot run past the end of the text.
    // "0:1b:" gives 00 and 1b, then stops.
    int d = HexDigit(*p);
    if (d < 0) break;
    int value = d;
    ++p;
    d = HexDigit(*p);
    if (d >= 0) {
      value = value * 16 + d;
      ++p;
    }
    mac[i] = static_cast<uint8_t>(value);
  }
  return mac;
}

bool IsMacText(const char* text) {
  if (text == nullptr) return false;
  const std::size_t n = std::strlen(text);
  if (n != 17 && n != 23) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // Each pair and its colon take three characters, so the colons fall at indexes 2, 5, 8 and so
    // on.
    const bool separator = i % 3 == 2;
    if (separator ? text[i] != ':' : HexDigit(text[i]) < 0) return false;
  }
  return true;
}

std::string FormatMac(const uint8_t* mac8) {
  const std::size_t pairs = (mac8[6] == 0 && mac8[7] == 0) ? 6 : 8;
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < pairs; ++i) {
    std::snprintf(buf, sizeof buf, i == 0 ? "%02x" : ":%02x", mac8[i]);
    out += buf;
  }
  return out;
}

MacBytes MacFromIdentityText(const std::string& text) {
  MacBytes mac{};
  std::vector<std::string> parts;
  boost::algorithm::split(parts, text, boost::algorithm::is_any_of(":"));
  for (std::size_t i = 0; i < parts.size() && i < mac.size(); ++i) {
    // A part that is not hexadecimal gives 0, and "1ff" keeps only 0xff.
    mac[i] = static_cast<uint8_t>(std::strtoul(parts[i].c_str(), nullptr, 16));
  }
  return mac;
}

}  // namespace zamp
