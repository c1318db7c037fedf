// The parts of a camera URL: "http://[user[:password]@]host[:port][/path?query]".
#pragma once

#include <cstdint>
#include <string>

namespace nc::http {

// Longest URL, and longest user or password, that a request accepts.
constexpr size_t kMaxUrlLength = 1024;
constexpr size_t kMaxCredentialLength = 511;

struct HttpUrl {
  std::string scheme;
  std::string host;
  uint16_t port = 80;
  std::string path;  // from the "/" behind the host on, query included; may be empty
  // Credentials written in the URL; they replace the caller's for Basic only.
  bool hasUser = false;
  std::string user;
  bool hasPassword = false;
  std::string password;
};

// Splits the URL; false for a URL the client refuses: no "://", a scheme
// other than "http" (any case), an empty host, a port of 0, above 65535 or
// without digits, a ":" behind the "@" of the credentials, or a control
// character anywhere.  The credentials part ends at the first "/" behind the
// scheme, so an "@" in the path never names the host.
bool ParseHttpUrl(const std::string& url, HttpUrl* out);

}  // namespace nc::http
