// The AVI reader's bytes from the recording download: first the body bytes
// that arrived with the HTTP reply header (kept in the reader's state), then
// the open connection through the HTTP client's stream mode.
#pragma once

#include "avi_byte_source.h"
#include "avi_reader_state.h"

#include <functional>

namespace velmora {

// Longest wait for each piece of the download, and the longest time one read
// of exactly the bytes wanted may take in all (a camera that trickles a
// chunk a byte at a time must not hold the import worker for ever).
constexpr int kAviPieceTimeoutMs = 2000;
constexpr int kAviReadTotalMs = 60000;

// Asked before every piece of a read: true (the import was stopped or
// aborted) ends the read, so that a long chunk or a long file header does
// not hold the import off.
using AviReadInterrupted = std::function<bool()>;

// Reads exactly *count bytes into out over the download connection (the
// first call on a connection that is not open sends the GET for url with
// Basic authorization).  Returns *count, or -1 when the camera closed the
// connection, no byte came within a piece's wait, totalMs ran out,
// interrupted (when given) answered true, or *count is not positive.  The
// handle stays as the HTTP client left it.
int ReadExactly(int* socket, const char* url, const char* user, const char* password, char* out,
                int* count, int totalMs = kAviReadTotalMs,
                const AviReadInterrupted* interrupted = nullptr);

// The download as the reader's byte source: the state's body bytes, then
// ReadExactly over the connection.  The strings and the handle belong to the
// caller and must outlive the source.
class AviDownloadSource : public AviByteSource {
 public:
  AviDownloadSource(int* socket, const char* url, const char* user, const char* password,
                    AviReaderState& state, int totalMs = kAviReadTotalMs,
                    const AviReadInterrupted* interrupted = nullptr)
      : socket_(socket), url_(url), user_(user), password_(password), state_(state),
        totalMs_(totalMs), interrupted_(interrupted) {}
  int Read(char* out, int count) override;

 private:
  int* socket_;
  const char* url_;
  const char* user_;
  const char* password_;
  AviReaderState& state_;
  int totalMs_;
  const AviReadInterrupted* interrupted_;
};

}  // namespace velmora
