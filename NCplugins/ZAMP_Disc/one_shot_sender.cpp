/*
 * Sends single datagrams by broadcast from each given local address, without waiting for an
 * answer. Both public functions refuse an empty address list, build their message and pass it to
 * BroadcastFrom, which opens a new socket each time. They stop at the first address that fails, so
 * earlier addresses have already sent.
 */
#include "one_shot_sender.h"

#include <arpa/inet.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cstring>
#include <string.h>

#include "datagram_writer.h"
#include "disc_protocol.h"
#include "mac_text.h"
#include "net_cfg_message.h"

namespace zamp {
namespace {

namespace ip = boost::asio::ip;

// Opens a broadcast socket on local_ip (any port), sends the bytes to the
// limited broadcast address and closes the socket.
bool BroadcastFrom(boost::asio::io_context& io, uint32_t local_ip, const uint8_t* data, std::size_t size) {
  boost::system::error_code ec;
  ip::udp::socket socket(io);
  socket.open(ip::udp::v4(), ec);
  // Without this option the system refuses a send to the broadcast address. Each step runs only if
  // ec is still clear, so the first error survives to the end.
  if (!ec) socket.set_option(boost::asio::socket_base::broadcast(true), ec);
  if (!ec) socket.set_option(boost::asio::socket_base::reuse_address(true), ec);
  // Addresses arrive in network order, but address_v4 takes host order; port 0 lets the system
  // choose.
  if (!ec) socket.bind(ip::udp::endpoint(ip::address_v4(ntohl(local_ip)), 0), ec);
  if (!ec) {
    const ip::udp::endpoint target(ip::address_v4::broadcast(), DISC_PORT);
    const std::size_t sent = socket.send_to(boost::asio::buffer(data, size), target, 0, ec);
    if (!ec && sent != size) ec = boost::asio::error::message_size;
  }
  // Cleanup errors go into a separate variable so they cannot change the result of the send.
  boost::system::error_code ignored;
  socket.cancel(ignored);
  socket.close(ignored);
  return !ec;
}

}  // namespace

NC_Result send_blink(const char* mac, const std::vector<uint32_t>& addresses) {
  if (addresses.empty()) return NC_INVALID_DATA;
  const MacBytes target = ReadMacText(mac);
  const std::vector<uint8_t> message = BuildBlinkMessage(target.data());
  boost::asio::io_context io;
  for (uint32_t local_ip : addresses) {
    if (!BroadcastFrom(io, local_ip, message.data(), message.size())) return NC_COMMUNICATION_ERROR;
  }
  return NC_SUCCESSFUL;
}

NC_Result send_net_cfg(const char* user, const char* password, const char* target_mac,
                       const char* address_mac, const DiscNetCfg& settings,
                       const std::vector<uint32_t>& addresses) {
  if (addresses.empty()) return NC_INVALID_DATA;
  // The message carries credentials: never send it to a device that the
  // caller did not name exactly.
  if (!IsMacText(target_mac) || (settings.set_address && !IsMacText(address_mac))) return NC_INVALID_DATA;
  const MacBytes target = ReadMacText(target_mac);
  const MacBytes address = settings.set_address ? ReadMacText(address_mac) : MacBytes{};
  boost::asio::io_context io;
  NC_Result result = NC_SUCCESSFUL;
  uint8_t buffer[kNetCfgBufferSize];
  for (uint32_t local_ip : addresses) {
    // BuildNetCfgMessage needs a zeroed buffer in each round.
    std::memset(buffer, 0, sizeof buffer);
    const std::size_t size = BuildNetCfgMessage(buffer, user, password, target.data(), address.data(), settings);
    const bool sent = BroadcastFrom(io, local_ip, buffer, size);
    // The wipe comes before the result is tested, so the password is also cleared when sending
    // failed.
    explicit_bzero(buffer, sizeof buffer);
    if (!sent) {
      result = NC_COMMUNICATION_ERROR;
      break;
    }
  }
  return result;
}

}  // namespace zamp
