// Texts from datagrams keep only the printable 7-bit bytes 0x20 to 0x7F.
#pragma once

#include <string>

namespace zamp {

bool is_control_char(unsigned char c);

// Erases every control byte from the text, in place.
void remove_control_chars(std::string& text);

// Dotted text of an address given as its four bytes in network order.
std::string DottedAddress(const unsigned char* bytes4);

}  // namespace zamp
