/*
 * Drains the unread part of an HTTP reply from a socket so that the connection can carry another
 * request. Each pass of one loop checks the end of the reply, then the byte limit, then the
 * deadline, and only then waits and reads. Until the header is complete its bytes are collected
 * and parsed again; after that, body bytes are only counted.
 */
#include "ptz_reply.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "http/http_reply.h"
#include "http/socket_io.h"

namespace velmora {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::size_t kPieceBytes = 4096;

}  // namespace

bool ConsumeReplyRest(int socket, const char* head, std::size_t headBytes,
                      const ReplyRestBounds& bounds) {
  // The header is kept until its end is found (its Content-Length may lie
  // beyond the head); the body is only counted.
  std::string header(head, headBytes);
  nc::http::ReplyProgress progress(true);
  progress.Update(header.data(), header.size());
  std::size_t received = headBytes;
  const std::size_t limit = headBytes + bounds.maxBytes;
  // Fixed once before the loop, so a camera that sends a few bytes at a time does not extend it.
  const SteadyClock::time_point deadline =
      SteadyClock::now() + std::chrono::milliseconds(bounds.totalMs);
  char piece[kPieceBytes];
  for (;;) {
    const bool headerDone = progress.headerLength() != 0;
    if (headerDone && !progress.totalKnown()) return false;
    // Tested before the limit, so a reply that ends exactly at the limit still succeeds. More
    // bytes than announced give false.
    if (headerDone && static_cast<int64_t>(received) >= progress.total())
      return static_cast<int64_t>(received) == progress.total();
    if (received >= limit) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - SteadyClock::now());
    if (left.count() <= 0) return false;
    if (nc::http::WaitReadable(socket, static_cast<int>(left.count())) !=
        nc::http::WaitResult::Ready) {
      return false;
    }
    // Never past the announced end: bytes behind it belong to no request.
    std::size_t room = std::min(sizeof piece, limit - received);
    if (headerDone) {
      const int64_t rest = progress.total() - static_cast<int64_t>(received);
      // With a total of 5000 and 4500 received, room shrinks to 500. Before the header is complete
      // the end is unknown, and a read may pass it; the equality test above then catches that.
      if (rest < static_cast<int64_t>(room)) room = static_cast<std::size_t>(rest);
    }
    const long n = nc::http::ReceiveSome(socket, piece, room);
    if (n <= 0) return false;
    received += static_cast<std::size_t>(n);
    if (!headerDone) {
      header.append(piece, static_cast<std::size_t>(n));
      progress.Update(header.data(), header.size());
    }
  }
}

}  // namespace velmora
