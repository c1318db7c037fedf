// Numbers as document text, the same under every process locale (no
// grouping, "." as the decimal point): a host may run under any locale.
#pragma once

#include <charconv>
#include <string>
#include <system_error>

namespace quillon_mtd {

template <typename Integer>
void AppendDecimal(std::string& out, Integer value) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// At most 6 significant digits, fixed or exponent form as printf's %g
// chooses: 0, 12.5, 33.3333, 100, 1.234e-05.
inline void AppendGeneral(std::string& out, double value) {
  char buf[32];
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  out.append(buf, r.ptr);
}

}  // namespace quillon_mtd
