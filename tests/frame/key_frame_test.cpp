// The key-frame test per codec, and that it never reads past the frame:
// every case runs on a heap copy of exactly the frame's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/key_frame.h"

namespace {

// One whole frame with its codec, and the 0 or 1 that IsKeyFrameData must return for it.
struct KeyFrameCase {
  const char* what;
  int32_t codec;
  std::vector<uint8_t> bytes;
  int32_t expected;
};

// The first vector is taken by value and extended, so calls can be nested to build a frame from
// several parts.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> Repeat(uint8_t v, std::size_t n) { return std::vector<uint8_t>(n, v); }

// The seven bytes that make a codec 12 comment segment mark a key frame. With its two length bytes
// the segment counts 9; the case with only six of them must give 0.
const std::vector<uint8_t> kSignature = {0x23, 0x3A, 0x4D, 0x31, 0x49, 0x4D, 0x47};

int32_t OnExactCopy(const std::vector<uint8_t>& bytes, int32_t codec) {
  // Exactly sized, so a read past the end is caught by the sanitizers.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  return IsKeyFrameData(copy.get(), static_cast<int32_t>(bytes.size()), codec);
}

TEST(KeyFrame, ByCodec) {
  // Segment lengths for codec 12 count their own two bytes. In the APP0 case 0x0010 is 16, two
  // length bytes and 14 of filler, so from offset 4 the next marker lies at 20, where FF DB makes
  // it a key frame. A zero length must neither loop forever nor count as a key frame.
  const KeyFrameCase cases[] = {
      {"h264 IDR", 6, {0, 0, 0, 1, 0x65}, 1},
      {"h264 SPS", 6, {0, 0, 0, 1, 0x67}, 1},
      {"h264 high bits ignored", 6, {0, 0, 0, 1, 0xE5}, 1},
      {"h264 slice", 6, {0, 0, 0, 1, 0x41}, 0},
      {"h264 three-byte start code", 6, {0, 0, 1, 0x65}, 0},
      {"h264 start code only", 6, {0, 0, 0, 1}, 0},
      {"mpeg4 VOS", 4, {0, 0, 1, 0xB0}, 1},
      {"mpeg4 VO", 11, {0, 0, 1, 0x01}, 1},
      {"mpeg4 VOL", 4, {0, 0, 1, 0x20}, 1},
      {"mpeg4 VOP", 4, {0, 0, 1, 0xB6}, 0},
      {"mpeg4 short", 4, {0, 0, 1}, 0},
      {"jpeg anything", 8, {0x42}, 1},
      {"codec 10 flag set", 10, {1, 2, 3, 4, 0x02}, 0},
      {"codec 10 flag clear", 10, {1, 2, 3, 4, 0x00}, 1},
      {"codec 10 short", 10, {1, 2, 3, 4}, 0},
      {"codec 12 quantisation table", 12, {0xFF, 0xD8, 0xFF, 0xDB}, 1},
      {"codec 12 APP0 then table", 12,
       Cat(Cat({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}, Repeat(0x55, 14)), {0xFF, 0xDB, 0x00}), 1},
      {"codec 12 signature comment", 12,
       Cat(Cat({0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x09}, kSignature), {0x00}), 1},
      {"codec 12 signature cut short", 12,
       Cat({0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x09}, {0x23, 0x3A, 0x4D, 0x31, 0x49, 0x4D}), 0},
      {"codec 12 huffman", 12, {0xFF, 0xD8, 0xFF, 0xC4}, 0},
      {"codec 12 segment runs past the end", 12,
       Cat({0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xF0}, Repeat(0x00, 8)), 0},
      {"codec 12 marker exactly at the end", 12,
       Cat(Cat({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04}, Repeat(0x00, 2)), {0xFF}), 0},
      {"codec 12 zero-length segments", 12,
       Cat({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0xFF, 0xE0, 0x00, 0x00}, Repeat(0x00, 4)), 0},
      {"codec 12 short", 12, {0xFF, 0xD8, 0xFF}, 0},
      {"unknown codec", 99, {0, 0, 0, 1, 0x65}, 0},
      {"configured 'from stream'", 100, {0, 0, 0, 1, 0x65}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(OnExactCopy(c.bytes, c.codec), c.expected) << c.what;
}

TEST(KeyFrame, EmptyAndTinyFramesNeverReadOutside) {
  const int32_t codecs[] = {0, 4, 6, 8, 10, 11, 12, 100, -1};
  for (int32_t codec : codecs) {
    // A null frame must be refused before any read, even though the size claims ten bytes.
    EXPECT_EQ(IsKeyFrameData(nullptr, 10, codec), 0) << codec;
    const uint8_t byte = 0;
    EXPECT_EQ(IsKeyFrameData(&byte, 0, codec), 0) << codec;
    // A negative size must be rejected while still signed; as an unsigned length it would be
    // enormous.
    EXPECT_EQ(IsKeyFrameData(&byte, -5, codec), 0) << codec;
    for (std::size_t n = 1; n <= 4; ++n) {
      // Every 0-4 byte frame of the bytes that matter, one heap block each.
      for (uint8_t fill : {0x00, 0x01, 0xFF, 0xDB, 0xE0}) {
        const int32_t r = OnExactCopy(std::vector<uint8_t>(n, fill), codec);
        EXPECT_TRUE(r == 0 || r == 1);
        // Codec 8 takes any non-empty frame as a key frame, and codec 12 is held only to returning
        // 0 or 1. The others cannot match here: codecs 6 and 10 need a fifth byte, and four equal
        // bytes never form the start code 0, 0, 1.
        if (codec != 8 && codec != 12) {
          EXPECT_EQ(r, 0) << codec << " " << n;
        }
      }
    }
  }
}

}  // namespace
