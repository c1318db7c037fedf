// The camera's talk-back receiver, simulated: a listener that takes the
// audio upload (one long POST) and records, per connection, every byte it
// received, header and audio alike.  It never answers, as the camera does
// not while audio flows, and it can reset a connection partway through.
#pragma once

#include "camsim/sim_request.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace camsim {

struct TalkConnection {
  Clock::time_point openedAt{};
  std::string received;  // every byte, in order
  bool closed = false;   // by the client, by a reset, or by Stop
  bool reset = false;    // the sink reset it
};

class TalkSink {
 public:
  // Bytes of the POST header the driver sends, its terminating zero included.
  static constexpr size_t kHeaderBytes = 101;

  // Listens on address:port (a 127.0.0.N address); throws when it cannot.
  TalkSink(const std::string& address, uint16_t port);
  ~TalkSink();
  TalkSink(const TalkSink&) = delete;
  TalkSink& operator=(const TalkSink&) = delete;

  void Stop();
  uint16_t port() const { return port_; }

  // Connections accepted from now on are reset (RST) once they have
  // received that many bytes; -1: never.
  void ResetAfter(long bytes);
  // While off, nothing more is read, so the client's writes back up.
  void SetReading(bool on);

  std::vector<TalkConnection> Connections() const;
  // Waits until connection number index (0-based) has received count bytes,
  // or until that many connections were accepted or have closed.
  bool WaitForBytes(size_t index, size_t count, int timeoutMs) const;
  bool WaitForConnections(size_t count, int timeoutMs) const;
  bool WaitForClosed(size_t count, int timeoutMs) const;

 private:
  void Listen();
  void Serve(size_t index, int fd, long resetAfter);
  template <typename Pred>
  bool WaitFor(int timeoutMs, Pred pred) const;

  static constexpr int kIdleLimitMs = 15000;
  static constexpr size_t kMaxConnections = 32;

  uint16_t port_ = 0;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::thread listener_;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  long resetAfter_ = -1;
  bool reading_ = true;
  std::vector<TalkConnection> connections_;
  std::list<std::thread> threads_;
  std::vector<int> liveFds_;
};

}  // namespace camsim
