// One GET to a camera CGI over a one-shot connection, with Digest when the
// camera asks for it, into a reply buffer of a fixed capacity.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct CgiReply {
  std::vector<char> buffer;  // zero-filled, capacity bytes, the reply NUL-terminated in it
  int length = 0;            // reply bytes received
  int headerLength = 0;      // offset of the body, 0 when no header end was seen

  std::string_view Bytes() const { return std::string_view(buffer.data(), length); }
};

// True when the exchange worked and at least one byte came back.  The
// connection is closed afterwards in every case.
bool CgiGet(const std::string& url, const char* user, const char* password, int capacity,
            int delayMs, int timeoutMs, CgiReply* reply);

// The URL of the camera's libcurl requests and of its configuration backup:
// "http://", the IP text, ":" and the port unless it is 0 or 80, the path.
std::string CameraRequestUrl(const std::string& ipText, uint16_t port, const char* path);

}  // namespace velmora
