// One request as a simulated camera received it, and the connection it came on.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace camsim {

using Clock = std::chrono::steady_clock;

struct Request {
  int connection = 0;  // 1-based id of the connection within the camera
  int index = 0;       // 0-based position within that connection
  uint16_t localPort = 0;
  std::string raw;     // the exact bytes, header and body
  std::string method, target, version;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, duplicates kept
  std::string body;
  Clock::time_point receivedAt{};  // its last byte arrived
  Clock::time_point repliedAt{};   // the reply's last byte went out (or the connection ended)
  bool authorized = true;          // passed the camera's authorization check
  std::string authProblem;         // why not, when it did not

  // The first header of that name (any case), or "".
  std::string Header(const std::string& name) const;
  size_t HeaderCount(const std::string& name) const;
  // The target without its query, and without scheme and authority when the
  // target is absolute ("rtsp://host:554/media" -> "/media").
  std::string Path() const;
};

struct ConnectionRecord {
  int id = 0;
  uint16_t localPort = 0;
  Clock::time_point openedAt{};
  Clock::time_point closedAt{};
  bool closed = false;
  std::string received;  // every byte the client sent, in order
  std::vector<Request> requests;
};

// Where the request header that starts the buffer ends (behind "\r\n\r\n" or
// "\n\n"), or 0 when it has not ended yet.
size_t RequestHeaderEnd(const std::string& buffer);

// Splits the request line and the header lines of raw[0, headerEnd).
void ParseRequestHead(const std::string& raw, size_t headerEnd, Request* out);

// The request's body length from its Content-Length header (0 without one,
// -1 for a value that is no number).
long RequestBodyLength(const Request& request);

}  // namespace camsim
