// The rest of a PTZ reply that did not fit the small reply buffer.  Left on
// the kept connection, it would be read as the next request's reply, so it
// is read and thrown away, up to the reply's end and within bounds.
#pragma once

#include <cstddef>

namespace velmora {

struct ReplyRestBounds {
  std::size_t maxBytes;  // beyond the bytes already received
  int totalMs;           // for all of it, however the camera trickles
};

// head holds the first headBytes bytes of the reply, as the request read
// them.  True when the reply was complete already or its rest has now been
// read: its Content-Length reached exactly.  False when the end cannot be
// found within the bounds, the camera sent more than it announced, or the
// reply has no length (it ends only with the connection): the connection
// then carries bytes of no request and must not be used again.
bool ConsumeReplyRest(int socket, const char* head, std::size_t headBytes,
                      const ReplyRestBounds& bounds);

}  // namespace velmora
