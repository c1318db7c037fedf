// One call of the HTTP client with its outputs gathered, for tests that
// drive it against a simulated camera.
#pragma once

#include "http/http_client.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace httptest {

struct CallResult {
  int result = 0;
  int length = 0;
  int headerLength = 0;
  int socket = -1;
  std::string reply;  // reply[0, length)
  bool terminated = false;  // a 0 byte behind the reply
  bool guardIntact = true;  // nothing written beyond the capacity
  long elapsedMs = 0;
  std::string buffer;  // the whole buffer up to its capacity
};

struct CallArgs {
  std::string url;
  std::string user = "admin";
  std::string password = "secret";
  HttpConnMode mode = HTTP_CLOSE;
  int capacity = 4096;
  int socket = -1;
  int delayMs = 0;
  int timeoutMs = 2000;
  const char* challenge = nullptr;
  bool digest = false;          // HttpRequestDigest instead of HttpRequest
  bool closeBeforeRetry = false;
  int headerLengthIn = 0;
};

inline CallResult Call(const CallArgs& a) {
  constexpr size_t kGuard = 64;
  const size_t bufferSize = a.capacity > 0 ? static_cast<size_t>(a.capacity) : 0x300000;
  std::vector<char> buffer(bufferSize + kGuard, 'Z');
  CallResult r;
  r.length = a.capacity;
  r.headerLength = a.headerLengthIn;
  r.socket = a.socket;
  const auto start = std::chrono::steady_clock::now();
  if (a.digest) {
    r.result = HttpRequestDigest(a.url.c_str(), a.user.c_str(), a.password.c_str(), buffer.data(), &r.length,
                                 &r.headerLength, &r.socket, a.mode, a.delayMs, a.timeoutMs, a.closeBeforeRetry);
  } else {
    r.result = HttpRequest(a.url.c_str(), a.user.c_str(), a.password.c_str(), buffer.data(), &r.length,
                           &r.headerLength, &r.socket, a.mode, a.delayMs, a.timeoutMs, a.challenge);
  }
  r.elapsedMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start).count());
  if (r.length >= 0 && static_cast<size_t>(r.length) < bufferSize) {
    r.reply.assign(buffer.data(), static_cast<size_t>(r.length));
    r.terminated = buffer[static_cast<size_t>(r.length)] == '\0';
  }
  r.buffer.assign(buffer.data(), bufferSize);
  for (size_t i = bufferSize; i < buffer.size(); ++i) r.guardIntact = r.guardIntact && buffer[i] == 'Z';
  return r;
}

}  // namespace httptest
