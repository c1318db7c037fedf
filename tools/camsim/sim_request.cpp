/*
 * Takes the text of a received request apart. RequestHeaderEnd finds where the header stops in a
 * growing buffer, ParseRequestHead fills a Request from the bytes before that point, and
 * RequestBodyLength then reads from the parsed headers how many body bytes follow. The parser is
 * lenient: it accepts bare line feeds and skips lines it cannot use instead of failing.
 */
#include "camsim/sim_request.h"

#include <strings.h>

#include <cstdlib>

namespace camsim {

std::string Request::Header(const std::string& name) const {
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
  }
  return std::string();
}

size_t Request::HeaderCount(const std::string& name) const {
  size_t n = 0;
  // The comparison yields 0 or 1, so the sum counts repeated headers, which Header alone would
  // hide.
  for (const auto& h : headers) n += strcasecmp(h.first.c_str(), name.c_str()) == 0;
  return n;
}

std::string Request::Path() const {
  std::string path = target.substr(0, target.find('?'));
  // An absolute target ("rtsp://host:554/stream") names its path behind the authority.
  const size_t scheme = path.find("://");
  if (scheme != std::string::npos && path.find('/') > scheme) {
    const size_t slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  return path;
}

size_t RequestHeaderEnd(const std::string& buffer) {
  const size_t crlf = buffer.find("\r\n\r\n");
  const size_t lf = buffer.find("\n\n");
  // Whichever blank line comes first ends the header, so a body that contains the other form does
  // not move the end. "A\n\nB\r\n\r\n" gives 3.
  if (crlf != std::string::npos && (lf == std::string::npos || crlf + 1 <= lf)) return crlf + 4;
  if (lf != std::string::npos) return lf + 2;
  return 0;
}

// Adds to out without clearing it, so out should be a fresh Request.
void ParseRequestHead(const std::string& raw, size_t headerEnd, Request* out) {
  const std::string head = raw.substr(0, headerEnd);
  size_t lineStart = 0;
  bool first = true;
  while (lineStart < head.size()) {
    size_t lineEnd = head.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = head.size();
    std::string line = head.substr(lineStart, lineEnd - lineStart);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lineStart = lineEnd + 1;
    // Skips the blank line that ends the header, and also any blank lines ahead of the request
    // line.
    if (line.empty()) continue;
    if (first) {
      first = false;
      const size_t s1 = line.find(' ');
      const size_t s2 = s1 == std::string::npos ? std::string::npos : line.find(' ', s1 + 1);
      out->method = line.substr(0, s1);
      // For "GET /a HTTP/1.0", s1 is 3 and s2 is 6, so the target is the 2 characters from 4.
      // Without a second space the target runs to the end of the line and version stays as it was.
      if (s1 != std::string::npos) out->target = line.substr(s1 + 1, s2 == std::string::npos ? s2 : s2 - s1 - 1);
      if (s2 != std::string::npos) out->version = line.substr(s2 + 1);
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t v = line.find_first_not_of(" \t", colon + 1);
    out->headers.emplace_back(line.substr(0, colon), v == std::string::npos ? "" : line.substr(v));
  }
}

long RequestBodyLength(const Request& request) {
  const std::string value = request.Header("Content-Length");
  // Header returns "" for a missing header and for an empty one, so both mean no body.
  if (value.empty()) return 0;
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || n < 0) return -1;
  return n;
}

}  // namespace camsim
