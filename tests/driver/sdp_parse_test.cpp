// The SDP reading of talk-back on its own, for the replies whose lines stop
// short: nothing is taken from beyond the received bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdp_parse.h"

namespace {

struct Case {
  const char* name;
  std::string text;
  size_t received;  // bytes of text that arrived (npos: all)
  bool audio;
  int32_t port;
  bool rtpmap;
  std::string codec;
  int32_t rate;
};

}  // namespace

TEST(TalkSdp, ShortLinesTakeOnlyWhatArrived) {
  const std::string full = "m=audio 5004 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  const size_t all = std::string::npos;
  const std::vector<Case> cases = {
      {"whole", full, all, true, 5004, true, "PCMU", 8000},
      {"leading blanks before the port", "m=audio   6000 RTP/AVP 0\r\na=rtpmap:0 L16/16000\r\n", all,
       true, 6000, true, "L16", 16000},
      {"port past 16 bits", "m=audio 70000 RTP/AVP 0\r\n", all, true, 7878, false, "", 0},
      {"cut inside the profile", full, 18, false, 0, false, "", 0},
      {"cut before the rtpmap line ends", full, full.size() - 2, true, 5004, false, "", 0},
      {"rtpmap without a blank", "m=audio 5004 RTP/AVP 0\r\na=rtpmap:PCMU/8000\r\n", all, true, 5004,
       false, "", 0},
      {"rtpmap without a rate", "m=audio 5004 RTP/AVP 0\r\na=rtpmap:0 PCMU\r\n", all, true, 5004,
       true, "PCMU", 0},
      {"rate that is no number", "m=audio 5004 RTP/AVP 0\r\na=rtpmap:0 PCMU/fast\r\n", all, true,
       5004, true, "PCMU", 0},
      {"empty parts kept", "m=audio 5004 RTP/AVP 0\r\na=rtpmap:0 /8000\r\n", all, true, 5004, true,
       "", 8000},
      {"rtpmap before the audio line is not its", "a=rtpmap:0 PCMA/8000\r\nm=audio 5004 RTP/AVP 0\r\n",
       all, true, 5004, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly the received bytes, in a buffer of their own size.
    const std::vector<char> bytes(c.text.begin(),
                                  c.text.begin() + std::min(c.received, c.text.size()));
    const velmora::TalkSdp sdp = velmora::ParseTalkSdp(bytes.data(), bytes.size());
    EXPECT_EQ(sdp.audio, c.audio);
    EXPECT_EQ(sdp.port, c.port);
    EXPECT_EQ(sdp.rtpmap, c.rtpmap);
    EXPECT_EQ(sdp.codec, c.codec);
    EXPECT_EQ(sdp.rate, c.rate);
  }
}
