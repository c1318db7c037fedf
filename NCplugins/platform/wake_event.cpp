/*
 * Pairs a socket with an eventfd in one poll call, so that a wait ends on socket activity, on Set
 * or at its deadline. The eventfd's counter is never read back, which is why one Set ends later
 * waits too.
 */
#include "platform/wake_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace nc::platform {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

WakeEvent::WakeEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
  if (m_fd != -1) close(m_fd);
}

void WakeEvent::Set() {
  if (m_fd == -1) return;
  // The counter only ever grows, so the descriptor stays readable; a full
  // counter (EAGAIN) is readable already.
  const uint64_t one = 1;
  while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

WakeEvent::Wait WakeEvent::WaitReadable(int socket, int timeoutMs) const {
  // poll takes a negative timeout as endless; here it means an immediate check.
  if (timeoutMs < 0) timeoutMs = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p[2] = {{socket, POLLIN, 0}, {m_fd, POLLIN, 0}};
    // Recomputed on each pass, so interrupting signals don't extend the wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int n = poll(p, m_fd != -1 ? 2 : 1, left > 0 ? static_cast<int>(left) : 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (p[0].revents & POLLNVAL) != 0) return Wait::Error;
    // Tested before the socket: when both are ready, the wake-up wins.
    if (m_fd != -1 && (p[1].revents & POLLIN) != 0) return Wait::Woken;
    if (n == 0) return Wait::TimedOut;
    return Wait::Readable;
  }
}

}  // namespace nc::platform
