#include "recording_download.h"

#include <cstring>
#include <string_view>

#include "camera_date.h"

namespace velmora {

std::string RecordingDownloadUrl(const std::string& ipText, const std::string& fileName) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "http://" + ipText + kRecordingDownloadPath;
  for (const char c : fileName) {
    const unsigned char b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                       std::strchr("-._~/", b) != nullptr;
    // strchr also matches the terminating 0 of its string, so a 0 byte would count as plain
    // without the second test. A space (0x20) becomes "%20".
    if (plain && b != 0) {
      url += c;
    } else {
      url += '%';
      url += kHex[b >> 4];
      url += kHex[b & 0x0F];
    }
  }
  return url;
}

int ParseContentLength(const char* text, int* bodyOffset) {
  const std::string_view t(text);
  if (bodyOffset != nullptr) {
    const size_t end = t.find("\r\n\r\n");
    *bodyOffset = end == std::string_view::npos ? 0 : static_cast<int>(end + 4);
  }
  const size_t field = t.find("length: ");
  if (field == std::string_view::npos) return 0;
  // For "length: 52431\r\nCon" the ten characters are cut at the line break, leaving "52431".
  std::string_view value = t.substr(field + 8, 10);
  const size_t lineEnd = value.find("\r\n");
  if (lineEnd != std::string_view::npos) value = value.substr(0, lineEnd);
  return FieldNumber(value);
}

int32_t AviAudioTagToCodec(uint32_t formatTag) {
  switch (formatTag) {
    case 1: return AC_PCM16;
    case 2: return AC_ADPCM;
    case 6: return AC_G711_ALAW;
    case 7: return AC_G711_ULAW;
    case 49: return AC_GSM610;
    case 100:
    case 133: return AC_G726;
    default: return AC_NONE;
  }
}

}  // namespace velmora
