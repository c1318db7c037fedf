// Where the AVI reader stands in the file being downloaded from the camera.
// The stream headers and formats join this record with the reader itself.
#pragma once

#include <cstdint>
#include <vector>

struct AviReaderState {
  int32_t moviSize = 0;  // 0: the file header has not been read yet
  int32_t moviPos = 0;
  int64_t baseTime = 0;
  int32_t chunkKind = 0;  // 0 none or skipped, 1 video, 2 audio
  char chunkId[5] = {0, 0, 0, 0, 0};
  int64_t chunkTime = 0;
  int32_t nalType = 0;
  int32_t chunkSize = 0;
  std::vector<uint8_t> chunkData;
  int64_t videoFrameDuration = 0;
  int64_t audioUnitDuration = 0;
  int32_t videoChunkCount = 0;
  int32_t audioChunkCount = 0;
};
