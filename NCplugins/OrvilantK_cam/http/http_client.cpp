#include "http/http_client.h"

#include "http/digest_probe.h"
#include "http/http_reply.h"
#include "http/http_request_text.h"
#include "http/http_url.h"
#include "http/request_interrupt.h"
#include "http/socket_io.h"
#include "platform/resolve.h"
#include "platform/sleep.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

namespace {

using namespace nc::http;

constexpr int kSendTimeoutMs = 5000;
constexpr int kReceiveTimeoutMs = 10000;
// The probe's own buffer when the caller's is small, and the longest
// challenge text kept from it.
constexpr int kProbeBufferBytes = 768;
constexpr size_t kMaxChallengeText = kProbeBufferBytes - 1;
constexpr unsigned kRetryPauseMs = 50;
// A reply that is not a stream must have come by its deadline: one reply
// wait after the pause, plus the time its buffer takes to fill at this rate.
// A camera that keeps sending a byte just inside every wait is cut off
// there instead of holding the thread until the buffer is full.
constexpr uint64_t kSlowestReplyBytesPerSecond = 64 * 1024;

using Clock = std::chrono::steady_clock;

Clock::time_point ReplyDeadline(int timeoutMs, size_t room) {
  const uint64_t fillMs = static_cast<uint64_t>(room) * 1000 / kSlowestReplyBytesPerSecond;
  const uint64_t waitMs = static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
  return Clock::now() + std::chrono::milliseconds(waitMs + fillMs);
}

// A camera that never answers the connect is given the send timeout, or the
// caller's reply wait when that is shorter.
int ConnectTimeoutMs(int timeoutMs) {
  return timeoutMs > 0 ? std::min(timeoutMs, kSendTimeoutMs) : kSendTimeoutMs;
}

bool Within(const char* text, size_t limit) { return std::strlen(text) <= limit; }

// Checks, parses and builds the request; false sends nothing.
bool PrepareRequest(const char* url, const char* user, const char* password, HttpConnMode mode,
                    const char* digestChallenge, HttpUrl* parsed, std::string* text) {
  if (url == nullptr || *url == '\0' || user == nullptr || password == nullptr) return false;
  if (!Within(url, kMaxUrlLength) || !Within(user, kMaxCredentialLength) ||
      !Within(password, kMaxCredentialLength)) {
    return false;
  }
  // Built before any socket is opened, so running out of memory (or a
  // digest the crypto library cannot make) leaves nothing to close.
  try {
    if (!ParseHttpUrl(url, parsed)) return false;
    return BuildRequestText(*parsed, user, password, mode, digestChallenge,
                            static_cast<uint32_t>(std::time(nullptr)), text);
  } catch (const std::exception&) {
    return false;
  }
}

// A new connection to the URL's host, or -1.
int Connect(const HttpUrl& url, int timeoutMs) {
  uint32_t addr = 0;
  if (!nc::platform::ResolveIPv4(url.host, &addr) || addr == 0xFFFFFFFFu) return -1;
  return OpenConnection(addr, url.port, ConnectTimeoutMs(timeoutMs), kSendTimeoutMs,
                        kReceiveTimeoutMs);
}

}  // namespace

void CheckKeepAliveSocket(int* socket) {
  if (socket == nullptr || *socket == -1) return;
  if (!WritableNow(*socket)) CloseSocket(socket);
}

int HttpRequest(const char* url, const char* user, const char* password, char* reply, int* length,
                int* headerLength, int* socket, HttpConnMode mode, int delayMs, int timeoutMs,
                const char* digestChallenge) {
  if (reply == nullptr || length == nullptr || headerLength == nullptr || socket == nullptr) return 0;
  if (mode == HTTP_KEEPALIVE) CheckKeepAliveSocket(socket);
  const bool callerHeld = *socket != -1;

  const bool capacityGiven = *length > 0;
  // Bytes of reply that fit in front of the closing 0 byte.
  const size_t limit = capacityGiven ? static_cast<size_t>(*length) - 1 : kHttpDefaultReplyBytes;
  if (capacityGiven) *length = 0;
  *headerLength = 0;
  reply[0] = '\0';

  const bool readOnly = callerHeld && mode != HTTP_KEEPALIVE && digestChallenge == nullptr;
  bool own = false;
  if (!readOnly) {
    HttpUrl parsed;
    std::string text;
    if (!PrepareRequest(url, user, password, mode, digestChallenge, &parsed, &text)) return 0;
    if (*socket == -1) {
      *socket = Connect(parsed, timeoutMs);
      if (*socket == -1) return 0;
      own = true;
    } else if (mode != HTTP_KEEPALIVE) {
      // A kept socket in keep-alive mode was looked at on entry, and a new
      // one has just connected; only a caller-held one in another mode has
      // not been.
      CheckKeepAliveSocket(socket);
      if (*socket == -1) return 0;
    }
    if (!SendAll(*socket, text, kSendTimeoutMs)) {
      CloseSocket(socket);
      return 0;
    }
  }

  // The pause and the reading end early when the camera's requests are
  // interrupted: a failure, with the bytes received so far.
  if (delayMs > 0 && !InterruptibleSleep(static_cast<uint32_t>(delayMs))) {
    if (own) CloseSocket(socket);
    return 0;
  }

  const bool bounded = mode != HTTP_STREAM;
  const Clock::time_point deadline = ReplyDeadline(timeoutMs, limit);
  ReplyProgress progress(own || mode == HTTP_KEEPALIVE || digestChallenge != nullptr);
  size_t received = 0;
  bool waitRanOut = false;
  while (received < limit && !progress.Complete(received)) {
    const WaitResult wait = WaitReadable(*socket, timeoutMs);
    if (wait == WaitResult::Error || wait == WaitResult::Interrupted) {
      if (own) CloseSocket(socket);
      *length = static_cast<int>(received);
      return 0;
    }
    if (wait == WaitResult::TimedOut) {
      waitRanOut = true;
      break;
    }
    const long n = ReceiveSome(*socket, reply + received, limit - received);
    if (n == 0) {
      if (own) CloseSocket(socket);
      *length = static_cast<int>(received);
      return static_cast<int>(received);
    }
    if (n < 0) {
      if (own) CloseSocket(socket);
      return 0;
    }
    reply[received + static_cast<size_t>(n)] = '\0';
    received += static_cast<size_t>(n);
    progress.Update(reply, received);
    *headerLength = static_cast<int>(progress.headerLength());
    if (mode == HTTP_STREAM) break;
    if (bounded && received < limit && !progress.Complete(received) && Clock::now() > deadline) {
      // Still coming at its deadline: no reply, whatever it holds so far.
      if (own) CloseSocket(socket);
      *length = static_cast<int>(received);
      return 0;
    }
  }

  if (mode == HTTP_CLOSE && own) CloseSocket(socket);
  *length = static_cast<int>(received);
  // A camera that never answered has not done what was asked.
  if (waitRanOut && received == 0) return 0;
  return 1;
}

namespace {

int DigestExchange(const char* url, const char* user, const char* password, char* reply,
                   int* length, int* headerLength, int* socket, HttpConnMode mode, int delayMs,
                   int timeoutMs, bool closeBeforeRetry, bool mayProbeBare);

}  // namespace

int HttpRequestDigest(const char* url, const char* user, const char* password, char* reply,
                      int* length, int* headerLength, int* socket, HttpConnMode mode, int delayMs,
                      int timeoutMs, bool closeBeforeRetry) {
  if (reply == nullptr || length == nullptr || headerLength == nullptr || socket == nullptr) return 0;
  if (*socket != -1) {
    return HttpRequest(url, user, password, reply, length, headerLength, socket, mode, delayMs,
                       timeoutMs, nullptr);
  }
  return DigestExchange(url, user, password, reply, length, headerLength, socket, mode, delayMs,
                        timeoutMs, closeBeforeRetry, true);
}

namespace {

int DigestExchange(const char* url, const char* user, const char* password, char* reply,
                   int* length, int* headerLength, int* socket, HttpConnMode mode, int delayMs,
                   int timeoutMs, bool closeBeforeRetry, bool mayProbeBare) {
  const int capacity = *length;
  const int incomingHeaderLength = *headerLength;
  const HttpConnMode probeMode = mode == HTTP_STREAM ? HTTP_STREAM : HTTP_KEEPALIVE;
  char scratch[kProbeBufferBytes] = {};
  const bool useScratch = capacity > 0 && capacity < kProbeBufferBytes;
  char* probe = useScratch ? scratch : reply;
  int probeLength = useScratch ? kProbeBufferBytes : capacity;
  int probeHeaderLength = incomingHeaderLength;
  DigestProbe credentials(url, mayProbeBare);
  const int probeResult =
      HttpRequest(url, credentials.User(user), credentials.Password(password), probe, &probeLength,
                  &probeHeaderLength, socket, probeMode, delayMs, timeoutMs, nullptr);
  const size_t got = probeLength > 0 ? static_cast<size_t>(probeLength) : 0;

  size_t statusOffset = 0;
  const bool challenged = FindDigestChallenge(probe, got, &statusOffset);
  if (credentials.AfterReply(challenged, probe, got)) {
    // The camera no longer asks for Digest: start again with credentials.
    CloseSocket(socket);
    *length = capacity;
    *headerLength = incomingHeaderLength;
    return DigestExchange(url, user, password, reply, length, headerLength, socket, mode, delayMs,
                          timeoutMs, closeBeforeRetry, false);
  }
  if (!challenged) {
    if (mode == HTTP_CLOSE) CloseSocket(socket);
    if (useScratch) {
      const size_t n = std::min(got, static_cast<size_t>(capacity) - 1);
      std::memcpy(reply, scratch, n);
      reply[n] = '\0';
      *length = static_cast<int>(n);
    } else {
      *length = probeLength;
    }
    *headerLength = probeHeaderLength;
    return probeResult;
  }

  const std::string challenge(probe, std::min(got, kMaxChallengeText));
  if (closeBeforeRetry || ChallengeClosesConnection(probe, got, statusOffset)) {
    const bool interrupted = !InterruptibleSleep(kRetryPauseMs);
    CloseSocket(socket);
    if (interrupted) return 0;
  } else {
    // A camera that closed the probe's connection without saying so gets the
    // retry on a new one.
    CheckKeepAliveSocket(socket);
  }
  *length = capacity;
  std::memset(reply, 0, capacity > 0 ? static_cast<size_t>(capacity) : kHttpDefaultReplyBytes + 1);
  *headerLength = incomingHeaderLength;
  return HttpRequest(url, user, password, reply, length, headerLength, socket, mode, delayMs,
                     timeoutMs, challenge.c_str());
}

}  // namespace
