/*
 * Prepares scripted DESCRIBE answers and keeps loopback ports in states where a connect cannot
 * succeed. The text from TalkSdp goes through DescribeReply into a Reply, which InstallDescribe
 * sets on a camera. RefusingPort and StallingPort both take their socket from BindHeld and hold it
 * until they are destroyed.
 */
#include "camsim/rtsp_describe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace camsim {

std::string TalkSdp(int audioPort, const std::string& rtpmap) {
  std::string sdp =
      "v=0\r\n"
      "o=- 1 1 IN IP4 0.0.0.0\r\n"
      "s=Media Presentation\r\n"
      "t=0 0\r\n"
      "m=video 0 RTP/AVP 96\r\n"
      "a=rtpmap:96 H264/90000\r\n"
      "a=control:trackID=1\r\n";
  // Port 0 still gets its audio line; only a negative one leaves it out.
  if (audioPort >= 0) {
    sdp += "m=audio " + std::to_string(audioPort) + " RTP/AVP 97\r\n";
    if (!rtpmap.empty()) sdp += "a=rtpmap:97 " + rtpmap + "\r\n";
    sdp += "a=control:trackID=2\r\n";
  }
  return sdp;
}

Reply DescribeReply(const std::string& sdp, size_t split, int pauseMs) {
  const std::string text =
      "RTSP/1.0 200 OK\r\nCSeq: 0\r\nContent-Type: application/sdp\r\nContent-Length: " +
      std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
  // The cut counts from the start of the whole reply, headers included, so a small split falls
  // inside the headers. A split at or past the end sends one piece.
  if (split == 0 || split >= text.size()) return Reply::Raw(text, ReplyEnd::KeepAlive);
  return Reply::Pieces({{0, text.substr(0, split)}, {pauseMs, text.substr(split)}},
                       ReplyEnd::KeepAlive);
}

void InstallDescribe(Camera& camera, const Reply& reply) {
  camera.SetPublic(kDescribePath);
  camera.SetPathReply(kDescribePath, reply);
}

namespace {

sockaddr_in LoopbackAddress(const std::string& address, uint16_t port) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &sin.sin_addr) != 1 ||
      (ntohl(sin.sin_addr.s_addr) >> 24) != 127) {
    throw std::runtime_error("camsim: not a loopback address: " + address);
  }
  return sin;
}

// A socket bound to address:port, without SO_REUSEADDR so that nobody else
// can take the port while it is held.
int BindHeld(const std::string& address, uint16_t port) {
  const sockaddr_in sin = LoopbackAddress(address, port);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
    // No object owns the socket yet, so it must be closed before the throw.
    if (fd >= 0) close(fd);
    throw std::runtime_error("camsim: cannot hold " + address + ":" + std::to_string(port));
  }
  return fd;
}

}  // namespace

RefusingPort::RefusingPort(const std::string& address, uint16_t port)
    : fd_(BindHeld(address, port)) {}

RefusingPort::~RefusingPort() { close(fd_); }

StallingPort::StallingPort(const std::string& address, uint16_t port)
    : listenFd_(BindHeld(address, port)) {
  const sockaddr_in sin = LoopbackAddress(address, port);
  // Linux lets a connection complete even with a backlog of 0, which is why the queue has to be
  // filled as well.
  listen(listenFd_, 0);
  // Fill the accept queue until a connect no longer completes.
  for (int i = 0; i < 8; ++i) {
    // Non-blocking, so that a connect which gets no answer returns at once and the poll below sets
    // the waiting time.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    // Stored before the connect so that every way out finds it for closing; the fillers must stay
    // open to keep the queue full.
    fillers_.push_back(fd);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0) continue;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 200) == 0) return;  // this one hangs: the queue is full
  }
  // A constructor that throws gets no destructor call, so the sockets are closed here.
  for (int fd : fillers_) close(fd);
  close(listenFd_);
  throw std::runtime_error("camsim: cannot stall " + address + ":" + std::to_string(port));
}

StallingPort::~StallingPort() {
  for (int fd : fillers_) close(fd);
  close(listenFd_);
}

}  // namespace camsim
