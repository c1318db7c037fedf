#include "camsim/rtsp_describe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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
  if (split == 0 || split >= text.size()) return Reply::Raw(text, ReplyEnd::KeepAlive);
  return Reply::Pieces({{0, text.substr(0, split)}, {pauseMs, text.substr(split)}},
                       ReplyEnd::KeepAlive);
}

void InstallDescribe(Camera& camera, const Reply& reply) {
  camera.SetPublic(kDescribePath);
  camera.SetPathReply(kDescribePath, reply);
}

RefusingPort::RefusingPort(const std::string& address, uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  if (fd_ < 0 || inet_pton(AF_INET, address.c_str(), &sin.sin_addr) != 1 ||
      (ntohl(sin.sin_addr.s_addr) >> 24) != 127 ||
      bind(fd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("camsim: cannot hold " + address + ":" + std::to_string(port));
  }
}

RefusingPort::~RefusingPort() { close(fd_); }

}  // namespace camsim
