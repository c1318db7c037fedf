/*
 * Turns raw header bytes into the reader's records, value by value at fixed offsets, so neither
 * the host's byte order nor struct padding matters. The parsers check no length, so the caller
 * must hold a record's full size in memory before calling one. Both stream header parsers share
 * one routine, and the numbers go through the little-endian readers.
 */
#include "avi_records.h"

#include <cstring>

namespace velmora {

namespace {

// Keeps the bit pattern, so the bytes FF FF FF FF give -1.
int32_t ReadI32Le(const uint8_t* bytes) { return static_cast<int32_t>(ReadU32Le(bytes)); }

void CopyFourCc(const uint8_t* bytes, char (&out)[5]) {
  std::memcpy(out, bytes, 4);
  out[4] = '\0';
}

// Both kinds of stream header share one layout.
void ParseStreamHeader(const uint8_t* data, AviStreamHeader& header) {
  CopyFourCc(data, header.fccType);
  CopyFourCc(data + 4, header.fccHandler);
  header.flags = ReadU32Le(data + 8);
  // The 16-bit field that comes first in the file lands in the low half, the second in the high
  // half.
  header.priorityLanguage = ReadU32Le(data + 12);
  header.initialFrames = ReadU32Le(data + 16);
  header.scale = ReadU32Le(data + 20);
  header.rate = ReadU32Le(data + 24);
  header.start = ReadU32Le(data + 28);
  header.length = ReadU32Le(data + 32);
  header.suggestedBufferSize = ReadU32Le(data + 36);
  header.quality = ReadU32Le(data + 40);
  header.sampleSize = ReadU32Le(data + 44);
}

}  // namespace

uint16_t ReadU16Le(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t ReadU32Le(const uint8_t* bytes) {
  // Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a signed
  // int when shifted by 24. The bytes 10 27 00 00 give 0x2710, which is 10000.
  return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
         (uint32_t{bytes[3]} << 24);
}

void AviParseMainHeader(const uint8_t* data, AviMainHeader& header) {
  // The order here is the file's order, because entry i is read from offset 4 * i: width is entry
  // 8 and comes from offset 32.
  uint32_t* const fields[] = {&header.microSecPerFrame, &header.maxBytesPerSec,
                              &header.paddingGranularity, &header.flags,
                              &header.totalFrames, &header.initialFrames,
                              &header.streams, &header.suggestedBufferSize,
                              &header.width, &header.height,
                              &header.reserved[0], &header.reserved[1],
                              &header.reserved[2], &header.reserved[3]};
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    *fields[i] = ReadU32Le(data + 4 * i);
  }
}

void AviParseVideoStreamHeader(const uint8_t* data, AviStreamHeader& header) {
  ParseStreamHeader(data, header);
}

void AviParseAudioStreamHeader(const uint8_t* data, AviStreamHeader& header) {
  ParseStreamHeader(data, header);
}

void AviParseBitmapInfo(const uint8_t* data, AviVideoFormat& format) {
  format.size = ReadU32Le(data);
  format.width = ReadI32Le(data + 4);
  // Signed, because a negative height marks an image stored top row first.
  format.height = ReadI32Le(data + 8);
  format.planes = ReadU16Le(data + 12);
  format.bitCount = ReadU16Le(data + 14);
  format.compression = ReadU32Le(data + 16);
  format.sizeImage = ReadU32Le(data + 20);
  format.xPelsPerMeter = ReadI32Le(data + 24);
  format.yPelsPerMeter = ReadI32Le(data + 28);
  format.clrUsed = ReadU32Le(data + 32);
  format.clrImportant = ReadU32Le(data + 36);
}

void AviParseWaveFormat(const uint8_t* data, AviAudioFormat& format) {
  format.formatTag = ReadU16Le(data);
  format.channels = ReadU16Le(data + 2);
  format.samplesPerSec = ReadU32Le(data + 4);
  format.avgBytesPerSec = ReadU32Le(data + 8);
  // Read from offset 14, as bytes 12 and 13 hold the block alignment.
  format.bitsPerSample = ReadU16Le(data + 14);
  format.extraSize = ReadU16Le(data + 16);
}

}  // namespace velmora
