/*
 * Cuts a URL into its parts from left to right: scheme, credentials, host with port, path. The
 * credentials are erased from the remaining text before the host is looked for, so their colon is
 * not taken for the one before the port. The parts collect in a local HttpUrl, and *out changes
 * only when the whole URL is accepted.
 */
#include "http/http_url.h"

#include "http/url_template.h"

#include <boost/algorithm/string/predicate.hpp>

namespace nc::http {

namespace {

// The value of the port text's leading digits; false for none, 0 or above 65535.
bool ParsePort(const std::string& text, uint16_t* port) {
  uint32_t value = 0;
  size_t digits = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Tested after each digit, so value cannot wrap however long the text is; "80x" stops at the x
    // and gives 80.
    if (value > 65535) return false;
    ++digits;
  }
  if (digits == 0 || value == 0) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

bool ParseHttpUrl(const std::string& url, HttpUrl* out) {
  if (HasControlCharacter(url)) return false;
  HttpUrl u;
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return false;
  u.scheme = url.substr(0, schemeEnd);
  std::string rest = url.substr(schemeEnd + 3);

  size_t slash = rest.find('/');
  const size_t at = rest.find('@');
  if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
    const size_t colon = rest.find(':');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
      // The first colon decides: "bob:pw@cam:81" goes on to port 81, while "bob@cam:81" is refused
      // here.
      if (colon > at) return false;
      u.user = rest.substr(0, colon);
      u.password = rest.substr(colon + 1, at - colon - 1);
      u.hasPassword = true;
    } else {
      u.user = rest.substr(0, at);
    }
    u.hasUser = true;
    rest.erase(0, at + 1);
    // The erase shifted the text, so the old slash offset no longer holds.
    slash = rest.find('/');
  }

  const size_t colon = rest.find(':');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
    u.host = rest.substr(0, colon);
    const std::string portText =
        rest.substr(colon + 1, slash == std::string::npos ? std::string::npos : slash - colon - 1);
    if (!ParsePort(portText, &u.port)) return false;
  } else {
    u.host = rest.substr(0, slash);
    u.port = 80;
  }
  u.path = slash == std::string::npos ? std::string() : rest.substr(slash);

  if (!boost::algorithm::iequals(u.scheme, "http") || u.host.empty()) return false;
  *out = std::move(u);
  return true;
}

}  // namespace nc::http
