#include "avi_download_source.h"

#include "http/http_client.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

// One receive of at most `wanted` bytes into out, which has room for exactly
// that many: the HTTP client puts a 0 byte behind what it stores, so a
// capacity of wanted + 1 cannot be given on out itself.  All but the last
// byte go straight to out (capacity wanted); the last one comes through a
// two-byte scratch.  Returns the bytes stored, 0 when none came.
int ReceivePiece(int* socket, const char* url, const char* user, const char* password, char* out,
                 int wanted, int timeoutMs) {
  char last[2] = {0, 0};
  char* const target = wanted > 1 ? out : last;
  int length = wanted > 1 ? wanted : 2;
  int headerLength = 0;
  if (HttpRequest(url, user, password, target, &length, &headerLength, socket, HTTP_STREAM, 0,
                  timeoutMs, nullptr) == 0) {
    return 0;
  }
  if (length <= 0) return 0;
  if (target == last) out[0] = last[0];
  return length;
}

}  // namespace

int ReadExactly(int* socket, const char* url, const char* user, const char* password, char* out,
                int* count, int totalMs, const AviReadInterrupted* interrupted) {
  if (socket == nullptr || out == nullptr || count == nullptr || *count <= 0) return -1;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalMs);
  const int wanted = *count;
  int received = 0;
  while (received < wanted) {
    if (interrupted != nullptr && (*interrupted)()) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return -1;
    const int timeoutMs = static_cast<int>(std::min<long long>(kAviPieceTimeoutMs, left));
    const int got = ReceivePiece(socket, url, user, password, out + received, wanted - received,
                                 timeoutMs);
    if (got <= 0) return -1;
    received += got;
  }
  return wanted;
}

int AviDownloadSource::Read(char* out, int count) {
  if (count <= 0) return -1;
  const size_t pending = state_.bodyBytes.size() - state_.bodyBytesTaken;
  const size_t fromBody = std::min(pending, static_cast<size_t>(count));
  if (fromBody > 0) {
    std::memcpy(out, state_.bodyBytes.data() + state_.bodyBytesTaken, fromBody);
    state_.bodyBytesTaken += fromBody;
  }
  int rest = count - static_cast<int>(fromBody);
  if (rest == 0) return count;
  if (ReadExactly(socket_, url_, user_, password_, out + fromBody, &rest, totalMs_,
                  interrupted_) != rest) {
    return -1;
  }
  return count;
}

}  // namespace velmora
