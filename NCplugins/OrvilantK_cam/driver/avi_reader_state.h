// Where the AVI reader stands in the file being downloaded from the camera:
// the file's stream headers and formats and the last chunk read.
#pragma once

#include "avi_records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct AviReaderState {
  int64_t moviSize = 0;  // bytes of chunks in movi; 0: the file header has not been read yet
  int64_t moviPos = 0;   // bytes of movi consumed (chunk headers and data)
  int64_t baseTime = 0;  // FILETIME of the file's first frame, set by the caller
  int32_t chunkKind = 0;  // 0 none or skipped (also an empty video chunk), 1 video, 2 audio
  char chunkId[5] = {0, 0, 0, 0, 0};
  int64_t chunkTime = 0;  // FILETIME of the last audio or video chunk, 0 for a skipped one
  int32_t nalType = 0;    // video: type of the first NAL unit (see avi_reader.cpp); else 0
  int32_t chunkSize = 0;  // bytes of the last chunk's data
  // The last audio or video chunk's data (exactly chunkSize bytes); a skipped
  // chunk leaves it unchanged; its storage is reused from chunk to chunk.
  std::vector<uint8_t> chunkData;
  int64_t videoFrameDuration = 0;  // 100-ns units per video chunk
  int64_t audioUnitDuration = 0;   // 100-ns units per byte of audio chunk data
  int32_t videoChunkCount = 0;     // video chunks since the file header, empty ones included
  int32_t audioChunkCount = 0;
  // Audio chunk data bytes read since the file header: an audio chunk's time
  // counts the bytes before it.
  int64_t audioByteCount = 0;
  AviMainHeader mainHeader;
  AviStreamHeader videoHeader;
  AviStreamHeader audioHeader;
  AviVideoFormat videoFormat;
  AviAudioFormat audioFormat;
  // Where a stream list of the file header is read whole (at most 64 KiB);
  // its storage is reused from file to file.
  std::vector<uint8_t> listData;
  // Body bytes that arrived with the download's reply header, taken before
  // the connection (AviReaderTakeBodyBytes); bodyBytesTaken of them are used.
  std::vector<char> bodyBytes;
  size_t bodyBytesTaken = 0;
};
