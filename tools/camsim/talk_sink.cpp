/*
 * Accepts loopback connections and records what each one sends. One thread runs Listen, which
 * gives every recorded connection its own Serve thread; Serve appends to the connection's entry
 * and signals changed_, which the WaitFor methods sleep on. mu_ guards the entries, the settings
 * and the thread list. Stop wakes all threads through one eventfd that is never read, so it stays
 * readable for each of them.
 */
#include "camsim/talk_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace camsim {

namespace {

// 1 readable, 0 timed out, -1 woken for stop or failed.
int PollOrWake(int fd, int wakeFd, int ms) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  int n;
  do {
    // A signal restarts the wait with the full ms, so the timeout is a lower bound when signals
    // arrive.
    n = poll(p, 2, ms);
  } while (n < 0 && errno == EINTR);
  // The wake descriptor is looked at first, so a stop wins even when fd has data waiting.
  if (n < 0 || p[1].revents != 0) return -1;
  // A hangup or an error on fd also counts as 1; the accept or recv that follows reports it.
  return n == 0 ? 0 : 1;
}

}  // namespace

TalkSink::TalkSink(const std::string& address, uint16_t port) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int one = 1;
  if (listenFd_ >= 0) setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Only 127.x.x.x addresses pass, which keeps the sink off the network. A constructor that throws
  // gets no destructor call, so both descriptors are closed here.
  if (wakeFd_ < 0 || listenFd_ < 0 || inet_pton(AF_INET, address.c_str(), &sin.sin_addr) != 1 ||
      (ntohl(sin.sin_addr.s_addr) >> 24) != 127 ||
      bind(listenFd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
      listen(listenFd_, 16) != 0) {
    if (listenFd_ >= 0) close(listenFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    throw std::runtime_error("camsim: talk sink cannot listen on " + address + ":" +
                             std::to_string(port));
  }
  socklen_t len = sizeof sin;
  // With port 0 the system picks the port, and this reads back which one it was.
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sin), &len);
  port_ = ntohs(sin.sin_port);
  // Started last, because Listen uses the descriptors at once.
  listener_ = std::thread([this] { Listen(); });
}

TalkSink::~TalkSink() { Stop(); }

// Only the first call does the work, so the destructor may follow an explicit Stop. The order
// matters: once the listener is joined no new Serve thread can appear, and wakeFd_ is closed last
// because the Serve threads poll it until they end.
void TalkSink::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return;
    stopping_ = true;
  }
  const uint64_t one = 1;
  (void)!write(wakeFd_, &one, sizeof one);
  listener_.join();
  close(listenFd_);
  std::list<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The threads are moved out so that they can be joined without mu_; Serve needs that lock to
    // record its end, and joining under it would deadlock.
    threads.splice(threads.end(), threads_);
  }
  for (auto& t : threads) t.join();
  close(wakeFd_);
}

void TalkSink::ResetAfter(long bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  resetAfter_ = bytes;
}

// Serve looks at the flag once per round, before it polls, so a round already under way finishes
// with the old value.
void TalkSink::SetReading(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  reading_ = on;
}

std::vector<TalkConnection> TalkSink::Connections() const {
  std::lock_guard<std::mutex> lock(mu_);
  return connections_;
}

// pred runs with mu_ held, so it may read connections_ directly but must not call a method that
// locks. The result is pred's value at the end, also after a timeout.
template <typename Pred>
bool TalkSink::WaitFor(int timeoutMs, Pred pred) const {
  std::unique_lock<std::mutex> lock(mu_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

bool TalkSink::WaitForBytes(size_t index, size_t count, int timeoutMs) const {
  return WaitFor(timeoutMs, [&] {
    return index < connections_.size() && connections_[index].received.size() >= count;
  });
}

bool TalkSink::WaitForConnections(size_t count, int timeoutMs) const {
  return WaitFor(timeoutMs, [&] { return connections_.size() >= count; });
}

bool TalkSink::WaitForClosed(size_t count, int timeoutMs) const {
  return WaitFor(timeoutMs, [&] {
    return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(),
                                             [](const TalkConnection& c) { return c.closed; })) >=
           count;
  });
}

void TalkSink::Listen() {
  for (;;) {
    if (PollOrWake(listenFd_, wakeFd_, 500) < 0) return;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    // The listening socket is non-blocking, so after a poll timeout or a vanished client accept4
    // fails at once and the loop polls again.
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mu_);
    // Entries are never removed, so the limit counts all connections recorded so far, not just the
    // open ones; further ones are closed unrecorded.
    if (stopping_ || connections_.size() >= kMaxConnections) {
      close(fd);
      continue;
    }
    connections_.emplace_back();
    connections_.back().openedAt = Clock::now();
    // Serve gets an index, not a reference, because a later emplace_back may move the entries.
    const size_t index = connections_.size() - 1;
    // Copied at accept time, so a later ResetAfter leaves this connection alone.
    const long resetAfter = resetAfter_;
    threads_.emplace_back([this, index, fd, resetAfter] { Serve(index, fd, resetAfter); });
    changed_.notify_all();
  }
}

void TalkSink::Serve(size_t index, int fd, long resetAfter) {
  size_t total = 0;
  bool reset = false;
  char buf[65536];
  int pausedMs = 0;
  for (;;) {
    bool reading;
    {
      std::lock_guard<std::mutex> lock(mu_);
      reading = reading_;
    }
    if (!reading) {
      // Still notice a stop; bounded like any wait here.
      pollfd wake{wakeFd_, POLLIN, 0};
      // Pauses add up in steps of 20 ms over the whole connection; past kIdleLimitMs it is closed.
      if (poll(&wake, 1, 20) != 0 || (pausedMs += 20) > kIdleLimitMs) break;
      continue;
    }
    if (PollOrWake(fd, wakeFd_, kIdleLimitMs) <= 0) break;
    size_t room = sizeof buf;
    // Reading stops exactly at the limit: with resetAfter 100 and total 60, at most 40 bytes are
    // read. total thus never passes the limit and the subtraction cannot wrap.
    if (resetAfter >= 0) room = std::min(room, static_cast<size_t>(resetAfter) - total);
    ssize_t n = 0;
    // With resetAfter 0 there is no room, and recv is skipped because its 0 would look like the
    // client closing; the reset follows below.
    if (room > 0) {
      do {
        n = recv(fd, buf, room, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) break;
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      connections_[index].received.append(buf, static_cast<size_t>(n));
      changed_.notify_all();
    }
    total += static_cast<size_t>(n);
    if (resetAfter >= 0 && total >= static_cast<size_t>(resetAfter)) {
      reset = true;
      break;
    }
  }
  if (reset) {
    // Lingering for zero seconds makes close abort the connection with RST instead of an orderly
    // end.
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  // Closed before the entry is marked, so whoever WaitForClosed wakes finds the close already
  // done.
  close(fd);
  std::lock_guard<std::mutex> lock(mu_);
  connections_[index].closed = true;
  connections_[index].reset = reset;
  changed_.notify_all();
}

}  // namespace camsim
