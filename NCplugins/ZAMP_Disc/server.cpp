#include "server.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <boost/asio/post.hpp>

#include <cstring>
#include <vector>

#include "datagram_reader.h"
#include "datagram_writer.h"
#include "identity_response.h"
#include "platform/interfaces.h"
#include "platform/receive_buffer.h"
#include "platform/resolve.h"
#include "reply_record.h"

namespace zamp {
namespace {

namespace ip = boost::asio::ip;
using boost::system::error_code;

// Room for a burst of several hundred replies while the network thread is
// busy with the host's callback.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;
// A socket that keeps failing is given up rather than spun on.
constexpr unsigned kMaxConsecutiveFailures = 64;
// Datagrams read ahead and not yet handled: as many bytes at most as the
// kernel buffer asked for above.  While the queue is full the sockets are not
// read, so what arrives meanwhile waits in the kernel's buffer.
constexpr std::size_t kMaxPending = kReceiveBufferBytes / DISC_BUFFER_SIZE;
// A real finder sends two requests per search: four in a row answer two
// finders searching at once, and two a second one search a second, while a
// flood of requests gets at most 228 bytes of broadcast per half second.
constexpr unsigned kResponseDepth = 4;
constexpr auto kResponseRefill = std::chrono::milliseconds(500);

ip::udp::endpoint BroadcastTarget() { return ip::udp::endpoint(ip::address_v4::broadcast(), DISC_PORT); }

void CloseQuietly(const std::shared_ptr<ip::udp::socket>& s) {
  if (!s) return;
  error_code ignored;
  s->close(ignored);
}

}  // namespace

server::server(std::shared_ptr<boost::asio::io_context> io_, uint32_t local_ip_, DFindClbk callback_,
               void* context_, bool responder_, const ModelTable& table_,
               std::chrono::steady_clock::duration window)
    : io(std::move(io_)),
      timer(*io),
      window_length(window),
      callback(callback_),
      context(context_),
      local_ip(local_ip_),
      local_ip_text(nc::platform::IPv4ToText(local_ip_)),
      responder(responder_),
      table(table_),
      responses(kResponseDepth, kResponseRefill, ResponseBudget::Clock::now()) {
  std::memset(&identity, 0, sizeof identity);
  std::memset(&reply_record, 0, sizeof reply_record);
  unicast.socket = std::make_shared<ip::udp::socket>(*io);
  broadcast.socket = std::make_shared<ip::udp::socket>(*io);
}

server::~server() { stop(); }

bool server::open_unicast(const ip::address_v4& address, const std::string& interface) {
  ip::udp::socket& s = *unicast.socket;
  error_code ec;
  s.open(ip::udp::v4(), ec);
  if (!ec) s.set_option(boost::asio::socket_base::reuse_address(true), ec);
  if (!ec) s.set_option(boost::asio::socket_base::broadcast(true), ec);
  if (!ec) s.non_blocking(true, ec);  // for the reads ahead
  if (ec) return false;
  nc::platform::RequestReceiveBuffer(s.native_handle(), kReceiveBufferBytes);
  // Tied to the interface as well, so that a unicast datagram for this
  // address is never handed to another server's broadcast socket instead.
  if (!interface.empty()) nc::platform::BindSocketToInterface(s.native_handle(), interface);
  s.bind(ip::udp::endpoint(address, DISC_PORT), ec);
  return !ec;
}

bool server::open_broadcast(const std::string& interface) {
  // Linux hands a broadcast only to sockets bound to the wildcard (or the
  // broadcast) address; tied to the local address's interface, this socket
  // hears what the host platform's address-bound socket would.
  ip::udp::socket& s = *broadcast.socket;
  error_code ec;
  s.open(ip::udp::v4(), ec);
  if (!ec) s.set_option(boost::asio::socket_base::reuse_address(true), ec);
  if (!ec) s.non_blocking(true, ec);  // for the reads ahead
  if (!ec && !nc::platform::BindSocketToInterface(s.native_handle(), interface)) {
    ec = boost::asio::error::operation_not_supported;
  }
  if (!ec) {
    nc::platform::RequestReceiveBuffer(s.native_handle(), kReceiveBufferBytes);
    s.bind(ip::udp::endpoint(ip::address_v4::any(), DISC_PORT), ec);
  }
  if (ec) CloseQuietly(broadcast.socket);
  return !ec;
}

bool server::start() {
  error_code ec;
  const ip::address_v4 address = ip::make_address_v4(local_ip_text, ec);
  std::string interface;
  const bool local = !ec && nc::platform::InterfaceNameOfIPv4(local_ip, &interface);
  std::lock_guard<std::mutex> lock(io_mutex);
  if (ec || !open_unicast(address, interface)) {
    CloseQuietly(unicast.socket);
    stopped = true;
    return false;
  }
  // Without its interface (or when it cannot be tied to it) the server still
  // hears replies sent to its address.
  const bool hearsBroadcasts = local && open_broadcast(interface);
  start_receive(unicast);
  if (hearsBroadcasts) start_receive(broadcast);
  if (!responder) arm_timer();
  return true;
}

void server::arm_timer() {
  const uint64_t number = ++window_number;
  timer.expires_after(window_length);  // cancels a pending wait
  std::weak_ptr<server> self = weak_from_this();
  timer.async_wait([self, number](const error_code& error) {
    if (std::shared_ptr<server> s = self.lock()) s->handle_timeout(error, number);
  });
}

void server::begin_search(DFindClbk callback_, void* context_) {
  std::lock_guard<std::mutex> lock(mutex);
  callback = callback_;
  context = context_;
  std::lock_guard<std::mutex> ioLock(io_mutex);
  arm_timer();
}

void server::send_request() {
  const std::vector<uint8_t> request = BuildDiscoveryRequest();
  std::lock_guard<std::mutex> lock(io_mutex);
  error_code ignored;
  if (unicast.socket->is_open()) unicast.socket->send_to(boost::asio::buffer(request), BroadcastTarget(), 0, ignored);
}

void server::stop() {
  responder = false;
  std::lock_guard<std::mutex> lock(io_mutex);
  CloseQuietly(unicast.socket);
  CloseQuietly(broadcast.socket);
  timer.cancel();
}

void server::set_identity(const DiscDeviceInfo* id) {
  std::lock_guard<std::mutex> lock(mutex);
  std::memcpy(&identity, id, sizeof identity);
  responder = true;
}

void server::start_receive(receiver& r) {
  if (r.receiving || !r.socket->is_open() || r.failures >= kMaxConsecutiveFailures) return;
  r.receiving = true;
  std::weak_ptr<server> self = weak_from_this();
  receiver* rp = &r;
  // MSG_TRUNC makes the kernel report a datagram's full length, so one that
  // did not fit in the buffer can be told apart and dropped.
  r.socket->async_receive_from(boost::asio::buffer(r.buffer), r.sender_endpoint, MSG_TRUNC,
                               [self, rp](const error_code& error, std::size_t bytes) {
                                 receive_handler(self, rp, error, bytes);
                               });
}

void server::read_ahead(receiver& r) {
  // Beside the outstanding receive (whose buffer this does not touch), on the
  // network thread that also completes it.
  ip::udp::endpoint from;
  while (pending.size() < kMaxPending && r.socket->is_open() && r.failures < kMaxConsecutiveFailures) {
    error_code ec;
    const std::size_t bytes =
        r.socket->receive_from(boost::asio::buffer(read_ahead_buffer), from, MSG_TRUNC, ec);
    if (ec == boost::asio::error::would_block || ec == boost::asio::error::try_again) return;
    if (ec) {
      // As for a failed receive: that datagram only.
      ++r.failures;
      continue;
    }
    r.failures = 0;
    queue_datagram(read_ahead_buffer.data(), bytes);
  }
}

void server::queue_datagram(const uint8_t* data, std::size_t bytes) {
  DatagramHeader header;
  // Too long for the buffer, too short or of another protocol: dropped here.
  if (bytes > DISC_BUFFER_SIZE || !ReadHeader(data, bytes, &header)) return;
  pending.emplace_back(data, data + bytes);
}

void server::receive_handler(const std::weak_ptr<server>& self, receiver* r, const error_code& error,
                             std::size_t bytes) {
  std::shared_ptr<server> s = self.lock();
  if (!s) return;
  {
    std::lock_guard<std::mutex> lock(s->io_mutex);
    r->receiving = false;
    // A closed socket ends receiving.
    if (error == boost::asio::error::operation_aborted || error == boost::asio::error::bad_descriptor) return;
    if (error) {
      ++r->failures;  // a failed receive drops that datagram only
    } else {
      r->failures = 0;
      s->queue_datagram(r->buffer.data(), bytes);
      s->read_ahead(*r);
    }
    // With the queue full, handle_next receives again once there is room.
    if (s->pending.size() < kMaxPending) s->start_receive(*r);
  }
  s->schedule_next();
}

void server::schedule_next() {
  if (next_scheduled || pending.empty()) return;
  next_scheduled = true;
  // One datagram per turn, so that the other servers' completions and the
  // search timers are not held up by a long burst.
  std::weak_ptr<server> self = weak_from_this();
  boost::asio::post(*io, [self] {
    if (std::shared_ptr<server> s = self.lock()) s->handle_next();
  });
}

void server::handle_next() {
  next_scheduled = false;
  {
    std::lock_guard<std::mutex> lock(io_mutex);
    for (receiver* r : {&unicast, &broadcast}) {
      read_ahead(*r);
      if (pending.size() < kMaxPending) start_receive(*r);
    }
  }
  if (pending.empty()) return;
  const std::vector<uint8_t> datagram = std::move(pending.front());
  pending.pop_front();
  handle_receive_from(datagram.data(), datagram.size());
  schedule_next();
}

void server::handle_receive_from(const uint8_t* data, std::size_t bytes) {
  DatagramHeader header;
  if (!ReadHeader(data, bytes, &header)) return;
  if (header.type == PKT_REPLY && header.count >= 1) {
    deliver_reply(data, bytes, header.count);
  } else if (header.type == PKT_REQUEST && responder) {
    send_identity_response(header.source_id);
  }
}

void server::deliver_reply(const uint8_t* data, std::size_t bytes, uint32_t count) {
  BuildRecordFromReply(data, bytes, count, table, &reply_record);
  DFindClbk fn;
  void* ctx;
  {
    std::lock_guard<std::mutex> lock(mutex);
    fn = callback;
    ctx = context;
  }
  // No lock held: the host may call the plug-in again from its callback.
  if (fn != nullptr) fn(&reply_record, 1, ctx, local_ip);
}

void server::send_identity_response(const uint8_t* source_id8) {
  std::vector<uint8_t> response;
  {
    std::lock_guard<std::mutex> lock(mutex);
    response = BuildIdentityResponse(identity, local_ip_text, local_ip, source_id8);
  }
  if (response.empty() || !responses.Take(ResponseBudget::Clock::now())) return;
  std::lock_guard<std::mutex> lock(io_mutex);
  error_code ignored;
  if (unicast.socket->is_open()) unicast.socket->send_to(boost::asio::buffer(response), BroadcastTarget(), 0, ignored);
}

void server::handle_timeout(const error_code& error, uint64_t number) {
  if (!responder) stopped = true;
  if (error) return;
  bool stopNow = false;
  {
    // Under mutex, so that a window opened meanwhile by begin_search (which
    // holds it while arming) is never closed by this older completion.
    std::lock_guard<std::mutex> lock(mutex);
    {
      std::lock_guard<std::mutex> ioLock(io_mutex);
      if (number != window_number) return;
    }
    callback = nullptr;
    context = nullptr;
    stopNow = stopped;
  }
  if (stopNow) stop();
}

}  // namespace zamp
