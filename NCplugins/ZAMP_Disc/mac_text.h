// MAC addresses as texts: the host's forms (six or eight hexadecimal pairs
// joined by ':') and the 8-byte field the datagrams carry.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zamp {

using MacBytes = std::array<uint8_t, 8>;

// Reads a host MAC text leniently: six fields when the text is 17 characters
// long, else eight; each field at most two hexadecimal digits after optional
// blanks, separated by ':'.  Reading stops at the first field that cannot be
// read; every field not read is 0.
MacBytes ReadMacText(const char* text);

// True for exactly six or eight two-digit hexadecimal pairs joined by ':'
// (17 or 23 characters).
bool IsMacText(const char* text);

// Lowercase pairs joined by ':', six pairs when bytes 6 and 7 are zero.
std::string FormatMac(const uint8_t* mac8);

// The identity's MAC text split at ':', each of the first eight parts read as
// a hexadecimal number whose low byte is kept; missing parts give 0.
MacBytes MacFromIdentityText(const std::string& text);

}  // namespace zamp
