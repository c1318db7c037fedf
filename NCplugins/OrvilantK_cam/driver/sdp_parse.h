// What the driver reads from a camera's stream description (SDP) about its
// audio back channel, apart from any socket: the text is the bytes received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

// The port a camera's back channel uses when its description names port 0
// or no number.
constexpr int32_t kDefaultTalkPort = 7878;

struct TalkSdp {
  // An audio media line "m=audio <port> RTP/AVP" was found; port is then set.
  bool audio = false;
  int32_t port = 0;
  // Its first "a=rtpmap:<type> <codec>/<rate>..." line was complete.
  bool rtpmap = false;
  std::string codec;
  int32_t rate = 0;
};

// Searches only data[0, length); nothing outside it is read.
TalkSdp ParseTalkSdp(const char* data, std::size_t length);

// The AudioCodec flag of an SDP codec name (exact, case-sensitive), or
// unchanged for a name the camera is not known to use.
int32_t TalkCodecFlag(const std::string& name, int32_t unchanged);

}  // namespace velmora
