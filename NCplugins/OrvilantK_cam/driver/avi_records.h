// The fixed records of an AVI file's header as the reader keeps them, and
// their parsers over bytes already read.  Every multi-byte value is taken
// from the file as little-endian, whatever the host's byte order.
#pragma once

#include <cstdint>

// The avih chunk: 14 values in file order (56 bytes).
struct AviMainHeader {
  uint32_t microSecPerFrame = 0;
  uint32_t maxBytesPerSec = 0;
  uint32_t paddingGranularity = 0;
  uint32_t flags = 0;
  uint32_t totalFrames = 0;
  uint32_t initialFrames = 0;
  uint32_t streams = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t reserved[4] = {0, 0, 0, 0};
};

// The first 48 bytes of a strh chunk; the frame rectangle behind them is not
// kept.  priorityLanguage holds the file's two 16-bit fields as one value.
struct AviStreamHeader {
  char fccType[5] = {0, 0, 0, 0, 0};
  char fccHandler[5] = {0, 0, 0, 0, 0};
  uint32_t flags = 0;
  uint32_t priorityLanguage = 0;
  uint32_t initialFrames = 0;
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t start = 0;
  uint32_t length = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t quality = 0;
  uint32_t sampleSize = 0;
};

// The 40-byte BITMAPINFOHEADER of a video strf chunk; a colour table behind
// it is not kept.
struct AviVideoFormat {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t planes = 0;
  uint32_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};

// From the WAVEFORMATEX of an audio strf chunk; the block alignment is not kept.
struct AviAudioFormat {
  uint32_t formatTag = 0;
  uint32_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint32_t bitsPerSample = 0;
  uint32_t extraSize = 0;
};

namespace velmora {

// Bytes each parser reads; a record that does not have them is not parsed.
constexpr int kAviMainHeaderBytes = 56;
constexpr int kAviStreamHeaderBytes = 48;
constexpr int kAviBitmapInfoBytes = 40;
constexpr int kAviWaveFormatBytes = 18;

uint16_t ReadU16Le(const uint8_t* bytes);
uint32_t ReadU32Le(const uint8_t* bytes);

// Each reads exactly its record's size in bytes from data.
void AviParseMainHeader(const uint8_t* data, AviMainHeader& header);
void AviParseVideoStreamHeader(const uint8_t* data, AviStreamHeader& header);
void AviParseAudioStreamHeader(const uint8_t* data, AviStreamHeader& header);
void AviParseBitmapInfo(const uint8_t* data, AviVideoFormat& format);
void AviParseWaveFormat(const uint8_t* data, AviAudioFormat& format);

}  // namespace velmora
