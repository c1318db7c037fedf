// What the bytes of a camera's reply received so far say: where the header
// ends, how long the whole reply is, and whether it is a Digest challenge.
// Every reply is untrusted; nothing here reads outside [0, received).
#pragma once

#include <cstddef>
#include <cstdint>

namespace nc::http {

// Offset of the body: the first "\r\n\r\n" plus 4, or, when there is none,
// the first "\n\n" plus 2; 0 when neither has arrived.
size_t FindHeaderEnd(const char* data, size_t length);

// Follows one reply as its pieces arrive into one buffer.
class ReplyProgress {
 public:
  // findHeaderEnd false: the bytes are the continuation of a reply whose
  // header an earlier call read, so there is no header to look for.
  explicit ReplyProgress(bool findHeaderEnd) : findHeaderEnd_(findHeaderEnd) {}

  // The buffer now holds `received` bytes of the reply from offset 0.
  void Update(const char* data, size_t received);

  size_t headerLength() const { return headerLength_; }
  // True once the header's "Content-Length: " value, counted behind the
  // header, has been received.
  bool Complete(size_t received) const { return totalKnown_ && static_cast<int64_t>(received) >= total_; }
  bool totalKnown() const { return totalKnown_; }
  int64_t total() const { return total_; }

 private:
  bool findHeaderEnd_;
  size_t headerLength_ = 0;
  bool headerSearched_ = false;
  size_t scanned_ = 0;
  bool totalKnown_ = false;
  int64_t total_ = 0;
};

// A reply is a Digest challenge when it holds "HTTP/1.1 401" or "HTTP/1.0
// 401" and "WWW-Authenticate: Digest".  *statusOffset is where the first of
// the two status texts (in that order) stands.
bool FindDigestChallenge(const char* data, size_t length, size_t* statusOffset);

// True when the reply from its status line on says "Connection: close".
bool ChallengeClosesConnection(const char* data, size_t length, size_t statusOffset);

}  // namespace nc::http
