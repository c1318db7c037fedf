/*
 * Builds replies as plain data: timed pieces, an optional function that keeps writing after them,
 * and what happens to the connection at the end. The factories start from a default Reply and fill
 * in only what differs, and Http and StallAfterHeader both end in Raw. Nothing is sent here; the
 * scripts act only through the ReplyStream they are handed when they run.
 */
#include "camsim/sim_reply.h"

#include <algorithm>
#include <chrono>

namespace camsim {

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Any other status still gets a non-empty phrase, so 503 becomes "503 Status" in the status
    // line.
    default: return "Status";
  }
}

Reply Reply::Raw(std::string bytes, ReplyEnd end) {
  Reply r;
  r.pieces.push_back({0, std::move(bytes)});
  r.end = end;
  return r;
}

// Content-Length is appended after the given headers and counts the body's bytes, so a caller who
// also passes that header sends it twice. An empty body is announced as 0.
Reply Reply::Http(int status, const std::string& body, const HeaderList& headers, ReplyEnd end,
                  const std::string& version) {
  std::string text = version + " " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
  for (const auto& h : headers) text += h.first + ": " + h.second + "\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  text += body;
  return Raw(std::move(text), end);
}

Reply Reply::Pieces(std::vector<ReplyPiece> pieces, ReplyEnd end) {
  Reply r;
  r.pieces = std::move(pieces);
  r.end = end;
  return r;
}

Reply Reply::NeverAnswer() {
  Reply r;
  r.end = ReplyEnd::Hold;
  return r;
}

Reply Reply::ResetConnection() {
  Reply r;
  r.end = ReplyEnd::Reset;
  return r;
}

Reply Reply::Trickle(std::string head, int intervalMs, int forMs) {
  Reply r;
  // The lambda owns its copy of head, because it runs long after this call has returned.
  r.stream = [head = std::move(head), intervalMs, forMs](ReplyStream& out) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(forMs);
    for (size_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
      // i counts the bytes written so far: with head "AB" the client gets 'A', 'B' and then 'x'
      // until the deadline.
      const char byte = i < head.size() ? head[i] : 'x';
      if (!out.Write(std::string(1, byte)) || !out.Wait(intervalMs)) return;
    }
  };
  return r;
}

Reply Reply::StallAfterHeader(std::string header) { return Raw(std::move(header), ReplyEnd::Hold); }

Reply Reply::Flood(std::string head, size_t bodyBytes) {
  Reply r;
  r.pieces.push_back({0, std::move(head)});
  r.stream = [bodyBytes](ReplyStream& out) {
    const std::string chunk(64 * 1024, 'x');
    for (size_t sent = 0; sent < bodyBytes; sent += chunk.size()) {
      // The last chunk is cut to what is left: 100000 bytes go out as 65536 and then 34464.
      const size_t n = std::min(chunk.size(), bodyBytes - sent);
      if (!out.Write(chunk.substr(0, n))) return;
    }
  };
  return r;
}

// Works on a copy, so one scripted reply can serve both whole and cut short.
Reply Reply::CloseAfter(long bytes) const {
  Reply r = *this;
  r.closeAfterBytes = bytes;
  return r;
}

// Covers the pieces only: delays, closeAfterBytes and whatever stream would write are left out, so
// a Trickle reply yields "".
std::string Reply::Bytes() const {
  std::string all;
  for (const auto& p : pieces) all += p.bytes;
  return all;
}

}  // namespace camsim
