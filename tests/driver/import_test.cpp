// The recording import through the loaded plug-in's exports, against a
// simulated camera on port 80 of its loopback address: the status sequence
// of each way an import ends, every frame and audio block byte for byte
// with its host-clock time, key-frame flag, codec, rate and size, the
// download's reply header forms, the URL of a listed name, and abort and
// bandwidth changes while an import runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "NCCommon.h"
#include "import_camera.h"
#include "platform/filetime.h"

namespace {

using camsim::AviChunk;
using camsim::RecordingDownload;
using camsim::RecordingForm;
using camsim::StoredRecording;
using camsim::VelmoraRecordings;
using drivertest::FileTimeOf;
using drivertest::ImportCamera;
using drivertest::kUnitsPerSecond;
using drivertest::RecentSecond;
using drivertest::StatusReport;
using testhost::HostKind;

const std::string kDownloadTarget =
    "/cgi-bin/admin/storagemanagement.cgi?action=download&filename=";
const StatusReport kStarted{11, "Import started"};
const StatusReport kFinished{0, "Import finished!"};

// A recording of the camera from `from` for `seconds` (unix seconds).
StoredRecording Stored(const std::string& name, int64_t from, int64_t seconds) {
  return {name, VelmoraRecordings::ListDateTime(from),
          VelmoraRecordings::ListDateTime(from + seconds)};
}

// Ten frames at one per second: NAL headers as given, 1000 bytes each, the
// fill telling the frames apart.
std::vector<AviChunk> TenFrames(const std::vector<uint8_t>& nals, char fill) {
  std::vector<AviChunk> chunks;
  for (size_t i = 0; i < nals.size(); ++i) {
    chunks.push_back({"00dc", camsim::H264Unit(nals[i], 1000, static_cast<char>(fill + i))});
  }
  return chunks;
}

RecordingDownload Download(const std::string& body) {
  RecordingDownload d;
  d.body = body;
  return d;
}

struct ExpectedFrame {
  std::string data;
  int64_t time;
  int32_t keyFrame;
};

void ExpectFrames(const ImportCamera& c, const std::vector<ExpectedFrame>& expected,
                  int32_t codec = VC_H264) {
  const auto frames = c.Frames();
  ASSERT_EQ(frames.size(), expected.size());
  auto& rec = const_cast<testhost::HostRecorder&>(c.rec);
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto& f = frames[i];
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(std::string(f.data.begin(), f.data.end()), expected[i].data);
    EXPECT_EQ(f.words[0], expected[i].data.size());
    EXPECT_EQ(f.words[1], 0u);
    EXPECT_EQ(f.words[2], nc::platform::FileTimeLow(expected[i].time));
    EXPECT_EQ(f.words[3], nc::platform::FileTimeHigh(expected[i].time));
    EXPECT_EQ(f.words[4], 0u);
    EXPECT_EQ(f.words[5], 0u);
    // The video registration's words, not the import registration's.
    EXPECT_EQ(f.context, rec.ContextOf(HostKind::Video));
    EXPECT_EQ(f.param, rec.ParamOf(HostKind::Video));
    EXPECT_EQ(f.frame.codec, codec);
    EXPECT_EQ(f.frame.keyFrame, expected[i].keyFrame);
    EXPECT_EQ(f.frame.rate, 1);
    EXPECT_EQ(f.frame.width, 640);
    EXPECT_EQ(f.frame.height, 360);
  }
}

// Two recordings of ten seconds each, twenty minutes ago, the second with a
// space in its name; the camera's clock cannot be read, so the host's
// times are the camera's.
struct TwoRecordings {
  TwoRecordings() {
    c.recordings->SetDateReply(camsim::Reply::Http(404, "no clock"));
    c.recordings->SetRecordings(
        {Stored("rec/one.avi", t0, 10), Stored("rec two.avi", t0 + 10, 10)});
    // A SEI unit is not handed over but keeps its place in time.
    c.recordings->SetDownload("rec/one.avi", Download(camsim::RecordingAvi(TenFrames(first, 'a'))));
    c.recordings->SetDownload("rec two.avi",
                              Download(camsim::RecordingAvi(TenFrames(second, 'A'))));
  }
  // Frame i of the first recording (0-9) or of the second (10-19).
  ExpectedFrame Frame(int i) const {
    const bool one = i < 10;
    const uint8_t nal = one ? first[i] : second[i - 10];
    const char fill = static_cast<char>((one ? 'a' : 'A') + i % 10);
    const int key = (nal & 0x1F) == 5 || (nal & 0x1F) == 7 || (nal & 0x1F) == 8 ? 1 : 0;
    return {camsim::H264Unit(nal, 1000, fill), FileTimeOf(t0 + i), key};
  }

  const int64_t t0 = RecentSecond(1200);
  const std::vector<uint8_t> first = {0x67, 0x41, 0x06, 0x65, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41};
  const std::vector<uint8_t> second = {0x65, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41};
  ImportCamera c;
};

TEST(Import, WindowOverTwoRecordingsDeliversEveryFrameInOrder) {
  TwoRecordings r;
  // The worker starts 3 s early; the second file's frame at +16 lies more
  // than a frame past the end at +15, which completes the import.
  ASSERT_EQ(r.c.Start(FileTimeOf(r.t0 + 2), FileTimeOf(r.t0 + 15)), NC_SUCCESSFUL);
  ASSERT_TRUE(r.c.WaitEnded());
  EXPECT_EQ(r.c.Statuses(), (std::vector<StatusReport>{kStarted, kFinished}));
  std::vector<ExpectedFrame> expected;
  for (int i = 0; i < 17; ++i) {
    if (i != 2) expected.push_back(r.Frame(i));
  }
  ExpectFrames(r.c, expected);
  EXPECT_EQ(r.c.recordings->DownloadTargets(),
            (std::vector<std::string>{kDownloadTarget + "rec/one.avi",
                                      kDownloadTarget + "rec%20two.avi"}));
  EXPECT_TRUE(r.c.AudioBlocks().empty());
}

TEST(Import, CameraClockAheadGivesHostClockTimes) {
  TwoRecordings r;
  // The camera runs an hour ahead: its list names camera-clock times.
  r.c.recordings->SetDateReply(camsim::Reply());
  r.c.recordings->SetClockOffsetSeconds(3600);
  r.c.recordings->SetRecordings(
      {Stored("rec/one.avi", r.t0 + 3600, 10), Stored("rec two.avi", r.t0 + 3610, 10)});
  ASSERT_EQ(r.c.Start(FileTimeOf(r.t0 + 3), FileTimeOf(r.t0 + 20)), NC_SUCCESSFUL);
  ASSERT_TRUE(r.c.WaitEnded());
  const auto frames = r.c.Frames();
  ASSERT_EQ(frames.size(), 19u);
  // The camera's Date has whole seconds: a frame's host time lies at most
  // a second (and the request's way) after the moment it was recorded.
  for (size_t i = 0; i < frames.size(); ++i) {
    const int n = static_cast<int>(i < 2 ? i : i + 1);
    const int64_t time = nc::platform::FileTimeFromWords(static_cast<uint32_t>(frames[i].words[2]),
                                                         static_cast<uint32_t>(frames[i].words[3]));
    EXPECT_GE(time, FileTimeOf(r.t0 + n)) << i;
    EXPECT_LT(time, FileTimeOf(r.t0 + n) + 2 * kUnitsPerSecond) << i;
  }
}

struct FormCase {
  const char* name;
  RecordingForm form;
  int32_t codec;
  std::vector<int32_t> keyFrames;
  int32_t audioCodec;
  uint8_t multiChannel;
};

TEST(Import, CodecsAndKeyFramesAsTheRecordingSays) {
  const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF-frame", 16);
  RecordingForm mjpeg;
  mjpeg.handler = "MJPG";
  mjpeg.audio = true;
  mjpeg.audioTag = 6;
  mjpeg.audioChannels = 2;
  RecordingForm lowerMjpeg = mjpeg;
  lowerMjpeg.handler = "mjpg";
  lowerMjpeg.audioTag = 0x31;
  lowerMjpeg.audioChannels = 1;
  RecordingForm h264;
  h264.audio = true;
  h264.audioTag = 7;
  const std::vector<FormCase> cases = {
      {"MJPG with A-law stereo", mjpeg, VC_JPEG, {-1, -1, -1}, AC_G711_ALAW, 1},
      // Written in lower case it passes the reader but goes as H.264,
      // key frames by the byte behind a start code (none here).
      {"mjpg with GSM", lowerMjpeg, VC_H264, {0, 0, 0}, AC_GSM610, 0},
      {"H.264 with mu-law", h264, VC_H264, {1, 0, 0}, AC_G711_ULAW, 0},
  };
  for (const FormCase& fc : cases) {
    SCOPED_TRACE(fc.name);
    ImportCamera c;
    const int64_t t0 = RecentSecond(1200);
    c.recordings->SetDateReply(camsim::Reply::Http(404, "no clock"));
    c.recordings->SetRecordings({Stored("f.avi", t0, 3)});
    std::vector<AviChunk> chunks;
    std::vector<std::string> video, audio;
    for (int i = 0; i < 3; ++i) {
      video.push_back(fc.form.handler == "H264"
                          ? camsim::H264Unit(i == 0 ? 0x67 : 0x41, 600, 'v')
                          : jpeg + std::string(600, static_cast<char>('0' + i)));
      audio.push_back(std::string(8000, static_cast<char>('k' + i)));
      chunks.push_back({"00dc", video.back()});
      chunks.push_back({"01wb", audio.back()});
    }
    c.recordings->SetDownload("f.avi", Download(camsim::RecordingAvi(chunks, fc.form)));
    ASSERT_EQ(c.Start(FileTimeOf(t0 + 3), FileTimeOf(t0 + 3)), NC_SUCCESSFUL);
    ASSERT_TRUE(c.WaitEnded());
    EXPECT_EQ(c.Statuses(), (std::vector<StatusReport>{kStarted, kFinished}));
    const auto frames = c.Frames();
    const auto blocks = c.AudioBlocks();
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(blocks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(std::string(frames[i].data.begin(), frames[i].data.end()), video[i]);
      EXPECT_EQ(frames[i].frame.codec, fc.codec);
      EXPECT_EQ(frames[i].frame.keyFrame, fc.keyFrames[i]);
      const auto& b = blocks[i];
      EXPECT_EQ(std::string(b.data.begin(), b.data.end()), audio[i]);
      // Audio time counts the bytes before the block: 8000 bytes a second.
      EXPECT_EQ(b.words,
                (std::vector<NC_Word>{8000, nc::platform::FileTimeLow(FileTimeOf(t0 + i)),
                                      nc::platform::FileTimeHigh(FileTimeOf(t0 + i)), 0, 0}));
      EXPECT_EQ(b.context, c.rec.ContextOf(HostKind::Audio));
      EXPECT_EQ(b.param, c.rec.ParamOf(HostKind::Audio));
      EXPECT_EQ(b.audio.codec, fc.audioCodec);
      EXPECT_EQ(b.audio.multiChannel, fc.multiChannel);
      EXPECT_EQ(b.audio.rate, 8000);
      EXPECT_EQ(b.audio.codecValue2, 0);
    }
  }
}

struct EndCase {
  const char* name;
  camsim::AuthMode auth;
  // Sets up the camera; t0 is twenty minutes ago, now is now (unix seconds).
  std::function<void(VelmoraRecordings&, int64_t t0, int64_t now)> setup;
  int64_t startFromNow, endFromNow;  // the window, seconds relative to now (or kNoEnd)
  std::vector<StatusReport> statuses;
  size_t frames = 0, audioBlocks = 0;  // handed over
};

// A window end of the largest FILETIME: a host's "no end".
constexpr int64_t kNoEnd = INT64_MAX;

// A file header that never reaches movi: a RIFF of 4 GB holding nothing but
// 1-byte JUNK chunks, produced while it is sent (for as long as it is read).
RecordingDownload EndlessJunkHeader() {
  RecordingDownload d;
  d.produce = [](uint64_t offset, size_t max, std::string* out) {
    static const std::string riff("RIFF\xFF\xFF\xFF\xFF" "AVI ", 12);
    static const std::string junk("JUNK\x01\0\0\0x", 9);
    constexpr uint64_t kMost = 0xFFFFFFFFu;
    while (out->size() < max && offset < kMost) {
      if (offset < riff.size()) {
        out->push_back(riff[offset]);
      } else {
        out->push_back(junk[(offset - riff.size()) % junk.size()]);
      }
      ++offset;
    }
    return offset < kMost;
  };
  return d;
}

TEST(Import, EveryWayAnImportEndsHasItsStatusSequence) {
  // A camera with one recording twenty minutes old, served as d says.
  const auto served = [](const RecordingDownload& d) {
    return [d](VelmoraRecordings& r, int64_t t0, int64_t) {
      r.SetRecordings({Stored("f.avi", t0, 10)});
      r.SetDownload("f.avi", d);
    };
  };
  const std::string file = camsim::RecordingAvi(TenFrames(std::vector<uint8_t>(10, 0x65), 'a'));
  RecordingDownload stalled = Download(file);
  stalled.stallAfter = 300;
  RecordingDownload longHeader = Download(file);
  longHeader.header = VelmoraRecordings::PaddedHeader(1200);
  RecordingDownload bareLineEnds = Download(file);
  bareLineEnds.header = VelmoraRecordings::PaddedHeader(100, "\n");
  std::string rifx = file;
  rifx[3] = 'X';
  const auto gone = [](VelmoraRecordings& r, int64_t t0, int64_t) {
    r.SetRecordings({Stored("f.avi", t0, 10)});
  };
  const auto noList = [](VelmoraRecordings& r, int64_t, int64_t) { r.SetListFails(true); };
  const auto recent = [](VelmoraRecordings& r, int64_t, int64_t now) {
    r.SetRecordings({Stored("f.avi", now - 120, 60)});
  };
  const auto nothing = [](VelmoraRecordings&, int64_t, int64_t) {};
  const auto clockAhead = [&](VelmoraRecordings& r, int64_t t0, int64_t) {
    r.SetClockOffsetSeconds(60);
    r.SetRecordings({Stored("f.avi", t0 + 60, 10)});
    r.SetDownload("f.avi", Download(file));
  };
  // Three frames and three blocks of 8000 bytes whose audio header says
  // 0xFFFFFFFF x 10,000,000 units per byte: only the first block's time
  // lies within the 64-bit range, every later one past any window.
  RecordingForm hugeScale;
  hugeScale.audio = true;
  hugeScale.audioScale = 0xFFFFFFFF;
  hugeScale.audioRate = 1;
  std::vector<AviChunk> hugeScaleChunks;
  for (int i = 0; i < 3; ++i) {
    hugeScaleChunks.push_back({"00dc", camsim::H264Unit(0x65, 600, 'v')});
    hugeScaleChunks.push_back({"01wb", std::string(8000, 'a')});
  }
  // A real header with a JUNK chunk before movi that takes it past 1 MiB.
  std::string bigHeader = file;
  {
    const size_t movi = bigHeader.find("movi") - 8;
    const uint32_t junkSize = 1048576;
    std::string junk = "JUNK";
    for (int i = 0; i < 4; ++i) junk += static_cast<char>((junkSize >> (8 * i)) & 0xFF);
    junk += std::string(junkSize, 'j');
    bigHeader.insert(movi, junk);
    const uint32_t riff = static_cast<uint32_t>(bigHeader.size() - 8);
    for (int i = 0; i < 4; ++i) bigHeader[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
  }
  const auto basic = camsim::AuthMode::Basic;
  // clang-format off
  const std::vector<EndCase> cases = {
      {"nothing to import", basic, served(Download(file)), -1100, -1090,
       {{2, "Import Start Error = 2"}}},
      {"no list", basic, noList, -100, -50, {{3, "Import Start Error = 3"}}},
      {"window past the newest recording", basic, recent, -100, -30,
       {{9, "Import Start Error = 9"}}},
      {"window in the future", basic, nothing, 10, 20, {{8, "Request of a video in the future!"}}},
      {"file that is no AVI", basic, served(Download(rifx)), -1200, -1195,
       {kStarted, {7, "Import Error = 7"}}},
      {"file gone (404)", basic, gone, -1200, -1195, {kStarted, {7, "Import Error = 7"}}},
      {"download refused (401)", camsim::AuthMode::Digest, served(Download(file)), -1200, -1195,
       {kStarted, {7, "Import Error = 7"}}},
      {"download stalls", basic, served(stalled), -1200, -1195,
       {kStarted, {5, "Import Error = 5"}}},
      {"reply header of 1200 bytes", basic, served(longHeader), -1200, -1195,
       {kStarted, {8, "Import Error = 8"}}},
      {"reply header with bare line ends", basic, served(bareLineEnds), -1200, -1195,
       {kStarted, {8, "Import Error = 8"}}},
      {"file header that never reaches movi", basic, served(EndlessJunkHeader()), -1200, -1195,
       {kStarted, {7, "Import Error = 7"}}},
      {"more than 1 MiB before movi", basic, served(Download(bigHeader)), -1200, -1195,
       {kStarted, {7, "Import Error = 7"}}},
      {"audio time beyond the 64-bit range", basic,
       served(Download(camsim::RecordingAvi(hugeScaleChunks, hugeScale))), -1200, -1198,
       {kStarted, kFinished}, 3, 1},
      // The window reaches past the newest recording, whatever the clocks.
      {"no window end", basic, served(Download(file)), -1200, kNoEnd,
       {{9, "Import Start Error = 9"}}},
      {"no window end, camera clock a minute ahead", basic, clockAhead, -1200, kNoEnd,
       {{9, "Import Start Error = 9"}}},
  };
  // clang-format on
  for (const EndCase& ec : cases) {
    SCOPED_TRACE(ec.name);
    ImportCamera c(ec.auth);
    const int64_t now = RecentSecond(0);
    ec.setup(*c.recordings, now - 1200, now);
    const int64_t end = ec.endFromNow == kNoEnd ? kNoEnd : FileTimeOf(now + ec.endFromNow);
    ASSERT_EQ(c.Start(FileTimeOf(now + ec.startFromNow), end), NC_SUCCESSFUL);
    // The 1 MiB of a long file header come in a great many small reads.
    ASSERT_TRUE(c.WaitEnded(60000));
    EXPECT_EQ(c.Statuses(), ec.statuses);
    EXPECT_EQ(c.Frames().size(), ec.frames);
    EXPECT_EQ(c.AudioBlocks().size(), ec.audioBlocks);
  }
}

TEST(Import, ReplyHeaderUpTo1199BytesIsReadToItsBlankLine) {
  // 150 bytes leave 50 bytes of the file with the first read; 300 bytes
  // are read as 200 and then 100 single bytes; 1199 is the longest.
  for (size_t size : {150u, 200u, 300u, 1199u}) {
    SCOPED_TRACE(size);
    TwoRecordings r;
    RecordingDownload d = Download(camsim::RecordingAvi(TenFrames(r.first, 'a')));
    d.header = VelmoraRecordings::PaddedHeader(size);
    ASSERT_EQ(d.header.size(), size);
    r.c.recordings->SetDownload("rec/one.avi", d);
    ASSERT_EQ(r.c.Start(FileTimeOf(r.t0 + 3), FileTimeOf(r.t0 + 8)), NC_SUCCESSFUL);
    ASSERT_TRUE(r.c.WaitEnded());
    EXPECT_EQ(r.c.Statuses(), (std::vector<StatusReport>{kStarted, kFinished}));
    std::vector<ExpectedFrame> expected;
    for (int i = 0; i < 10; ++i) {
      if (i != 2) expected.push_back(r.Frame(i));
    }
    ExpectFrames(r.c, expected);
  }
}

TEST(Import, ListedNameCannotChangeTheDownloadRequest) {
  ImportCamera c;
  const int64_t t0 = RecentSecond(1200);
  // A broken line's text becomes the head of the next name, line breaks and all.
  const std::string name = "junk\r\nX-Evil: 1\r\nrec a&b#c?.avi";
  c.recordings->SetListBody("junk\r\nX-Evil: 1\r\n" +
                            VelmoraRecordings::ListLine(Stored("rec a&b#c?.avi", t0, 10)));
  c.recordings->SetDownload(
      name, Download(camsim::RecordingAvi(TenFrames(std::vector<uint8_t>(10, 0x65), 'a'))));
  ASSERT_EQ(c.Start(FileTimeOf(t0 + 3), FileTimeOf(t0 + 9)), NC_SUCCESSFUL);
  ASSERT_TRUE(c.WaitEnded());
  EXPECT_EQ(c.Statuses(), (std::vector<StatusReport>{kStarted, kFinished}));
  EXPECT_EQ(c.Frames().size(), 10u);
  EXPECT_EQ(c.recordings->DownloadTargets(),
            std::vector<std::string>{kDownloadTarget +
                                     "junk%0D%0AX-Evil%3A%201%0D%0Arec%20a%26b%23c%3F.avi"});
  for (const camsim::Request& q : c.server->Requests()) EXPECT_EQ(q.HeaderCount("X-Evil"), 0u);
}

TEST(Import, EachImportChecksItsEndAgainstItsOwnFrames) {
  TwoRecordings r;
  // An older recording whose file holds no video frame.
  r.c.recordings->SetRecordings({Stored("empty.avi", r.t0 - 100, 10),
                                 Stored("rec/one.avi", r.t0, 10),
                                 Stored("rec two.avi", r.t0 + 10, 10)});
  r.c.recordings->SetDownload("empty.avi", Download(camsim::RecordingAvi({{"00pc", "palette"}})));
  ASSERT_EQ(r.c.Start(FileTimeOf(r.t0 + 13), FileTimeOf(r.t0 + 20)), NC_SUCCESSFUL);
  ASSERT_TRUE(r.c.WaitEnded());
  EXPECT_EQ(r.c.Statuses(), (std::vector<StatusReport>{kStarted, kFinished}));
  r.c.rec.Clear();
  // The frames of the first import lie after this window's end, but this
  // import delivered none: its end is missing.
  ASSERT_EQ(r.c.Start(FileTimeOf(r.t0 - 97), FileTimeOf(r.t0 - 90), 1 << 20, 6), NC_SUCCESSFUL);
  ASSERT_TRUE(r.c.WaitEnded());
  EXPECT_EQ(r.c.Statuses(),
            (std::vector<StatusReport>{kStarted, {9, "Import finished, missing end"}}));
  EXPECT_TRUE(r.c.Frames().empty());
}

// A recording whose download trickles: 200 bytes every 50 ms.
struct SlowRecording {
  SlowRecording() {
    c.recordings->SetDateReply(camsim::Reply::Http(404, "no clock"));
    c.recordings->SetRecordings({Stored("slow.avi", t0, 20)});
    RecordingDownload d =
        Download(camsim::RecordingAvi(TenFrames(std::vector<uint8_t>(20, 0x65), 'a')));
    d.pieceBytes = 200;
    d.pieceDelayMs = 50;
    c.recordings->SetDownload("slow.avi", d);
  }
  const int64_t t0 = RecentSecond(1200);
  ImportCamera c;
};

TEST(Import, AbortEndsARunningImportAndOtherIdsAreRefused) {
  SlowRecording s;
  ASSERT_EQ(s.c.Start(FileTimeOf(s.t0 + 3), FileTimeOf(s.t0 + 20)), NC_SUCCESSFUL);
  ASSERT_TRUE(s.c.rec.WaitFor(HostKind::ImportVideo, 1));
  EXPECT_EQ(s.c.Start(FileTimeOf(s.t0 + 3), FileTimeOf(s.t0 + 20), 1 << 20, 9), NC_IMPORT_RUNNING);
  EXPECT_EQ(s.c.p.cam.SetImportBandwidth(9, 100, s.c.dev), NC_INVALID_DATA);
  EXPECT_EQ(s.c.p.cam.AbortImport(9, s.c.dev), NC_INVALID_DATA);
  EXPECT_EQ(s.c.p.cam.AbortImport(5, s.c.dev), NC_SUCCESSFUL);
  ASSERT_TRUE(s.c.WaitEnded());
  EXPECT_EQ(s.c.Statuses(), (std::vector<StatusReport>{kStarted, {4, "Abort requested"}}));
  EXPECT_LT(s.c.Frames().size(), 20u);
  EXPECT_EQ(s.c.p.cam.AbortImport(5, s.c.dev), NC_INVALID_DATA);
}

struct InterruptCase {
  const char* name;
  RecordingDownload download;
  bool waitForFrame;  // act once a frame has come, else once the download was asked for
  enum Act { kAbort, kDisconnect, kDeviceDisconnect } act;  // kDisconnect: the last stream's
  std::vector<StatusReport> statuses;
};

TEST(Import, StopAndAbortEndTheImportWhereverTheDownloadStands) {
  const std::string file =
      camsim::RecordingAvi(TenFrames(std::vector<uint8_t>(10, 0x65), 'a'));
  // The reply header without its blank line, and nothing more.
  RecordingDownload inReplyHeader = Download("");
  inReplyHeader.header = "HTTP/1.0 200 OK\r\nContent-Type: video/avi\r\n";
  inReplyHeader.stallAfter = 0;
  RecordingDownload inFileHeader = Download(file);
  inFileHeader.stallAfter = 100;
  RecordingDownload trickling = Download(file);
  trickling.pieceBytes = 200;
  trickling.pieceDelayMs = 50;
  RecordingDownload junkHeader = EndlessJunkHeader();
  junkHeader.pieceBytes = 9;
  junkHeader.pieceDelayMs = 20;
  // One frame, then a chunk of 5 MB that comes 1000 bytes every 50 ms.
  RecordingDownload longChunk = Download(camsim::RecordingAvi(
      {{"00dc", camsim::H264Unit(0x65, 1000, 'a')}, {"00dc", camsim::H264Unit(0x65, 5000000, 'b')}}));
  longChunk.pieceBytes = 1000;
  longChunk.pieceDelayMs = 50;
  // One frame, then a chunk the camera stops sending halfway through, with
  // the connection left open: the abort ends the wait for the rest.
  RecordingDownload silentChunk = Download(camsim::RecordingAvi(
      {{"00dc", camsim::H264Unit(0x65, 1000, 'a')}, {"00dc", camsim::H264Unit(0x65, 100000, 'b')}}));
  silentChunk.stallAfter = static_cast<int64_t>(silentChunk.body.size()) - 50000;
  const StatusReport stopped{8, "Import Error = 8"};
  const StatusReport aborted{4, "Abort requested"};
  // clang-format off
  const std::vector<InterruptCase> cases = {
      {"disconnect while the reply header arrives", inReplyHeader, false, InterruptCase::kDisconnect, {kStarted, stopped}},
      {"disconnect while the file header arrives", inFileHeader, false, InterruptCase::kDisconnect, {kStarted, stopped}},
      {"disconnect while the chunks arrive", trickling, true, InterruptCase::kDisconnect, {kStarted, stopped}},
      {"device disconnect while the file header arrives", inFileHeader, false, InterruptCase::kDeviceDisconnect, {kStarted, stopped}},
      {"device disconnect while the chunks arrive", trickling, true, InterruptCase::kDeviceDisconnect, {kStarted, stopped}},
      {"abort while the file header arrives", junkHeader, false, InterruptCase::kAbort, {kStarted, stopped, aborted}},
      {"abort inside a long chunk", longChunk, true, InterruptCase::kAbort, {kStarted, aborted}},
      {"abort while the camera is silent inside a chunk", silentChunk, true, InterruptCase::kAbort, {kStarted, aborted}},
  };
  // clang-format on
  for (const InterruptCase& ic : cases) {
    SCOPED_TRACE(ic.name);
    ImportCamera c;
    const int64_t t0 = RecentSecond(1200);
    c.recordings->SetDateReply(camsim::Reply::Http(404, "no clock"));
    c.recordings->SetRecordings({Stored("f.avi", t0, 10)});
    c.recordings->SetDownload("f.avi", ic.download);
    ASSERT_EQ(c.Start(FileTimeOf(t0 + 3), FileTimeOf(t0 + 10)), NC_SUCCESSFUL);
    if (ic.waitForFrame) {
      ASSERT_TRUE(c.rec.WaitFor(HostKind::ImportVideo, 1));
    } else {
      // date, list, download
      ASSERT_TRUE(c.server->WaitForRequests(3, 5000));
    }
    switch (ic.act) {
      case InterruptCase::kDisconnect: c.p.cam.Disconnect(c.dev, 0); break;
      case InterruptCase::kDeviceDisconnect: c.p.cam.DeviceDisconnect(c.dev); break;
      case InterruptCase::kAbort: EXPECT_EQ(c.p.cam.AbortImport(5, c.dev), NC_SUCCESSFUL); break;
    }
    ASSERT_TRUE(c.WaitEnded());
    EXPECT_EQ(c.Statuses(), ic.statuses);
  }
}

TEST(Import, NewBandwidthTakesEffectInTheRunningImport) {
  TwoRecordings r;
  testing::internal::CaptureStdout();
  // At 1024 bits per second the first frame goes at once and the second,
  // a kilobyte later, is held back about 8 s, while the new bandwidth is
  // looked at.
  ASSERT_EQ(r.c.Start(FileTimeOf(r.t0 + 3), FileTimeOf(r.t0 + 19), 1), NC_SUCCESSFUL);
  ASSERT_TRUE(r.c.rec.WaitFor(HostKind::ImportVideo, 1));
  EXPECT_EQ(r.c.Frames().size(), 1u);
  EXPECT_EQ(r.c.SetBandwidth(1 << 20), NC_SUCCESSFUL);
  // Far less than the 150 s that the old bandwidth would take.
  ASSERT_TRUE(r.c.WaitEnded(20000));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.c.Statuses(), (std::vector<StatusReport>{kStarted, kFinished}));
  EXPECT_EQ(r.c.Frames().size(), 19u);
  // The held chunk kept the rate inside the file: the worker has no pause due.
  EXPECT_EQ(out, "");
}

TEST(Import, DeliveredBytesKeepTheBandwidth) {
  // 19 frames of 1000 bytes in two files: at b x 1024 bits per second all
  // but about the first chunk of each file's step are due only after
  // their time.  Load can only make the import slower.
  for (int32_t bandwidth : {64, 128}) {
    SCOPED_TRACE(bandwidth);
    TwoRecordings r;
    testing::internal::CaptureStdout();
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(r.c.Start(FileTimeOf(r.t0 + 3), FileTimeOf(r.t0 + 19), bandwidth), NC_SUCCESSFUL);
    ASSERT_TRUE(r.c.WaitEnded(30000));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.c.Statuses(), (std::vector<StatusReport>{kStarted, kFinished}));
    const auto frames = r.c.Frames();
    ASSERT_EQ(frames.size(), 19u);
    size_t bytes = 0;
    for (const auto& f : frames) bytes += f.data.size();
    EXPECT_GE(seconds, static_cast<double>(bytes - 2000) / (bandwidth * 128.0));
  }
}

}  // namespace

namespace {

TEST(Import, EachDeliveryHasTheWordsOfOneRegistration) {
  // A host thread replaces the video and audio registrations while the
  // import hands over 200 frames and 200 blocks: every delivery carries the
  // context and param of one registration, never a mix.
  ImportCamera c;
  const int64_t t0 = RecentSecond(1200);
  c.recordings->SetDateReply(camsim::Reply::Http(404, "no clock"));
  c.recordings->SetRecordings({Stored("f.avi", t0, 20)});
  RecordingForm form;
  form.videoRate = 10;
  form.audio = true;
  std::vector<AviChunk> chunks;
  for (int i = 0; i < 200; ++i) {
    chunks.push_back({"00dc", camsim::H264Unit(0x65, 200, 'v')});
    chunks.push_back({"01wb", std::string(800, 'a')});
  }
  c.recordings->SetDownload("f.avi", Download(camsim::RecordingAvi(chunks, form)));
  // The recorder finds itself through the context: the second
  // registrations borrow the words of two other kinds.
  using K = HostKind;
  const K videoKinds[] = {K::Video, K::Dome};
  const K audioKinds[] = {K::Audio, K::Alarm};
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 0; !done && i < 1000000; ++i) {
      const K v = videoKinds[i % 2], a = audioKinds[i % 2];
      c.p.cam.SetVideoClbk(nullptr, c.rec.ParamOf(v), c.rec.ContextOf(v), c.dev);
      c.p.cam.SetAudioClbk(nullptr, c.rec.ParamOf(a), c.rec.ContextOf(a), c.dev);
      std::this_thread::yield();
    }
  });
  ASSERT_EQ(c.Start(FileTimeOf(t0 + 3), FileTimeOf(t0 + 20)), NC_SUCCESSFUL);
  const bool ended = c.WaitEnded(30000);
  done = true;
  host.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(c.Statuses(), (std::vector<StatusReport>{kStarted, kFinished}));
  const auto frames = c.Frames();
  const auto blocks = c.AudioBlocks();
  EXPECT_EQ(frames.size(), 200u);
  EXPECT_EQ(blocks.size(), 200u);
  const auto oneOf = [&](const testhost::HostEvent& e, const K (&kinds)[2]) {
    for (K k : kinds) {
      if (e.context == c.rec.ContextOf(k) && e.param == c.rec.ParamOf(k)) return true;
    }
    return false;
  };
  for (const auto& f : frames) EXPECT_TRUE(oneOf(f, videoKinds));
  for (const auto& b : blocks) EXPECT_TRUE(oneOf(b, audioKinds));
}

TEST(Import, QuitDuringAnImportEndsItsWorkerFirst) {
  const int before = testhost::SettledThreadCount();
  {
    SlowRecording s;
    ASSERT_EQ(s.c.Start(FileTimeOf(s.t0 + 3), FileTimeOf(s.t0 + 20)), NC_SUCCESSFUL);
    ASSERT_TRUE(s.c.rec.WaitFor(HostKind::ImportVideo, 1));
    s.c.p.cam.Quit(s.c.dev);
    s.c.dev = nullptr;
    // The worker saw the abort and reported it before Quit returned.
    const auto statuses = s.c.Statuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), (StatusReport{4, "Abort requested"}));
  }
  EXPECT_EQ(testhost::WaitThreadCount(before), before);
}

}  // namespace
