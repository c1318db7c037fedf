// Untrusted DESCRIBE replies through the SDP reading of talk-back, in a
// buffer of exactly their size: nothing outside it may be read, and what is
// taken from it stays within its bounds.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sdp_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> reply(data, data + size);
  const velmora::TalkSdp sdp = velmora::ParseTalkSdp(reply.empty() ? nullptr : reply.data(), size);
  if (sdp.audio && (sdp.port < 1 || sdp.port > 65535)) std::abort();
  if (!sdp.audio && (sdp.rtpmap || sdp.port != 0)) std::abort();
  if (sdp.rate < 0 || sdp.codec.size() > size) std::abort();
  velmora::TalkCodecFlag(sdp.codec, 0);
  return 0;
}
