// The AVI reader over whole files in memory: the test recordings made with
// ffmpeg and repacked by the project's writer, and small files built with the
// writer, one case per row: what each call answers, what each chunk is.
#include <gtest/gtest.h>

#include "avi_reader.h"
#include "avi_records.h"
#include "avi_test_files.h"
#include "aviwriter/avi_writer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using avitest::Bytes;
using avitest::ListedChunk;
using avitest::ReadChunk;
namespace aw = aviwriter;
using velmora::kAviChunkLast;
using velmora::kAviChunkMore;
using velmora::kAviError;
using velmora::kAviRefused;

// Times run in units of 100 ns counted from 1601, so one second is 10,000,000 units, a frame at 25
// a second lasts 400,000 and a byte of u-law audio at 8,000 bytes a second lasts 1,250.
constexpr int64_t kBase = 132590664000000000;  // 2021-03-01 10:00:00 UTC

// Drops the two stream digits, so "00dc" and "07dc" both give "dc". The id must have at least two
// characters, or substr throws.
std::string Kind(const std::string& id) { return id.substr(2); }

// The reader's time, kind and NAL type of every listed chunk, worked out from
// the list and the stream rates alone.
struct Expected {
  // 1 for video, 2 for audio, 0 for a chunk that is passed over; with 0 the time and the NAL type
  // stay 0 too.
  int32_t kind;
  int64_t time;
  int32_t nalType;
};

// Keeps two clocks of its own: video advances by one frame a chunk, audio by the bytes seen so
// far. Each listed chunk must lie whole in the file, because the first five bytes of a video chunk
// are read straight from its offset.
std::vector<Expected> ExpectedChunks(const std::vector<ListedChunk>& list, const Bytes& file,
                                     int64_t frameDuration, int64_t unitDuration) {
  std::vector<Expected> out;
  int64_t videoCount = 0;
  int64_t audioBytes = 0;
  for (const ListedChunk& chunk : list) {
    Expected e{0, 0, 0};
    if (Kind(chunk.id) == "dc" || Kind(chunk.id) == "db") {
      // Five bytes are the least that hold a four-byte start code and the NAL byte behind it. A
      // shorter video chunk keeps the zeros set above.
      if (chunk.size >= 5) {
        const uint8_t* d = file.data() + chunk.offset;
        // Behind the start code 0 0 0 1 the low five bits count: 0x67 & 0x1F is 7. With other
        // leading bytes the fifth is taken whole, so a JPEG that begins FF D8 FF E0 00 gives 0.
        e = {1, kBase + videoCount * frameDuration,
             (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1) ? (d[4] & 0x1F) : d[4]};
      }
      // Stands outside the size check, so a chunk too short to deliver still uses up its frame
      // time and later frames do not move forward.
      ++videoCount;
    } else if (Kind(chunk.id) == "wb") {
      // Takes its time before its own size is added: with 1,024 bytes ahead of it and 1,250 units
      // a byte, a chunk starts 1,280,000 after the base.
      e = {2, kBase + audioBytes * unitDuration, 0};
      audioBytes += chunk.size;
    }
    // Skipped chunks are pushed as well, which keeps index i the same chunk in the list, in the
    // expected values and in what the reader gave.
    out.push_back(e);
  }
  return out;
}

// The facts of each recording that the script made: how the reader ends,
// and the stream fields it reads.
struct FixtureCase {
  // Names both the recording and its chunk list.
  const char* name;
  int endResult;  // of the last call; chunks before it as listed
  // Null when the very first call already ends the reading; the header fields and chunks are then
  // not compared.
  const char* handler;
  uint32_t formatTag;
  // Scale over rate is the length of one audio unit in seconds, 1/8000 for u-law. All three audio
  // fields are 0 where the recording has no audio stream.
  uint32_t audioScale;
  uint32_t audioRate;
};

// The two rows that end in kAviError differ: "truncated" delivers chunks before it fails and has a
// handler to compare, while "empty_movi" fails on its first call and has none.
const FixtureCase kFixtures[] = {
    {"h264_ulaw", kAviChunkLast, "H264", 7, 1, 8000},
    {"mjpeg_alaw", kAviChunkLast, "MJPG", 6, 1, 8000},
    {"h264_pcm", kAviChunkLast, "H264", 1, 1, 8000},
    {"h264_adpcm", kAviChunkLast, "H264", 2, 509, 2000},
    {"h264_video_only", kAviChunkLast, "H264", 0, 0, 0},
    {"lower_case", kAviChunkLast, "H264", 7, 1, 8000},
    {"top_chunks", kAviChunkLast, "H264", 7, 1, 8000},
    {"junk_between_strl", kAviChunkLast, "H264", 7, 1, 8000},
    {"strd_strn", kAviChunkLast, "H264", 7, 1, 8000},
    {"rec_lists", kAviChunkLast, "H264", 7, 1, 8000},
    {"avih_64", kAviChunkLast, "H264", 7, 1, 8000},
    {"handler_lower", kAviChunkLast, "h264", 7, 1, 8000},
    {"empty_video", kAviChunkLast, "H264", 7, 1, 8000},
    {"truncated", kAviError, "H264", 7, 1, 8000},
    {"rifx", kAviRefused, nullptr, 0, 0, 0},
    {"handler_xvid", kAviRefused, nullptr, 0, 0, 0},
    {"audio_only", kAviRefused, nullptr, 0, 0, 0},
    {"audio_tag_55", kAviRefused, nullptr, 0, 0, 0},
    {"empty_movi", kAviError, nullptr, 0, 0, 0},
};

// Compares the reader with a chunk list stored beside each recording, so order, sizes and bytes
// are checked against something the reader did not produce itself.
TEST(AviReaderFixtures, EveryRecordingReadsAsItsChunkListSays) {
  for (const FixtureCase& c : kFixtures) {
    SCOPED_TRACE(c.name);
    const Bytes file = avitest::LoadFixture(c.name);
    const std::vector<ListedChunk> list = avitest::LoadChunkList(c.name);
    ASSERT_FALSE(file.empty());
    AviReaderState state;
    // Has to be set before the first read, since the chunk times are built on it.
    state.baseTime = kBase;
    velmora::AviMemorySource source(file.data(), file.size());
    const std::vector<ReadChunk> got =
        avitest::ReadAll(state, [&] { return velmora::AviReadNext(source, state); });
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().result, c.endResult);
    if (c.handler == nullptr) {
      // The answer that ended the reading is the single entry; no chunk came before it.
      EXPECT_EQ(got.size(), 1u);
      continue;
    }
    EXPECT_STREQ(state.videoHeader.fccHandler, c.handler);
    EXPECT_STREQ(state.videoHeader.fccType, "vids");
    EXPECT_EQ(state.videoHeader.scale, 1u);
    EXPECT_EQ(state.videoHeader.rate, 25u);
    EXPECT_EQ(state.mainHeader.width, 160u);
    EXPECT_EQ(state.mainHeader.height, 120u);
    EXPECT_EQ(state.videoFormat.width, 160);
    EXPECT_EQ(state.videoFormat.height, 120);
    EXPECT_EQ(state.audioFormat.formatTag, c.formatTag);
    EXPECT_EQ(state.audioHeader.scale, c.audioScale);
    EXPECT_EQ(state.audioHeader.rate, c.audioRate);
    // Scale 1 over rate 25 in units of 100 ns: 10,000,000 / 25 = 400,000.
    EXPECT_EQ(state.videoFrameDuration, 400000);

    // Chunks that lie whole in the file come out, in order, byte for byte.
    size_t whole = 0;
    while (whole < list.size() && list[whole].offset + list[whole].size <= file.size()) ++whole;
    // A reading that ends in an error has one last entry that carries the error and no chunk, so
    // it is not counted. kAviChunkLast does come with a chunk.
    const size_t delivered = c.endResult == kAviChunkLast ? got.size() : got.size() - 1;
    ASSERT_EQ(delivered, whole);
    // Cut to the whole chunks because ExpectedChunks reads at their offsets, which in the
    // truncated recording would lead past the end of the file.
    const std::vector<Expected> expected =
        ExpectedChunks({list.begin(), list.begin() + static_cast<long>(whole)}, file,
                       state.videoFrameDuration, state.audioUnitDuration);
    for (size_t i = 0; i < delivered; ++i) {
      SCOPED_TRACE(i);
      // Compared with the length of the full list and not with delivered: in the truncated
      // recording each chunk before the cut must still answer kAviChunkMore.
      EXPECT_EQ(got[i].result, i + 1 == list.size() ? kAviChunkLast : kAviChunkMore);
      EXPECT_EQ(got[i].id, list[i].id);
      EXPECT_EQ(got[i].size, static_cast<int32_t>(list[i].size));
      EXPECT_EQ(got[i].kind, expected[i].kind);
      EXPECT_EQ(got[i].time, expected[i].time);
      EXPECT_EQ(got[i].nalType, expected[i].nalType);
      // A passed-over chunk does not put its bytes in chunkData, so there is nothing to compare
      // for kind 0.
      if (got[i].kind != 0) {
        EXPECT_TRUE(std::equal(got[i].data.begin(), got[i].data.end(),
                               file.begin() + static_cast<long>(list[i].offset)));
      }
    }
    // Nothing behind movi (the index) is read.
    if (c.endResult == kAviChunkLast) {
      // The source must stand right behind the last chunk's data.
      EXPECT_EQ(source.position(), list.back().offset + list.back().size);
    }
  }
}

// The facts of one recording written out: libx264 began each group of ten
// frames with an IDR picture behind its SPS (NAL type 7), then nine P
// pictures (1); u-law audio of 1,024-byte chunks and a last one of 256, each
// timed by the bytes before it at 1,250 units a byte.
TEST(AviReaderFixtures, H264UlawFramesAndAudioTimes) {
  // The figures agree with each other: 20 frames at 25 a second are 0.8 s, and 6 x 1,024 + 256 =
  // 6,400 audio bytes at 8,000 a second are 0.8 s as well.
  const Bytes file = avitest::LoadFixture("h264_ulaw");
  AviReaderState state;
  state.baseTime = kBase;
  std::string nalTypes;
  std::vector<int64_t> audioTimes;
  std::vector<int32_t> audioSizes;
  for (const ReadChunk& chunk : avitest::ReadAllFromMemory(file, state)) {
    if (chunk.kind == 1) nalTypes += std::to_string(chunk.nalType);
    if (chunk.kind == 2) {
      audioTimes.push_back(chunk.time - kBase);
      audioSizes.push_back(chunk.size);
    }
  }
  EXPECT_EQ(nalTypes, "71111111117111111111");
  EXPECT_EQ(audioSizes, (std::vector<int32_t>{1024, 1024, 1024, 1024, 1024, 1024, 256}));
  // Steps of 1,024 x 1,250 = 1,280,000. The short last chunk still starts a full step after the
  // one before, at 6,144 x 1,250 = 7,680,000, since its own size does not affect its start.
  EXPECT_EQ(audioTimes, (std::vector<int64_t>{0, 1280000, 2560000, 3840000, 5120000, 6400000,
                                              7680000}));
  EXPECT_EQ(state.audioChunkCount, 7);
  EXPECT_EQ(state.videoChunkCount, 20);
}

TEST(AviReaderFixtures, HeaderRecordsHoldTheFileValues) {
  const Bytes file = avitest::LoadFixture("h264_adpcm");
  AviReaderState state;
  ASSERT_EQ(avitest::ReadAllFromMemory(file, state).back().result, kAviChunkLast);
  // Microseconds here, unlike the reader's own times: 40,000 is 1/25 s.
  EXPECT_EQ(state.mainHeader.microSecPerFrame, 40000u);
  EXPECT_EQ(state.mainHeader.streams, 2u);
  EXPECT_EQ(state.mainHeader.totalFrames, 20u);
  EXPECT_EQ(state.videoFormat.size, 40u);
  EXPECT_EQ(state.videoFormat.planes, 1u);
  EXPECT_EQ(state.videoFormat.bitCount, 24u);
  EXPECT_EQ(state.videoFormat.compression, 0x34363248u);  // "H264"
  EXPECT_STREQ(state.audioHeader.fccType, "auds");
  EXPECT_EQ(state.audioFormat.channels, 1u);
  EXPECT_EQ(state.audioFormat.samplesPerSec, 8000u);
  EXPECT_EQ(state.audioFormat.avgBytesPerSec, 16000u);
  EXPECT_EQ(state.audioFormat.bitsPerSample, 4u);
  EXPECT_EQ(state.audioFormat.extraSize, 32u);
  // The video and audio chunk counters of the whole file.
  EXPECT_EQ(state.videoChunkCount, 20);
}

// Follows the address of chunkData through one pass. Growth may move the buffer up to the largest
// chunk; from there on a changed address would mean that storage was allocated again.
TEST(AviReaderFixtures, ChunkStorageIsReusedOnceTheLargestChunkWasRead) {
  const Bytes file = avitest::LoadFixture("h264_ulaw");
  const std::vector<ListedChunk> list = avitest::LoadChunkList("h264_ulaw");
  size_t largest = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    // The strict comparison keeps the first of several equally large chunks, so the check starts
    // as early as it can.
    if (list[i].size > list[largest].size) largest = i;
  }
  AviReaderState state;
  velmora::AviMemorySource source(file.data(), file.size());
  const uint8_t* storage = nullptr;
  for (size_t i = 0; i < list.size(); ++i) {
    // Relies on the order of the result values: kAviChunkMore and kAviChunkLast pass, while the
    // error and refusal values are larger and stop the test.
    ASSERT_LE(velmora::AviReadNext(source, state), kAviChunkLast);
    // Noted after the read, because reading this very chunk may still have moved the buffer.
    if (i == largest) storage = state.chunkData.data();
    if (i > largest) {
      EXPECT_EQ(state.chunkData.data(), storage) << i;
    }
  }
  ASSERT_NE(storage, nullptr);
}

// A small file of both streams (H.264 at 1/25 s a frame, u-law at 8000 bytes
// a second), built with the writer: each case below changes it.
const Bytes kIdr = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E};
// 1,024 bytes at 8,000 a second last 0.128 s, which is 1,280,000 units.
const Bytes kAudio(1024, 0x7F);

aw::Piece Chunk(const std::string& id, const Bytes& data) { return {id, data}; }
// For chunks where the size matters and the content does not. The fill of 0x11 never forms a start
// code, so a video chunk made this way has the NAL type 0x11.
aw::Piece Chunk(const std::string& id, size_t size, uint8_t fill = 0x11) {
  return {id, Bytes(size, fill)};
}

// Returns a fresh file on each call, so a case can change it without touching the next one. The
// video list is item 0 of hdrl and the audio list item 1, and VideoList and AudioList depend on
// that order.
aw::AviFile BaseFile() {
  aw::AviFile f;
  f.mainHeader = aw::MainHeader(40000, 3, 2, 160, 120);
  f.hdrlItems = {
      aw::StreamList({aw::StreamHeader("vids", "H264", 1, 25, 3, 0),
                      aw::BitmapInfo(160, 120, "H264")}),
      aw::StreamList({aw::StreamHeader("auds", std::string(4, '\0'), 1, 8000, 2048, 1),
                      aw::WaveFormat(7, 1, 8000, 8000, 1, 8)})};
  // Video and audio in turn, each video chunk at least 5 bytes long, which gives the kinds "12121"
  // that the cases below expect.
  f.movi = {Chunk("00dc", kIdr), Chunk("01wb", kAudio), Chunk("00dc", 17), Chunk("01wb", kAudio),
            Chunk("00dc", 33)};
  return f;
}

// Rebuilds the video stream list from these parts.
void VideoList(aw::AviFile& f, const std::vector<aw::Piece>& parts) {
  // Overwrites item 0 in place, so it must run before anything is erased from or inserted at the
  // front of hdrlItems.
  f.hdrlItems[0] = aw::StreamList(parts);
}
void AudioList(aw::AviFile& f, const std::vector<aw::Piece>& parts) {
  f.hdrlItems[1] = aw::StreamList(parts);
}

// Gives the offset of the first match, or the file's size when the text is absent. A list's type
// stands right behind its size field, so Find(b, "movi") - 4 is where movi's size is written.
size_t Find(const Bytes& file, const char* text) {
  const auto it = std::search(file.begin(), file.end(), text, text + std::strlen(text));
  return static_cast<size_t>(it - file.begin());
}

// Lowest byte first, as RIFF stores numbers: a value of 2 becomes 02 00 00 00. The caller makes
// sure that four bytes exist at the offset.
void PutU32At(Bytes& file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

aw::Piece VideoHeader(const std::string& type = "vids", const std::string& handler = "H264") {
  return aw::StreamHeader(type, handler, 1, 25, 3, 0);
}
aw::Piece VideoFormat() { return aw::BitmapInfo(160, 120, "H264"); }
// Works on its own copy and drops the tail, for records that are too short. A size above the
// present one would add zeros instead.
aw::Piece Shortened(aw::Piece piece, size_t size) {
  piece.data.resize(size);
  return piece;
}

// A JUNK chunk before movi that makes the file header, movi's list header
// included, total bytes long.
void HeaderOfBytes(aw::AviFile& f, size_t total) {
  // Writes the file once just to measure it, so other changes to the header must be made before
  // this call. The 4 takes in the word movi itself.
  const size_t before = Find(aw::Write(f), "movi") + 4;
  // The 8 bytes are the JUNK chunk's own id and size. The total must be larger than before + 8: at
  // exactly that sum the JUNK would be empty, which the reader refuses, and below it the unsigned
  // subtraction would wrap.
  f.beforeMovi.push_back(Chunk("JUNK", total - before - 8));
}

// Either function may be left null. A change works on the parts, so the writer still works out
// matching sizes; a patch works on finished bytes and can leave sizes that contradict the content.
struct MemoryCase {
  const char* name;
  std::function<void(aw::AviFile&)> change;  // before the file is written
  std::function<void(Bytes&)> patch;         // on the written bytes
  int endResult;                             // of the last call
  const char* kinds;                         // chunkKind of each chunk delivered before it
};

// Fixed offsets in the patches: 4 is the RIFF size, counted from byte 8, and 16 is the size of the
// hdrl list, counted from byte 20. A RIFF size of hdrl's size + 4 therefore ends 8 bytes before
// hdrl does. Limits come in pairs, one case at the limit that is accepted and one a byte above it
// that is not.
const MemoryCase kCases[] = {
    {"the base file", nullptr, nullptr, kAviChunkLast, "12121"},
    // Refused with 3.
    {"a file shorter than its RIFF header", nullptr, [](Bytes& b) { b.resize(10); }, kAviRefused, ""},
    {"a file that ends inside its header", nullptr, [](Bytes& b) { b.resize(200); }, kAviRefused, ""},
    {"another RIFF id", nullptr, [](Bytes& b) { std::memcpy(b.data(), "LIST", 4); }, kAviRefused, ""},
    {"form type AVIX", [](aw::AviFile& f) { f.formType = "AVIX"; }, nullptr, kAviRefused, ""},
    {"a RIFF size of 4", nullptr, [](Bytes& b) { PutU32At(b, 4, 4); }, kAviRefused, ""},
    {"a RIFF size that ends before movi", nullptr,
     [](Bytes& b) { PutU32At(b, 4, velmora::ReadU32Le(b.data() + 16) + 4); },
     kAviRefused, ""},
    {"no video stream header",
     [](aw::AviFile& f) { f.hdrlItems.erase(f.hdrlItems.begin()); }, nullptr, kAviRefused, ""},
    {"a stream header of type txts",
     [](aw::AviFile& f) { VideoList(f, {VideoHeader("txts"), VideoFormat()}); }, nullptr,
     kAviRefused, ""},
    {"a stream sub-chunk of size 0",
     [](aw::AviFile& f) { VideoList(f, {VideoHeader(), VideoFormat(), aw::Piece{"strn", {}}}); },
     nullptr, kAviRefused, ""},
    {"a stream sub-chunk size with the top bit set",
     [](aw::AviFile& f) {
       // The third value is the size written in place of the real one. Without its top bit it
       // would be 4, the true length, so the top bit alone makes the difference.
       VideoList(f, {VideoHeader(), VideoFormat(), aw::Piece{"strn", Bytes(4, 'a'), 0x80000004}});
     },
     nullptr, kAviRefused, ""},
    {"a stream sub-chunk that runs past its list",
     [](aw::AviFile& f) {
       // Claims 100 bytes where 4 are left in the list.
       VideoList(f, {VideoHeader(), VideoFormat(), aw::Piece{"strd", Bytes(4, 'a'), 100}});
     },
     nullptr, kAviRefused, ""},
    {"a stream sub-chunk header cut by the list's end",
     [](aw::AviFile& f) { VideoList(f, {VideoHeader(), VideoFormat(), aw::Piece{"", Bytes(5, 0)}}); },
     nullptr, kAviRefused, ""},
    {"a stream header of 40 bytes",
     [](aw::AviFile& f) { VideoList(f, {Shortened(VideoHeader(), 40), VideoFormat()}); }, nullptr,
     kAviRefused, ""},
    {"a video format of 39 bytes",
     [](aw::AviFile& f) { VideoList(f, {VideoHeader(), Shortened(VideoFormat(), 39)}); }, nullptr,
     kAviRefused, ""},
    {"an audio format of 16 bytes (WAVEFORMAT without cbSize)",
     [](aw::AviFile& f) {
       // The full record has 18 bytes, and cutting it to 16 takes away the two of cbSize.
       AudioList(f, {aw::StreamHeader("auds", std::string(4, '\0'), 1, 8000, 2048, 1),
                     Shortened(aw::WaveFormat(7, 1, 8000, 8000, 1, 8), 16)});
     },
     nullptr, kAviRefused, ""},
    {"a stream list of one byte more than 64 KiB",
     [](aw::AviFile& f) {
       // 112 is what the first two sub-chunks take with their 8-byte headers, 64 for the stream
       // header and 48 for the format, and 8 is the header of strd. The sum is 65,537 bytes behind
       // the list's type.
       VideoList(f, {VideoHeader(), VideoFormat(), Chunk("strd", 65536 - 112 - 8 + 1)});
     },
     nullptr, kAviRefused, ""},
    {"a top-level chunk of size 2",
     [](aw::AviFile& f) { f.beforeMovi = {Chunk("abcd", 2)}; }, nullptr, kAviRefused, ""},
    {"an INFO list of size 4 (nothing left to skip)",
     [](aw::AviFile& f) { f.beforeMovi = {aw::List("INFO", {})}; }, nullptr, kAviRefused, ""},
    {"a top-level JUNK of size 0",
     [](aw::AviFile& f) { f.beforeMovi = {Chunk("JUNK", 0)}; }, nullptr, kAviRefused, ""},
    {"a JUNK of size 0 between the stream lists",
     [](aw::AviFile& f) { f.hdrlItems.insert(f.hdrlItems.begin() + 1, Chunk("JUNK", 0)); },
     nullptr, kAviRefused, ""},
    {"an hdrl list of size 2",
     nullptr, [](Bytes& b) { PutU32At(b, 16, 2); }, kAviRefused, ""},
    {"a file header of one byte more than 1 MiB",
     [](aw::AviFile& f) { HeaderOfBytes(f, 1048577); }, nullptr, kAviRefused, ""},
    // Errors, 2.
    {"a movi list of size 2", nullptr, [](Bytes& b) { PutU32At(b, Find(b, "movi") - 4, 2); },
     kAviError, ""},
    {"a chunk of 5,242,881 bytes",
     [](aw::AviFile& f) { f.movi.insert(f.movi.begin() + 1, Chunk("00dc", 5242881)); }, nullptr,
     kAviError, "1"},
    {"an audio chunk of size 0",
     [](aw::AviFile& f) { f.movi.insert(f.movi.begin() + 1, Chunk("01wb", 0)); }, nullptr,
     kAviError, "1"},
    {"a palette chunk of size 0",
     [](aw::AviFile& f) { f.movi.insert(f.movi.begin() + 2, Chunk("00pc", 0)); }, nullptr,
     kAviError, "12"},
    {"a chunk cut short", nullptr, [](Bytes& b) { b.resize(Find(b, "idx1") - 3); }, kAviError,
     "1212"},
    // Accepted.
    {"a chunk of exactly 5,242,880 bytes",
     [](aw::AviFile& f) { f.movi.insert(f.movi.begin() + 1, Chunk("00dc", 5242880)); }, nullptr,
     kAviChunkLast, "112121"},
    {"a file header of exactly 1 MiB", [](aw::AviFile& f) { HeaderOfBytes(f, 1048576); }, nullptr,
     kAviChunkLast, "12121"},
    {"a stream list of exactly 64 KiB",
     [](aw::AviFile& f) { VideoList(f, {VideoHeader(), VideoFormat(), Chunk("strd", 65536 - 112 - 8)}); },
     nullptr, kAviChunkLast, "12121"},
    {"a stream list of another type is walked the same way",
     [](aw::AviFile& f) { f.hdrlItems.push_back(aw::List("odml", {Chunk("dmlh", 248)})); },
     nullptr, kAviChunkLast, "12121"},
    {"the handler mjpg in lower case",
     [](aw::AviFile& f) { VideoList(f, {VideoHeader("vids", "mjpg"), VideoFormat()}); }, nullptr,
     kAviChunkLast, "12121"},
    {"stream numbers are not examined; 00DC and 00pc are skipped",
     [](aw::AviFile& f) {
       // The last two letters decide, with their case: db and dc are video and wb is audio under
       // any stream number seen here, while DC, pc, JUNK and ix00 come out as kind 0. They are
       // still reported one by one, hence the four zeros at the end of the kinds.
       f.movi = {Chunk("00db", 9), Chunk("00wb", 8), Chunk("07dc", 9), Chunk("01wb", 8),
                 Chunk("00DC", 9), Chunk("00pc", 4), Chunk("JUNK", 3), Chunk("ix00", 24)};
     },
     nullptr, kAviChunkLast, "12120000"},
    {"chunks of odd size follow each other with no pad byte",
     [](aw::AviFile& f) { f.movi = {Chunk("00dc", 5), Chunk("01wb", 3), Chunk("00dc", 7)}; },
     nullptr, kAviChunkLast, "121"},
    {"a format before any stream header counts as video",
     [](aw::AviFile& f) { VideoList(f, {VideoFormat(), VideoHeader()}); }, nullptr,
     kAviChunkLast, "12121"},
};

// Looks at the last answer and at the string of kinds together, so a file that fails at the right
// place but delivered too few or too many chunks is noticed too.
TEST(AviReaderCases, EachFileEndsAsItsCaseSays) {
  for (const MemoryCase& c : kCases) {
    SCOPED_TRACE(c.name);
    aw::AviFile f = BaseFile();
    if (c.change) c.change(f);
    Bytes file = aw::Write(f);
    // Runs after the writer, because it would otherwise fill in the sizes again.
    if (c.patch) c.patch(file);
    AviReaderState state;
    const std::vector<ReadChunk> got = avitest::ReadAllFromMemory(file, state);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().result, c.endResult);
    std::string kinds;
    for (const ReadChunk& chunk : got) {
      // The entry of an error or a refusal carries no chunk and adds no digit: a file whose fifth
      // chunk is cut short gives "1212".
      if (chunk.result == kAviChunkMore || chunk.result == kAviChunkLast) {
        kinds += static_cast<char>('0' + chunk.kind);
      }
    }
    EXPECT_EQ(kinds, c.kinds);
  }
}

// Every audio format tag the reader takes, and some it does not.
TEST(AviReaderCases, AudioFormatTags) {
  const struct {
    uint32_t tag;
    int result;
  } tags[] = {{0, kAviChunkLast}, {1, kAviChunkLast}, {2, kAviChunkLast}, {6, kAviChunkLast},
              {7, kAviChunkLast}, {49, kAviChunkLast}, {100, kAviChunkLast}, {133, kAviChunkLast},
              {0x11, kAviRefused}, {0x55, kAviRefused}, {0xFFFE, kAviRefused}, {3, kAviRefused}};
  for (const auto& t : tags) {
    SCOPED_TRACE(t.tag);
    aw::AviFile f = BaseFile();
    // Rates and sizes stay those of the base file, so the tag alone decides between the two
    // results.
    AudioList(f, {aw::StreamHeader("auds", std::string(4, '\0'), 1, 8000, 2048, 1),
                  aw::WaveFormat(t.tag, 1, 8000, 8000, 1, 8)});
    AviReaderState state;
    EXPECT_EQ(avitest::ReadAllFromMemory(aw::Write(f), state).back().result, t.result);
  }
}

// The NAL type from the first 5 bytes of a video chunk.
TEST(AviReaderCases, NalTypeOfTheFirstBytes) {
  // The third row shows that 0 0 0 1 must match in full. In the last one the mask would turn 0xE7
  // into 7, so the expected 0xE7 proves that it was not applied. The row ending in 0x41 has just 5
  // bytes, the shortest chunk that is delivered.
  const struct {
    Bytes data;
    int32_t nalType;
  } cases[] = {
      {{0, 0, 0, 1, 0x67, 0x42}, 7},
      {{0, 0, 0, 1, 0x65, 0x88}, 5},
      {{0, 0, 0, 1, 0x41}, 1},
      {{0, 0, 1, 0x65, 0x88}, 0x88},  // three-byte start code: the fifth byte unmasked
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}, 0},
      {{0, 0, 0, 2, 0xE7}, 0xE7},
  };
  for (const auto& c : cases) {
    aw::AviFile f = BaseFile();
    // A single chunk is the first and the last at once, so the one answer is kAviChunkLast.
    f.movi = {Chunk("00dc", c.data)};
    AviReaderState state;
    const std::vector<ReadChunk> got = avitest::ReadAllFromMemory(aw::Write(f), state);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].result, kAviChunkLast);
    EXPECT_EQ(got[0].nalType, c.nalType);
    EXPECT_EQ(got[0].data, c.data);
  }
}

// Takes the file by value and leaves the state as it finds it apart from the base time, so a test
// can read a second file with the same state.
std::vector<ReadChunk> ReadBuilt(aw::AviFile f, AviReaderState& state) {
  state.baseTime = kBase;
  return avitest::ReadAllFromMemory(aw::Write(f), state);
}

TEST(AviReaderTimes, VideoAndAudioTimesFollowTheStreamRates) {
  aw::AviFile f = BaseFile();
  f.movi = {Chunk("00dc", 8), Chunk("01wb", kAudio), Chunk("00dc", 8), Chunk("01wb", kAudio),
            Chunk("00dc", 8), Chunk("01wb", kAudio), Chunk("00dc", 8)};
  AviReaderState state;
  const std::vector<ReadChunk> got = ReadBuilt(f, state);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(state.videoFrameDuration, 400000);
  // 10,000,000 / 8,000 = 1,250 units for each audio byte.
  EXPECT_EQ(state.audioUnitDuration, 1250);
  // Three frames lie before it: 3 x 400,000. The audio chunks in between do not count.
  EXPECT_EQ(got[6].time, kBase + 1200000);  // the fourth video chunk
  // Two chunks of 1,024 bytes lie before it: 2,048 x 1,250 = 2,560,000.
  EXPECT_EQ(got[5].time, kBase + 2560000);  // the third audio chunk
  EXPECT_EQ(state.videoChunkCount, 4);
  EXPECT_EQ(state.audioChunkCount, 3);
}

TEST(AviReaderTimes, AudioTimeCountsTheBytesBeforeTheChunk) {
  // A shorter chunk, then a longer one: each starts where the earlier bytes end.
  aw::AviFile f = BaseFile();
  f.movi = {Chunk("01wb", kAudio), Chunk("01wb", kAudio), Chunk("01wb", 256), Chunk("01wb", 1024)};
  AviReaderState state;
  const std::vector<ReadChunk> got = ReadBuilt(f, state);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].time, kBase);
  EXPECT_EQ(got[1].time, kBase + 1024 * 1250);
  EXPECT_EQ(got[2].time, kBase + 2048 * 1250);
  // 1,024 + 1,024 + 256 = 2,304 bytes come first. Counting chunks times the size of the current
  // one would give 3,072 and a wrong start.
  EXPECT_EQ(got[3].time, kBase + 2304 * 1250);
}

TEST(AviReaderTimes, AnEmptyVideoChunkIsPassedOverButKeepsItsFramePlace) {
  aw::AviFile f = BaseFile();
  const Bytes before = {1, 2, 3, 4, 5, 6};
  // Sizes 6, 0, 4 and 8: the second and third are below the 5 bytes a video chunk needs.
  f.movi = {Chunk("00dc", before), Chunk("00dc", 0), Chunk("00dc", {9, 9, 9, 9}),
            Chunk("00dc", 8)};
  AviReaderState state;
  const std::vector<ReadChunk> got = ReadBuilt(f, state);
  ASSERT_EQ(got.size(), 4u);
  for (int i : {1, 2}) {
    EXPECT_EQ(got[i].kind, 0);
    EXPECT_EQ(got[i].time, 0);
    EXPECT_EQ(got[i].nalType, 0);
  }
  EXPECT_EQ(got[1].size, 0);
  EXPECT_EQ(got[2].size, 4);
  EXPECT_EQ(got[3].kind, 1);
  // Frame places are 0 to 3, and the two skipped chunks hold places 1 and 2.
  EXPECT_EQ(got[3].time, kBase + 3 * 400000);
  EXPECT_EQ(state.videoChunkCount, 4);
  // The skipped chunks left the data of the last delivered one... until the
  // next video chunk replaced it.
  EXPECT_EQ(got[3].data, Bytes(8, 0x11));
}

TEST(AviReaderTimes, ARateOfZeroLeavesTheProductUndivided) {
  aw::AviFile f = BaseFile();
  // Scale 3 over rate 0, which cannot be divided.
  VideoList(f, {aw::StreamHeader("vids", "H264", 3, 0, 3, 0), VideoFormat()});
  AviReaderState state;
  const std::vector<ReadChunk> got = ReadBuilt(f, state);
  ASSERT_EQ(got.back().result, kAviChunkLast);
  // 3 x 10,000,000, the product before the division by the rate.
  EXPECT_EQ(state.videoFrameDuration, 30000000);
  // The second video chunk of the base file, one frame duration after the start.
  EXPECT_EQ(got[2].time, kBase + 30000000);
}

TEST(AviReaderTimes, ATimeBeyondTheRangeStaysAtTheLargest) {
  // 0xFFFFFFFF x 10,000,000 units per audio byte: the second block's time,
  // 1024 such bytes after the first, lies beyond the signed 64-bit range.
  aw::AviFile f = BaseFile();
  AudioList(f, {aw::StreamHeader("auds", std::string(4, '\0'), 0xFFFFFFFF, 1, 2048, 1),
                aw::WaveFormat(7, 1, 8000, 8000, 1, 8)});
  f.movi = {Chunk("01wb", kAudio), Chunk("01wb", kAudio), Chunk("00dc", 8)};
  AviReaderState state;
  const std::vector<ReadChunk> got = ReadBuilt(f, state);
  ASSERT_EQ(got.size(), 3u);
  // About 4.3 x 10^16, which still fits. Times 1,024 it is about 4.4 x 10^19, above the signed
  // 64-bit limit of about 9.2 x 10^18.
  EXPECT_EQ(state.audioUnitDuration, 0xFFFFFFFFLL * 10000000);
  EXPECT_EQ(got[0].time, kBase);
  EXPECT_EQ(got[1].time, INT64_MAX);
  // The video clock counts frames on its own, so the audio time at its limit does not reach it.
  EXPECT_EQ(got[2].time, kBase);
}

TEST(AviReaderReset, ResetClearsTheFileAndKeepsTheCallersParts) {
  AviReaderState state;
  // Fills the state from a real file first, so that the zeros checked after the reset are not
  // simply the initial values.
  ASSERT_EQ(ReadBuilt(BaseFile(), state).back().result, kAviChunkLast);
  const uint8_t* storage = state.chunkData.data();
  const size_t capacity = state.chunkData.capacity();
  // Gives the body buffer something to lose, so the check that it is empty afterwards means
  // something.
  velmora::AviReaderTakeBodyBytes(state, "RIFF", 4);
  velmora::AviReaderReset(state);
  EXPECT_EQ(state.moviSize, 0);
  EXPECT_EQ(state.moviPos, 0);
  EXPECT_EQ(state.chunkKind, 0);
  EXPECT_STREQ(state.chunkId, "");
  EXPECT_EQ(state.chunkTime, 0);
  EXPECT_EQ(state.chunkSize, 0);
  EXPECT_EQ(state.mainHeader.width, 0u);
  EXPECT_STREQ(state.videoHeader.fccHandler, "");
  EXPECT_EQ(state.audioHeader.rate, 0u);
  EXPECT_EQ(state.videoFormat.width, 0);
  EXPECT_EQ(state.audioFormat.formatTag, 0u);
  EXPECT_TRUE(state.bodyBytes.empty());
  // From here on come the parts that outlive a reset: the base time, the chunk buffer with its
  // capacity, the durations and the counters.
  EXPECT_EQ(state.baseTime, kBase);
  EXPECT_EQ(state.chunkData.data(), storage);
  EXPECT_EQ(state.chunkData.capacity(), capacity);
  EXPECT_EQ(state.videoFrameDuration, 400000);
  EXPECT_EQ(state.videoChunkCount, 3);
  EXPECT_EQ(state.audioChunkCount, 2);
  // The next file starts its counters afresh.
  const std::vector<ReadChunk> again = ReadBuilt(BaseFile(), state);
  EXPECT_EQ(again[0].time, kBase);
  // 3 and not 6: the counters kept by the reset start again when the next file is read.
  EXPECT_EQ(state.videoChunkCount, 3);
}

TEST(AviRecords, LittleEndianWhateverTheHost) {
  // The last byte is above 0x7F, so the 32-bit value has its top bit set and a sign error in
  // putting the bytes together would show.
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0xF4};
  EXPECT_EQ(velmora::ReadU16Le(bytes), 0x0201);
  EXPECT_EQ(velmora::ReadU32Le(bytes), 0xF4030201u);
}

}  // namespace
