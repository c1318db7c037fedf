/*
 * Byte filter and address formatting for the texts put into device records.
 */
#include "text_rules.h"

#include <algorithm>
#include <cstdio>

namespace zamp {

bool is_control_char(unsigned char c) { return c < 0x20 || c >= 0x80; }

void remove_control_chars(std::string& text) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) { return is_control_char(static_cast<unsigned char>(c)); }),
             text.end());
}

std::string DottedAddress(const unsigned char* b) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buf;
}

}  // namespace zamp
