// The credentials of the first request of a Digest exchange (the probe).
// Until a camera has answered with a Digest challenge the probe carries Basic
// credentials, as Basic-only cameras need; once it has, the probe goes
// without any, so that the password never again crosses in Base64 to a
// camera that only takes Digest, and the exchange still takes two round
// trips.  Cameras are remembered by host and port for the whole process (the
// way curl remembers a host's authentication), so every device and request
// of the same camera profits; the memory is bounded.
#pragma once

#include <cstddef>
#include <string>

namespace nc::http {

class DigestProbe {
 public:
  // mayGoBare false: the probe carries the caller's credentials whatever is
  // remembered (the repeat after a bare probe was refused).
  DigestProbe(const char* url, bool mayGoBare);

  const char* User(const char* user) const { return bare_ ? "" : user; }
  const char* Password(const char* password) const { return bare_ ? "" : password; }

  // After the probe's reply: remembers a camera that challenged.  True when
  // a bare probe was refused without a Digest challenge (the camera asks for
  // Basic now): the camera is forgotten and the exchange must start again
  // with credentials.
  bool AfterReply(bool digestChallenge, const char* reply, size_t length);

 private:
  std::string camera_;  // "host:port", empty for a URL that does not parse
  bool bare_ = false;
};

}  // namespace nc::http
