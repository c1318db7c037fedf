// What the firmware upload's threads share: the host thread that delivers
// chunks and the thread that runs the transfer.  Every field is read and
// written under `mutex`; the host's callback is never called with it held,
// since the host may deliver the next chunk from inside that callback.
#pragma once

#include <cstdint>
#include <mutex>

class CVelmoraCamera;

struct FwUploadState {
  std::mutex mutex;
  const uint8_t* readPos = nullptr;  // next byte of the chunk to send
  uint32_t remaining = 0;            // bytes of the whole body still to send
  uint32_t chunkLeft = 0;            // bytes of the chunk not yet sent
  bool lastChunk = false;
  void* handle = nullptr;  // the running transfer, while the upload thread runs it
  int32_t status = 0;
  CVelmoraCamera* camera = nullptr;

  // From the first chunk until just before the final report: a new upgrade
  // is refused meanwhile.
  bool active = false;
  // The host was asked for the chunk that is not there yet; asked once.
  bool chunkRequested = false;
  // The transfer is to leave its pause (a chunk or the abort came from
  // another thread); the upload thread resumes its own handle.
  bool resumeDue = false;
  // The transfer's multi handle, while the upload thread runs it: another
  // thread may only wake it.
  void* multi = nullptr;
};
