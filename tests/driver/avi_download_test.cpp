// The AVI reader over a real download: the simulated camera sends a test
// recording as the body of its reply, in pieces with pauses or cut short, and
// the reader pulls it through ReadExactly and the HTTP client's stream mode,
// taking first the body bytes that came with the reply header.
#include <gtest/gtest.h>

#include "avi_download_source.h"
#include "avi_reader.h"
#include "avi_test_files.h"
#include "camsim/sim_camera.h"
#include "http/socket_io.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using avitest::Bytes;
using avitest::ReadChunk;
using velmora::kAviChunkLast;
using velmora::kAviError;
using velmora::kAviRefused;

constexpr const char* kTarget = "/cgi-bin/admin/storagemanagement.cgi?action=download&filename=rec.avi";
constexpr int kHeaderReadBytes = 200;
constexpr int kMaxHeaderReads = 1000;

std::string ReplyHeader(size_t padTo) {
  std::string header = "HTTP/1.0 200 OK\r\nContent-Type: video/avi\r\n";
  if (header.size() + 4 < padTo) {
    header += "X-Pad: " + std::string(padTo - header.size() - 11, 'p') + "\r\n";
  }
  return header + "\r\n";
}

// The reply split into pieces of these sizes in turn, each after a pause.
camsim::Reply InPieces(const std::string& bytes, const std::vector<size_t>& sizes, int delayMs) {
  std::vector<camsim::ReplyPiece> pieces;
  for (size_t pos = 0, i = 0; pos < bytes.size(); ++i) {
    const size_t n = std::min(sizes[i % sizes.size()], bytes.size() - pos);
    pieces.push_back({delayMs, bytes.substr(pos, n)});
    pos += n;
  }
  return camsim::Reply::Pieces(pieces);
}

struct Download {
  explicit Download(const camsim::Reply& reply) {
    camsim::CameraConfig config;
    config.auth.mode = camsim::AuthMode::Basic;
    sim = camsim::Camera::Start(config);
    sim->SetReply(kTarget, reply);
    url = sim->BaseUrl() + kTarget;
    user = config.auth.user;
    password = config.auth.password;
  }
  ~Download() { nc::http::CloseSocket(&socket); }

  // The download's header phase: one read of 200 bytes, then single bytes
  // up to the blank line; the body bytes read with it go to the reader.
  bool ReadReplyHeader(AviReaderState& state) {
    std::string header;
    int want = kHeaderReadBytes;
    for (int reads = 0; reads < kMaxHeaderReads; ++reads) {
      std::string piece(static_cast<size_t>(want), '\0');
      int count = want;
      if (velmora::ReadExactly(&socket, url.c_str(), user.c_str(), password.c_str(), &piece[0],
                               &count) != want) {
        return false;
      }
      header += piece;
      const size_t end = header.find("\r\n\r\n");
      if (end != std::string::npos) {
        velmora::AviReaderReset(state);
        state.baseTime = 0;
        const std::string body = header.substr(end + 4);
        velmora::AviReaderTakeBodyBytes(state, body.data(), static_cast<int>(body.size()));
        bodyBytesWithHeader = body.size();
        return true;
      }
      want = 1;
    }
    return false;
  }

  std::vector<ReadChunk> ReadFile(AviReaderState& state, int totalMs = velmora::kAviReadTotalMs) {
    if (!ReadReplyHeader(state)) return {};
    velmora::AviDownloadSource source(&socket, url.c_str(), user.c_str(), password.c_str(), state,
                                      totalMs);
    return avitest::ReadAll(state, [&] { return velmora::AviReadNext(source, state); });
  }

  std::unique_ptr<camsim::Camera> sim;
  std::string url, user, password;
  int socket = -1;
  size_t bodyBytesWithHeader = 0;
};

std::string FileText(const Bytes& file) { return std::string(file.begin(), file.end()); }

void ExpectSameChunks(const std::vector<ReadChunk>& got, const std::vector<ReadChunk>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].result, want[i].result);
    EXPECT_EQ(got[i].id, want[i].id);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].time, want[i].time);
    EXPECT_EQ(got[i].nalType, want[i].nalType);
    EXPECT_EQ(got[i].data, want[i].data);
  }
}

struct DownloadCase {
  const char* fixture;
  size_t headerBytes;          // of the reply header, blank line included
  std::vector<size_t> pieces;  // sizes of the reply's pieces, in turn
  int delayMs;                 // before each piece
};

const DownloadCase kWholeFiles[] = {
    // A short reply header: its read of 200 bytes brings the first body bytes.
    {"h264_ulaw", 44, {1, 3, 700, 5, 1500}, 2},
    // A long one is read to its blank line, a byte at a time, and leaves none.
    {"mjpeg_alaw", 300, {4096, 1, 9000}, 1},
    {"h264_adpcm", 150, {64}, 0},
    {"rec_lists", 44, {333}, 1},
};

TEST(AviDownload, ARecordingInPiecesReadsAsFromMemory) {
  for (const DownloadCase& c : kWholeFiles) {
    SCOPED_TRACE(c.fixture);
    const Bytes file = avitest::LoadFixture(c.fixture);
    const std::string header = ReplyHeader(c.headerBytes);
    ASSERT_EQ(header.size(), c.headerBytes);
    Download download(InPieces(header + FileText(file), c.pieces, c.delayMs));
    AviReaderState fromMemory;
    const std::vector<ReadChunk> want = avitest::ReadAllFromMemory(file, fromMemory);
    AviReaderState state;
    const std::vector<ReadChunk> got = download.ReadFile(state);
    ASSERT_EQ(want.back().result, kAviChunkLast);
    ExpectSameChunks(got, want);
    EXPECT_EQ(download.bodyBytesWithHeader,
              c.headerBytes < kHeaderReadBytes ? kHeaderReadBytes - c.headerBytes : 0);
    // One GET, with Basic authorization, and nothing sent after it.
    ASSERT_EQ(download.sim->Requests().size(), 1u);
    EXPECT_EQ(download.sim->Requests()[0].target, kTarget);
    EXPECT_TRUE(download.sim->Requests()[0].authorized);
  }
}

TEST(AviDownload, TheConnectionFormReadsTheSocketAfterTheHeaderBytes) {
  const Bytes file = avitest::LoadFixture("h264_pcm");
  Download download(InPieces(ReplyHeader(44) + FileText(file), {1000}, 1));
  AviReaderState state;
  ASSERT_TRUE(download.ReadReplyHeader(state));
  const std::vector<ReadChunk> got = avitest::ReadAll(state, [&] {
    return velmora::AviReadNext(&download.socket, download.url.c_str(), download.user.c_str(),
                                download.password.c_str(), state);
  });
  AviReaderState fromMemory;
  ExpectSameChunks(got, avitest::ReadAllFromMemory(file, fromMemory));
}

TEST(AviDownload, ACameraThatClosesEarlyEndsTheFileWithTheRightResult) {
  const Bytes file = avitest::LoadFixture("h264_ulaw");
  const std::vector<avitest::ListedChunk> list = avitest::LoadChunkList("h264_ulaw");
  const std::string header = ReplyHeader(44);
  const struct {
    const char* where;
    long closeAfter;  // bytes of the reply sent
    int endResult;
    size_t delivered;
  } cases[] = {
      // The read of 200 bytes that begins the reply header fails.
      {"within the reply header", 20, -1, 0},
      {"within the file header", static_cast<long>(header.size() + 300), kAviRefused, 0},
      {"within the tenth chunk's data", static_cast<long>(header.size() + list[9].offset + 5),
       kAviError, 9},
      {"between two chunks", static_cast<long>(header.size() + list[4].offset + list[4].size),
       kAviError, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    Download download(InPieces(header + FileText(file), {512}, 1).CloseAfter(c.closeAfter));
    AviReaderState state;
    const std::vector<ReadChunk> got = download.ReadFile(state);
    if (c.endResult < 0) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), c.delivered + 1);
    EXPECT_EQ(got.back().result, c.endResult);
  }
}

TEST(AviDownload, AReadOfNoBytesIsRefusedAndSendsNothing) {
  Download download(camsim::Reply::Http(200, "RIFF"));
  char out[4] = {0, 0, 0, 0};
  for (int count : {0, -1}) {
    EXPECT_EQ(velmora::ReadExactly(&download.socket, download.url.c_str(), download.user.c_str(),
                                   download.password.c_str(), out, &count),
              -1);
  }
  EXPECT_EQ(download.socket, -1);
  EXPECT_EQ(download.sim->ConnectionCount(), 0u);
}

// A camera that trickles a chunk slower than a read may take in all fails
// the read: the 2442-byte chunk in 50-byte pieces 30 ms apart needs well
// over the 200 ms allowed, whatever the machine's speed.
TEST(AviDownload, ATricklingCameraFailsTheReadAtItsTotalDeadline) {
  const Bytes file = avitest::LoadFixture("h264_ulaw");
  const std::vector<avitest::ListedChunk> list = avitest::LoadChunkList("h264_ulaw");
  ASSERT_EQ(list[14].size, 2442u);
  const std::string bytes = ReplyHeader(44) + FileText(file);
  const size_t fast = 44 + list[3].offset;  // reply header, file header and three chunks
  std::vector<camsim::ReplyPiece> pieces{{0, bytes.substr(0, fast)}};
  for (size_t pos = fast; pos < bytes.size(); pos += 50) pieces.push_back({30, bytes.substr(pos, 50)});
  Download download(camsim::Reply::Pieces(pieces));
  AviReaderState state;
  const std::vector<ReadChunk> got = download.ReadFile(state, 200);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().result, kAviError);
  EXPECT_GE(got.size(), 4u);
  EXPECT_LE(got.size(), 15u);
}

}  // namespace
