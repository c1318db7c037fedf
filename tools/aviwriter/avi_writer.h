// Writes AVI files the way the camera writes its recordings: chunks follow
// each other with no pad byte behind a chunk of odd size.  The pieces are
// built one by one, so a file can also be made as no camera would make it
// (lower-case ids, JUNK in odd places, oversized or truncated chunks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace aviwriter {

using Bytes = std::vector<uint8_t>;

// One chunk: a four-character id and its data (for a LIST: the list type
// followed by the children, see List).  An empty id writes the data alone,
// with no chunk header.
struct Piece {
  std::string id;
  Bytes data;
  // Size written in the chunk header; -1: the data's size.
  int64_t sizeField = -1;
};

struct AviFile {
  std::string riffId = "RIFF";
  std::string formType = "AVI ";
  Piece mainHeader{"avih", {}};   // usually MainHeader(...)
  std::vector<Piece> hdrlItems;   // strl lists (StreamList) and anything else inside hdrl
  std::vector<Piece> beforeMovi;  // top-level chunks between hdrl and movi
  std::vector<Piece> movi;        // movi's chunks in order (a rec list is a LIST piece)
  bool index = true;              // an idx1 chunk behind movi
  bool padded = false;            // a pad byte behind every chunk of odd size, as ffmpeg writes
};

// Where a movi chunk's data landed in the written file.
struct WrittenChunk {
  std::string id;
  uint32_t size = 0;
  size_t offset = 0;
};

void PutU16(Bytes& out, uint32_t value);
void PutU32(Bytes& out, uint32_t value);
void PutFourCc(Bytes& out, const std::string& fourCc);

// Chunk header (id, size) and data; a pad byte behind odd data only when padded.
void AppendPiece(Bytes& out, const Piece& piece, bool padded = false);
// A LIST piece of that type holding these children.
Piece List(const std::string& type, const std::vector<Piece>& children);

Piece MainHeader(uint32_t microSecPerFrame, uint32_t totalFrames, uint32_t streams,
                 uint32_t width, uint32_t height);
Piece StreamHeader(const std::string& fccType, const std::string& handler, uint32_t scale,
                   uint32_t rate, uint32_t length, uint32_t sampleSize);
Piece BitmapInfo(int32_t width, int32_t height, const std::string& compression);
Piece WaveFormat(uint32_t formatTag, uint32_t channels, uint32_t samplesPerSec,
                 uint32_t avgBytesPerSec, uint32_t blockAlign, uint32_t bitsPerSample,
                 const Bytes& extra = {});
Piece StreamList(const std::vector<Piece>& parts);

// The whole file; moviChunks (when given) receives movi's top-level chunks.
Bytes Write(const AviFile& file, std::vector<WrittenChunk>* moviChunks = nullptr);

}  // namespace aviwriter
