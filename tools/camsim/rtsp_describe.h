// The RTSP side of a simulated camera as far as talk-back needs it: the
// DESCRIBE of the H.264 stream answered with a scripted SDP, and a port that
// refuses connections.
#pragma once

#include "camsim/sim_camera.h"

#include <cstdint>
#include <string>
#include <vector>

namespace camsim {

constexpr uint16_t kRtspPort = 554;
constexpr const char* kDescribePath = "/h264";

// A stream description with a video line and, when audioPort is not
// negative, "m=audio <audioPort> RTP/AVP 97" followed by the rtpmap line
// "a=rtpmap:97 <rtpmap>" (none when rtpmap is empty).
std::string TalkSdp(int audioPort, const std::string& rtpmap);

// "RTSP/1.0 200 OK" with the SDP as body; split > 0 sends it in two pieces,
// the second after a pause, cut at that byte.
Reply DescribeReply(const std::string& sdp, size_t split = 0, int pauseMs = 100);

// Answers DESCRIBE on the camera's listeners (the camera needs one on 554)
// without authorization, as the camera does.
void InstallDescribe(Camera& camera, const Reply& reply);

// Holds address:port bound without listening, so that a connect there is
// refused and no other simulator can take the port meanwhile.
class RefusingPort {
 public:
  RefusingPort(const std::string& address, uint16_t port);
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

 private:
  int fd_ = -1;
};

// A listener on address:port whose accept queue is full and never served:
// further connects there are neither accepted nor refused (their SYN is
// dropped), as with a camera that does not answer at all.
class StallingPort {
 public:
  StallingPort(const std::string& address, uint16_t port);
  ~StallingPort();
  StallingPort(const StallingPort&) = delete;
  StallingPort& operator=(const StallingPort&) = delete;

 private:
  int listenFd_ = -1;
  std::vector<int> fillers_;
};

}  // namespace camsim
