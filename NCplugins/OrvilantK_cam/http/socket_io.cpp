#include "http/socket_io.h"

#include "http/request_interrupt.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace nc::http {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInterruptedPoll = -2;

// poll() on one descriptor until an event or the deadline; EINTR resumes
// with the time that is left.  While the thread works for a camera the wait
// goes in stretches of kInterruptPollMs, so that an interrupt of the
// camera's requests ends it.  Returns poll's count (0: deadline), -1, or
// kInterruptedPoll.
int PollUntil(int fd, short events, int timeoutMs, short* revents) {
  if (timeoutMs < 0) timeoutMs = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // A mere look (0 ms) is answered as it is, interrupted or not.
    if (timeoutMs > 0 && RequestInterrupted()) return kInterruptedPoll;
    pollfd p{fd, events, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    int wait = left > 0 ? static_cast<int>(left) : 0;
    const bool sliced = wait > kInterruptPollMs && InterruptScopeActive();
    if (sliced) wait = kInterruptPollMs;
    const int n = poll(&p, 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && sliced) continue;
    *revents = p.revents;
    return n;
  }
}

bool SetTimeoutOption(int fd, int option, int timeoutMs) {
  timeval tv{};
  tv.tv_sec = timeoutMs / 1000;
  tv.tv_usec = (timeoutMs % 1000) * 1000;
  return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

bool SetBlocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

}  // namespace

WaitResult WaitReadable(int fd, int timeoutMs) {
  short revents = 0;
  const int n = PollUntil(fd, POLLIN, timeoutMs, &revents);
  if (n == kInterruptedPoll) return WaitResult::Interrupted;
  if (n < 0 || (revents & POLLNVAL)) return WaitResult::Error;
  if (n == 0) return WaitResult::TimedOut;
  // POLLERR and POLLHUP are reported by the receive that follows.
  return WaitResult::Ready;
}

bool WritableNow(int fd) {
  short revents = 0;
  const int n = PollUntil(fd, POLLOUT | POLLRDHUP, 0, &revents);
  return n == 1 && (revents & POLLOUT) && !(revents & (POLLERR | POLLHUP | POLLNVAL | POLLRDHUP));
}

int OpenConnection(uint32_t addrNetOrder, uint16_t port, int connectTimeoutMs, int sendTimeoutMs,
                   int receiveTimeoutMs) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return -1;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  sin.sin_addr.s_addr = addrNetOrder;
  bool ok = SetBlocking(fd, false);
  if (ok) {
    // A non-blocking connect goes on in the background after EINPROGRESS
    // (or an interruption); its end is waited for with the time limit.
    const int rc = connect(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin);
    if (rc < 0) {
      ok = false;
      if (errno == EINPROGRESS || errno == EINTR) {
        short revents = 0;
        int soError = 0;
        socklen_t len = sizeof soError;
        ok = PollUntil(fd, POLLOUT, connectTimeoutMs, &revents) == 1 &&
             getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0;
      }
    }
  }
  // The receive timeout goes on the socket once, here, not with every
  // request that a kept connection carries.
  ok = ok && SetBlocking(fd, true) && SetTimeoutOption(fd, SO_SNDTIMEO, sendTimeoutMs) &&
       SetTimeoutOption(fd, SO_RCVTIMEO, receiveTimeoutMs);
  if (!ok) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& bytes, int sendTimeoutMs) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // Without blocking, so that a camera that takes nothing in holds the
    // thread only in the wait below, which an interrupt ends.
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      short revents = 0;
      if (PollUntil(fd, POLLOUT, sendTimeoutMs, &revents) != 1) return false;
      continue;
    }
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

long ReceiveSome(int fd, char* into, size_t room) {
  for (;;) {
    const ssize_t n = recv(fd, into, room, 0);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

void CloseSocket(int* fd) {
  if (*fd == -1) return;
  close(*fd);
  *fd = -1;
}

}  // namespace nc::http
