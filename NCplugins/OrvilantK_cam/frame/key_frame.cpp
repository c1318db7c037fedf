/*
 * Decides from a frame's first bytes whether a decoder can start there. IsKeyFrameData rejects
 * null or empty input, then picks the test by codec: a start-code prefix, a bit test on the fifth
 * byte, a fixed yes, or MarkerWalk's run through the leading segments. An unknown codec or too few
 * bytes gives 0.
 */
#include "frame/key_frame.h"

#include <cstring>

#include "frame/frame_records.h"

namespace {

bool StartsWith(const uint8_t* data, uint32_t length, const uint8_t (&prefix)[4]) {
  return length >= 4 && std::memcmp(data, prefix, 4) == 0;
}

// The JPEG-like codec: after the two-byte start marker, skip comment and
// APP0 segments; a "#:M1IMG" comment or a quantisation table marks a key frame.
int32_t MarkerWalk(const uint8_t* data, uint32_t length) {
  static const uint8_t kSignature[7] = {0x23, 0x3A, 0x4D, 0x31, 0x49, 0x4D, 0x47};
  uint64_t o = 0;
  auto byteAt = [&](uint64_t i, uint8_t* out) {
    if (i >= length) return false;
    *out = data[i];
    return true;
  };
  for (;;) {
    uint8_t m0 = 0, m1 = 0;
    if (!byteAt(o + 2, &m0) || !byteAt(o + 3, &m1)) return 0;
    if (m0 != 0xFF || (m1 != 0xFE && m1 != 0xE0)) break;
    if (o + 8 >= length) return 0;
    if (o + 13 <= length && std::memcmp(data + o + 6, kSignature, sizeof kSignature) == 0) {
      return 1;
    }
    // The segment length counts its own two bytes, so o + 2 lands on the next marker: length 16 at
    // o = 0 gives o = 18, marker at 20. Even length 0 advances by 2, so the walk ends.
    const uint64_t segment = static_cast<uint64_t>(data[o + 4]) * 256 + data[o + 5];
    o += segment + 2;
  }
  uint8_t m0 = 0, m1 = 0;
  if (!byteAt(o + 2, &m0) || !byteAt(o + 3, &m1)) return 0;
  return m0 == 0xFF && m1 == 0xDB ? 1 : 0;
}

}  // namespace

int32_t IsKeyFrameData(const uint8_t* data, int32_t length, int32_t codec) {
  if (data == nullptr || length <= 0) return 0;
  const uint32_t n = static_cast<uint32_t>(length);
  switch (codec) {
    case VC_MPEG4:
    case VC_MPEG4_ALT: {
      static const uint8_t kVop[4] = {0x00, 0x00, 0x01, 0xB0};
      static const uint8_t kVo[4] = {0x00, 0x00, 0x01, 0x01};
      static const uint8_t kVol[4] = {0x00, 0x00, 0x01, 0x20};
      return StartsWith(data, n, kVop) || StartsWith(data, n, kVo) || StartsWith(data, n, kVol);
    }
    case VC_H264: {
      static const uint8_t kStart[4] = {0x00, 0x00, 0x00, 0x01};
      // The mask ignores bit 1, so NAL types 5 and 7 both pass: 0x65 and 0x67 give 5, 0x41 gives
      // 1.
      return n >= 5 && StartsWith(data, n, kStart) && (data[4] & 0x1D) == 5;
    }
    case VC_JPEG:
      return 1;
    case VC_CODEC_10:
      return n >= 5 && (data[4] & 0x02) == 0;
    case VC_CODEC_12:
      return MarkerWalk(data, n);
    default:
      return 0;
  }
}
