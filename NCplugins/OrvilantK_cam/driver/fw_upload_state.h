// What the firmware upload's threads share: the host thread that delivers
// chunks and the thread that runs the transfer.
#pragma once

#include <cstdint>

class CVelmoraCamera;

struct FwUploadState {
  const uint8_t* readPos = nullptr;  // next byte of the chunk to send
  uint32_t remaining = 0;            // bytes of the whole body still to send
  uint32_t chunkLeft = 0;            // bytes of the chunk not yet sent
  bool lastChunk = false;
  void* handle = nullptr;  // the running transfer, while the upload thread runs it
  int32_t status = 0;
  CVelmoraCamera* camera = nullptr;
};
