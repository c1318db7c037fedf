// The key-frame test over arbitrary frames of every codec; the sanitizers
// catch any read outside the frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "frame/key_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int32_t kCodecs[] = {4, 6, 8, 10, 11, 12, 100, 0};
  const int32_t codec = kCodecs[data[0] % (sizeof kCodecs / sizeof kCodecs[0])];
  const size_t n = size - 1;
  std::unique_ptr<uint8_t[]> frame(new uint8_t[n + 1]);
  if (n > 0) std::memcpy(frame.get(), data + 1, n);
  const int32_t r = IsKeyFrameData(frame.get(), static_cast<int32_t>(n), codec);
  return r == 0 || r == 1 ? 0 : 1;
}
