/*
 * Pulls the talk-back port, codec and sample rate out of an SDP text by plain substring searches,
 * and maps codec names to the host's audio flags. ParseTalkSdp fills its result in stages and
 * returns early with what it has, so a caller can get a port without a codec.
 */
#include "sdp_parse.h"

#include <string_view>
#include <vector>

#include "frame/frame_records.h"

namespace velmora {

namespace {

// Leading decimal digits after optional blanks; false when there are none.
// Values past the 32-bit range stop growing instead of overflowing.
bool LeadingNumber(std::string_view text, bool skipBlanks, int64_t* value) {
  std::size_t i = 0;
  if (skipBlanks) {
    while (i < text.size() && text[i] == ' ') ++i;
  }
  int64_t v = 0;
  const std::size_t first = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The test comes before the multiplication, so v stays far inside 64 bits: 9999999999 passes
    // the limit at its tenth digit, further digits are skipped, and the result is 2147483647.
    if (v < 0x7FFFFFFF) v = v * 10 + (text[i] - '0');
  }
  *value = v > 0x7FFFFFFF ? 0x7FFFFFFF : v;
  return i > first;
}

std::vector<std::string_view> SplitAtSlash(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    // A count of npos takes the rest of the text. Even empty text yields one part, so parts[0]
    // exists for the caller.
    parts.push_back(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

}  // namespace

TalkSdp ParseTalkSdp(const char* data, std::size_t length) {
  TalkSdp out;
  if (data == nullptr || length == 0) return out;
  const std::string_view text(data, length);
  constexpr std::string_view kMedia = "m=audio ";
  const std::size_t media = text.find(kMedia);
  if (media == std::string_view::npos) return out;
  const std::size_t portStart = media + kMedia.size();
  const std::size_t profile = text.find("RTP/AVP", portStart);
  if (profile == std::string_view::npos) return out;

  int64_t port = 0;
  // Ports above 65535 also fall back to the default, which keeps the result within 16 bits.
  if (!LeadingNumber(text.substr(portStart, profile - portStart), true, &port) || port == 0 ||
      port > 65535) {
    port = kDefaultTalkPort;
  }
  out.audio = true;
  out.port = static_cast<int32_t>(port);

  constexpr std::string_view kRtpmap = "a=rtpmap:";
  // Starting at the audio line skips the rtpmap of a media section before it, such as video.
  const std::size_t map = text.find(kRtpmap, media);
  if (map == std::string_view::npos) return out;
  const std::size_t blank = text.find(' ', map + kRtpmap.size());
  if (blank == std::string_view::npos) return out;
  // Without a closing CRLF the line may be cut short, so codec and rate stay unset while audio and
  // port remain valid.
  const std::size_t end = text.find("\r\n", blank + 1);
  if (end == std::string_view::npos) return out;
  const std::vector<std::string_view> parts = SplitAtSlash(text.substr(blank + 1, end - blank - 1));
  out.rtpmap = true;
  out.codec = std::string(parts[0]);
  int64_t rate = 0;
  // For "L16/16000/2" the codec is L16 and the rate 16000; the channel count is ignored. A missing
  // rate leaves 0.
  if (parts.size() > 1 && LeadingNumber(parts[1], false, &rate)) out.rate = static_cast<int32_t>(rate);
  return out;
}

int32_t TalkCodecFlag(const std::string& name, int32_t unchanged) {
  struct Row {
    const char* name;
    int32_t flag;
  };
  static constexpr Row kRows[] = {
      {"G726-40", AC_G726},     {"G726-32", AC_G726}, {"G726-24", AC_G726},
      {"G726-16", AC_G726},     {"PCMU", AC_G711_ULAW}, {"PCMA", AC_G711_ALAW},
      {"mpeg4-generic", AC_AAC}, {"L16", AC_PCM16},
  };
  for (const Row& row : kRows) {
    if (name == row.name) return row.flag;
  }
  return unchanged;
}

}  // namespace velmora
