#include "http/http_reply.h"

#include "http/url_template.h"

#include <cstring>

namespace nc::http {

namespace {

constexpr size_t kMaxContentLengthDigits = 16;

const char* Find(const char* data, size_t length, const char* text) {
  if (length > static_cast<size_t>(INT32_MAX)) length = INT32_MAX;
  return FindInBuffer(data, static_cast<int>(length), text);
}

// The decimal value as atoi reads it: blanks, an optional sign, digits.
int64_t LeadingDecimal(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int64_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  return negative ? -value : value;
}

}  // namespace

size_t FindHeaderEnd(const char* data, size_t length) {
  if (const char* crlf = Find(data, length, "\r\n\r\n")) return static_cast<size_t>(crlf - data) + 4;
  if (const char* lf = Find(data, length, "\n\n")) return static_cast<size_t>(lf - data) + 2;
  return 0;
}

void ReplyProgress::Update(const char* data, size_t received) {
  if (!findHeaderEnd_) return;
  if (headerLength_ == 0 && received > scanned_) {
    // Neither end was in the bytes already scanned, so any end overlaps the
    // new ones; "\r\n\r\n" still wins over an earlier "\n\n".
    const size_t from = scanned_ > 3 ? scanned_ - 3 : 0;
    if (const char* crlf = Find(data + from, received - from, "\r\n\r\n")) {
      headerLength_ = static_cast<size_t>(crlf - data) + 4;
    } else if (const char* lf = Find(data + from, received - from, "\n\n")) {
      headerLength_ = static_cast<size_t>(lf - data) + 2;
    }
    scanned_ = received;
  }
  // The total counts from the end of the header, so it is fixed only once
  // the header is complete, and only from the header's own lines.
  if (headerSearched_ || headerLength_ == 0) return;
  headerSearched_ = true;
  static const char kKey[] = "Content-Length: ";
  const char* key = Find(data, headerLength_, kKey);
  if (key == nullptr) return;
  const char* value = key + sizeof kKey - 1;
  const char* headerEnd = data + headerLength_;
  const char* lineEnd = Find(value, static_cast<size_t>(headerEnd - value), "\n");
  if (lineEnd == nullptr || static_cast<size_t>(lineEnd - value) >= kMaxContentLengthDigits) return;
  total_ = LeadingDecimal(value, lineEnd) + static_cast<int64_t>(headerLength_);
  totalKnown_ = true;
}

bool FindDigestChallenge(const char* data, size_t length, size_t* statusOffset) {
  const char* status = Find(data, length, "HTTP/1.1 401");
  if (status == nullptr) status = Find(data, length, "HTTP/1.0 401");
  if (status == nullptr || Find(data, length, "WWW-Authenticate: Digest") == nullptr) return false;
  *statusOffset = static_cast<size_t>(status - data);
  return true;
}

bool ChallengeClosesConnection(const char* data, size_t length, size_t statusOffset) {
  if (statusOffset >= length) return false;
  return Find(data + statusOffset, length - statusOffset, "Connection: close") != nullptr;
}

}  // namespace nc::http
