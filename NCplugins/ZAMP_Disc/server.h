// The plug-in's endpoint on one local IPv4 address: it keeps receiving on
// the network thread, reports device replies to the host during a search
// window and, in responder mode, answers other finders with the host's
// identity.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "disc_callback.h"
#include "disc_protocol.h"
#include "disc_records.h"
#include "model_table.h"
#include "response_budget.h"

namespace zamp {

class server : public std::enable_shared_from_this<server> {
 public:
  // One receiving socket and what its receive fills.
  struct receiver {
    std::shared_ptr<boost::asio::ip::udp::socket> socket;
    boost::asio::ip::udp::endpoint sender_endpoint;
    std::array<uint8_t, DISC_BUFFER_SIZE> buffer{};
    unsigned failures = 0;   // consecutive failed receives
    bool receiving = false;  // with io_mutex: a receive is outstanding
  };

  server(std::shared_ptr<boost::asio::io_context> io, uint32_t local_ip, DFindClbk callback, void* context,
         bool responder, const ModelTable& table,
         std::chrono::steady_clock::duration window = std::chrono::seconds(DISC_SEARCH_TIMEOUT_SECONDS));
  ~server();
  server(const server&) = delete;
  server& operator=(const server&) = delete;

  bool start();
  void begin_search(DFindClbk callback, void* context);
  void send_request();
  void stop();
  void set_identity(const DiscDeviceInfo* identity);

  bool is_stopped() const { return stopped.load(); }

  // Completion of every receive; holds only a weak reference.
  static void receive_handler(const std::weak_ptr<server>& self, receiver* r,
                              const boost::system::error_code& error, std::size_t bytes);

 private:
  void start_receive(receiver& r);  // with io_mutex held
  void read_ahead(receiver& r);     // with io_mutex held
  void queue_datagram(const uint8_t* data, std::size_t bytes);
  void schedule_next();
  void handle_next();
  void handle_receive_from(const uint8_t* data, std::size_t bytes);
  void handle_timeout(const boost::system::error_code& error, uint64_t window);
  void arm_timer();  // with io_mutex held
  void deliver_reply(const uint8_t* data, std::size_t bytes, uint32_t count);
  void send_identity_response(const uint8_t* source_id8);
  bool open_unicast(const boost::asio::ip::address_v4& address, const std::string& interface);
  bool open_broadcast(const std::string& interface);

  std::shared_ptr<boost::asio::io_context> io;
  receiver unicast;    // bound to the local address: sends, and hears unicast
  receiver broadcast;  // bound to the port on the address's interface: hears broadcasts
  boost::asio::steady_timer timer;
  const std::chrono::steady_clock::duration window_length;

  std::mutex mutex;  // callback, context, identity
  DFindClbk callback;
  DiscDeviceInfo identity;
  void* context;
  // Socket and timer calls come from host threads and the network thread;
  // this lock is the innermost and nothing is called while it is held.
  std::mutex io_mutex;
  uint64_t window_number = 0;  // with io_mutex; a timer completion of an older window is stale

  const uint32_t local_ip;
  const std::string local_ip_text;
  std::atomic<bool> responder;
  std::atomic<bool> stopped{false};
  const ModelTable& table;
  DiscDeviceInfo reply_record;  // network thread only: the record handed to the host

  // Network thread only: datagrams read ahead of their handling, so that a
  // burst of replies does not overflow the kernel's buffer while records are
  // built and the host's callback runs.
  std::deque<std::vector<uint8_t>> pending;
  bool next_scheduled = false;
  std::array<uint8_t, DISC_BUFFER_SIZE> read_ahead_buffer{};
  ResponseBudget responses;  // network thread only
};

}  // namespace zamp
