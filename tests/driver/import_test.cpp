// The recording import through the loaded plug-in's exports, against a
// simulated camera on port 80 of its loopback address: the status sequence
// of each way an import ends, every frame and audio block byte for byte
// with its host-clock time, key-frame flag, codec, rate and size, the
// download's reply header forms, the URL of a listed name, and abort and
// bandwidth changes while an import runs.
#include <gtest/gtest.h>

#include <cstdlib>

#include <functional>
#include <string>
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
  int64_t startFromNow, endFromNow;  // the window, seconds relative to now
  std::vector<StatusReport> statuses;
};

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
  };
  // clang-format on
  for (const EndCase& ec : cases) {
    SCOPED_TRACE(ec.name);
    ImportCamera c(ec.auth);
    const int64_t now = RecentSecond(0);
    ec.setup(*c.recordings, now - 1200, now);
    ASSERT_EQ(c.Start(FileTimeOf(now + ec.startFromNow), FileTimeOf(now + ec.endFromNow)),
              NC_SUCCESSFUL);
    ASSERT_TRUE(c.WaitEnded());
    EXPECT_EQ(c.Statuses(), ec.statuses);
    EXPECT_TRUE(c.Frames().empty());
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

TEST(Import, NewBandwidthTakesEffectInTheRunningImport) {
  TwoRecordings r;
  testing::internal::CaptureStdout();
  // At 1024 bits per second the first file's last kilobyte is due in
  // about 8 s: the worker pauses its longest, 1 s, before the second file.
  ASSERT_EQ(r.c.Start(FileTimeOf(r.t0 + 3), FileTimeOf(r.t0 + 19), 1), NC_SUCCESSFUL);
  // date, list, the first download, then the second.
  ASSERT_TRUE(r.c.server->WaitForRequests(4, 5000));
  EXPECT_EQ(r.c.SetBandwidth(1 << 20), NC_SUCCESSFUL);
  ASSERT_TRUE(r.c.WaitEnded());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.c.Statuses(), (std::vector<StatusReport>{kStarted, kFinished}));
  EXPECT_EQ(r.c.Frames().size(), 19u);
  // One pause of the slow start (about 8 s due, less the time the first
  // file took), none after the change.
  ASSERT_EQ(out.rfind("Sleep = ", 0), 0u) << out;
  EXPECT_GT(std::atol(out.c_str() + 8), 1000) << out;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}

}  // namespace

namespace {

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
