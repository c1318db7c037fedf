/*
 * Serialises an AVI description into one byte buffer. The builder functions each fill a Piece with
 * little-endian fields; List nests pieces by writing them into the data of a parent, and Write
 * lays the finished pieces out in file order. Sizes that depend on later content start as zero and
 * are patched once that content is in the buffer. The positions noted while movi is written feed
 * both the index and the caller's chunk list.
 */
#include "aviwriter/avi_writer.h"

#include <stdexcept>

namespace aviwriter {

namespace {

constexpr uint32_t kKeyFrameFlag = 0x10;

void PutI32(Bytes& out, int32_t value) { PutU32(out, static_cast<uint32_t>(value)); }

// An explicit size wins even when it disagrees with the data, and an explicit 0 is kept; only a
// negative value falls back to the real length.
uint32_t SizeField(const Piece& piece) {
  return piece.sizeField >= 0 ? static_cast<uint32_t>(piece.sizeField)
                              : static_cast<uint32_t>(piece.data.size());
}

// An idx1 entry per movi chunk: offsets from movi's type, as AVI 1.0 has them.
Piece Index(const std::vector<WrittenChunk>& chunks, size_t moviTypeOffset) {
  Piece index{"idx1", {}};
  for (const WrittenChunk& chunk : chunks) {
    PutFourCc(index.data, chunk.id);
    PutU32(index.data, kKeyFrameFlag);
    // The data offset less 8 is the chunk's header, counted from the movi type. With the LIST
    // header at M the type is at M+8 and the first chunk's data at M+20, so the first entry holds
    // 4.
    PutU32(index.data, static_cast<uint32_t>(chunk.offset - 8 - moviTypeOffset));
    PutU32(index.data, chunk.size);
  }
  return index;
}

}  // namespace

// Low byte first; bits above the sixteenth are dropped, so 0x12345 is written as 45 23.
void PutU16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutFourCc(Bytes& out, const std::string& fourCc) {
  // Checked before anything is appended, so a code of the wrong length leaves the buffer as it
  // was.
  if (fourCc.size() != 4) throw std::invalid_argument("four-character code: " + fourCc);
  out.insert(out.end(), fourCc.begin(), fourCc.end());
}

void AppendPiece(Bytes& out, const Piece& piece, bool padded) {
  if (!piece.id.empty()) {
    PutFourCc(out, piece.id);
    PutU32(out, SizeField(piece));
  }
  out.insert(out.end(), piece.data.begin(), piece.data.end());
  // Parity comes from the bytes really written, not from the declared size, and the pad byte is
  // not counted in the chunk's own size field.
  if (padded && (piece.data.size() & 1) != 0) out.push_back(0);
}

Piece List(const std::string& type, const std::vector<Piece>& children) {
  Piece list{"LIST", {}};
  PutFourCc(list.data, type);
  for (const Piece& child : children) AppendPiece(list.data, child);
  return list;
}

Piece MainHeader(uint32_t microSecPerFrame, uint32_t totalFrames, uint32_t streams,
                 uint32_t width, uint32_t height) {
  Piece avih{"avih", {}};
  const uint32_t values[14] = {microSecPerFrame, 0, 0, 0x10, totalFrames, 0, streams, 0,
                               width, height, 0, 0, 0, 0};
  for (uint32_t value : values) PutU32(avih.data, value);
  return avih;
}

Piece StreamHeader(const std::string& fccType, const std::string& handler, uint32_t scale,
                   uint32_t rate, uint32_t length, uint32_t sampleSize) {
  Piece strh{"strh", {}};
  PutFourCc(strh.data, fccType);
  PutFourCc(strh.data, handler);
  PutU32(strh.data, 0);  // flags
  PutU32(strh.data, 0);  // priority, language
  PutU32(strh.data, 0);  // initial frames
  // Rate divided by scale gives samples per second: scale 1 with rate 25 is 25 frames per second.
  PutU32(strh.data, scale);
  PutU32(strh.data, rate);
  PutU32(strh.data, 0);  // start
  PutU32(strh.data, length);
  PutU32(strh.data, 0);  // suggested buffer size
  PutU32(strh.data, 0xFFFFFFFFu);  // quality: default
  PutU32(strh.data, sampleSize);
  for (int i = 0; i < 4; ++i) PutU16(strh.data, 0);  // frame rectangle
  return strh;
}

Piece BitmapInfo(int32_t width, int32_t height, const std::string& compression) {
  Piece strf{"strf", {}};
  // The structure's own length: the fields written here add up to 40 bytes.
  PutU32(strf.data, 40);
  PutI32(strf.data, width);
  PutI32(strf.data, height);
  PutU16(strf.data, 1);
  PutU16(strf.data, 24);
  PutFourCc(strf.data, compression);
  PutU32(strf.data, static_cast<uint32_t>(width * height * 3));
  for (int i = 0; i < 4; ++i) PutU32(strf.data, 0);
  return strf;
}

Piece WaveFormat(uint32_t formatTag, uint32_t channels, uint32_t samplesPerSec,
                 uint32_t avgBytesPerSec, uint32_t blockAlign, uint32_t bitsPerSample,
                 const Bytes& extra) {
  Piece strf{"strf", {}};
  PutU16(strf.data, formatTag);
  PutU16(strf.data, channels);
  PutU32(strf.data, samplesPerSec);
  PutU32(strf.data, avgBytesPerSec);
  PutU16(strf.data, blockAlign);
  PutU16(strf.data, bitsPerSample);
  // Written even when there are no extra bytes, so the format is at least 18 bytes long.
  PutU16(strf.data, static_cast<uint32_t>(extra.size()));
  strf.data.insert(strf.data.end(), extra.begin(), extra.end());
  return strf;
}

Piece StreamList(const std::vector<Piece>& parts) { return List("strl", parts); }

Bytes Write(const AviFile& file, std::vector<WrittenChunk>* moviChunks) {
  Bytes out;
  PutFourCc(out, file.riffId);
  PutU32(out, 0);  // RIFF size, filled in below
  PutFourCc(out, file.formType);

  std::vector<Piece> hdrl{file.mainHeader};
  hdrl.insert(hdrl.end(), file.hdrlItems.begin(), file.hdrlItems.end());
  AppendPiece(out, List("hdrl", hdrl), file.padded);
  for (const Piece& piece : file.beforeMovi) AppendPiece(out, piece, file.padded);

  // movi is written piece by piece to learn where each chunk's data lands.
  const size_t moviHeader = out.size();
  PutFourCc(out, "LIST");
  PutU32(out, 0);
  PutFourCc(out, "movi");
  std::vector<WrittenChunk> written;
  for (const Piece& piece : file.movi) {
    // Must run before the append: the buffer's end plus the 8 header bytes is where this chunk's
    // data will start.
    written.push_back({piece.id, SizeField(piece), out.size() + 8});
    AppendPiece(out, piece, file.padded);
  }
  // Counts the movi type and the chunks but not the 8 bytes of id and size: one 10-byte chunk
  // gives 4 + 8 + 10 = 22.
  const uint32_t moviSize = static_cast<uint32_t>(out.size() - moviHeader - 8);
  for (int i = 0; i < 4; ++i) out[moviHeader + 4 + i] = static_cast<uint8_t>(moviSize >> (8 * i));
  if (file.index) AppendPiece(out, Index(written, moviHeader + 8), file.padded);

  // Taken last so that it covers the index as well.
  const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
  if (moviChunks != nullptr) *moviChunks = std::move(written);
  return out;
}

}  // namespace aviwriter
