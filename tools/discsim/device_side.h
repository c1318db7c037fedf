// The device side of the test network: one UDP socket on port 49444 in the
// device namespace that answers discovery requests for any number of
// simulated devices (by unicast to the requester or by broadcast), sends
// what a foreign finder sends, and captures every datagram that arrives from
// elsewhere (blink and network-configuration messages, identity responses).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sim_datagrams.h"

namespace discsim {

enum class ReplyBy { Unicast, Broadcast };

struct Datagram {
  std::vector<uint8_t> bytes;
  uint32_t from_ip = 0;  // network order
  uint16_t from_port = 0;
};

class DeviceSide {
 public:
  // Replies leave in bursts of `burst` with a short pause between, as a crowd
  // of real devices answers over a few milliseconds; a burst of 0 sends the
  // whole crowd's replies back to back.
  explicit DeviceSide(std::vector<SimDevice> devices = {}, ReplyBy by = ReplyBy::Unicast, unsigned burst = 50);
  ~DeviceSide();
  DeviceSide(const DeviceSide&) = delete;
  DeviceSide& operator=(const DeviceSide&) = delete;

  bool ok() const { return fd_ >= 0; }

  // Sends bytes to dest_ip (network order), port 49444; only the test
  // network's addresses and its broadcast are accepted.
  bool Send(const std::vector<uint8_t>& bytes, uint32_t dest_ip);
  // Every device's reply, unsolicited, to dest_ip.
  void SendReplies(uint32_t dest_ip, const uint8_t* source_id8);

  std::vector<Datagram> Captured() const;
  // Waits (bounded) until pred holds for the datagrams captured so far.
  bool WaitFor(const std::function<bool(const std::vector<Datagram>&)>& pred,
               std::chrono::milliseconds timeout) const;
  // Requests that the devices began to answer.
  unsigned requests_answered() const { return answered_.load(); }

 private:
  void Run();
  void Answer(const Datagram& request);

  std::vector<SimDevice> devices_;
  ReplyBy by_;
  unsigned burst_;
  int fd_ = -1;
  std::atomic<bool> running_{true};
  std::atomic<unsigned> answered_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Datagram> captured_;
  std::thread thread_;
};

}  // namespace discsim
