// The key-frame test for every video codec the host knows.
#pragma once

#include <cstdint>

// 1 when the frame is a key frame of the codec, else 0.  Reads nothing
// outside [data, data + length).
int32_t IsKeyFrameData(const uint8_t* data, int32_t length, int32_t codec);
