// Talk-back through the loaded plug-in: the DESCRIBE probe of the first
// stream's connect against a simulated RTSP server on 554, what the host
// learns from each SDP, the POST header and the audio bytes that reach the
// camera's talk sink, recovery from a reset, connects that are never
// accepted, and destroying a camera while its sockets are busy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "NCCommon.h"
#include "camsim/rtsp_describe.h"
#include "camsim/talk_sink.h"
#include "driver_host.h"
#include "talk_camera.h"

using drivertest::DriverPlugin;
using drivertest::TalkCamera;
using drivertest::TurnOnWhenAvailable;
using testhost::DevHandle;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kTalkHeader(
    "POST /cgi-bin/audio/transmit.cgi HTTP/1.1\r\n"
    "Content-Length: 2000000000\r\n"
    "Content-Type: audio/basic\r\n"
    "\r\n",
    101);

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// How long a test waits for a probe to end: far beyond the probe's own
// limits (its connect and its reply), for a loaded machine.
constexpr int kProbeEndWaitMs = 30000;

// A camera without an RTSP listener whose 554 the test holds in the given
// way (refusing or stalling); another camera is tried when some other
// simulator holds 554 on the address the first one got.
template <typename Holder>
std::unique_ptr<TalkCamera> CameraWithout554(std::unique_ptr<Holder>* holder) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto cam = std::make_unique<TalkCamera>(camsim::Reply(), false);
    try {
      *holder = std::make_unique<Holder>(cam->address(), camsim::kRtspPort);
      return cam;
    } catch (const std::runtime_error&) {
    }
  }
  throw std::runtime_error("no loopback address with 554 free");
}

struct SdpCase {
  const char* name;
  camsim::Reply describe;
  int sinkPort;  // where talk-back must connect; 0: talk-back stays unavailable
  int32_t codec, rate;
};

std::string Padding(size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += "a=x-padding:0123456789012345678901234567890123456789\r\n";
  return s;
}

}  // namespace

// Each case is its own camera, probed by the first-stream connect; the
// connects run side by side (each waits a second for the identity).
TEST(TalkBack, StreamDescriptionGivesPortCodecAndRate) {
  using camsim::DescribeReply;
  using camsim::TalkSdp;
  const std::string pcmu = TalkSdp(5004, "PCMU/8000");
  const std::vector<SdpCase> cases = {
      {"PCMU on its own port", DescribeReply(pcmu), 5004, 0x10, 8000},
      {"port 0 gives the default port", DescribeReply(TalkSdp(0, "G726-32/8000")), 7878, 0x40, 8000},
      {"a channel count is ignored", DescribeReply(TalkSdp(5006, "mpeg4-generic/16000/1")), 5006,
       0x08, 16000},
      {"PCMA", DescribeReply(TalkSdp(5008, "PCMA/8000")), 5008, 0x20, 8000},
      {"L16", DescribeReply(TalkSdp(5010, "L16/16000/2")), 5010, 0x01, 16000},
      {"G726-40", DescribeReply(TalkSdp(5012, "G726-40/8000")), 5012, 0x40, 8000},
      {"G726-24", DescribeReply(TalkSdp(5014, "G726-24/8000")), 5014, 0x40, 8000},
      {"G726-16", DescribeReply(TalkSdp(5016, "G726-16/8000")), 5016, 0x40, 8000},
      {"names compare case-sensitively: codec stays, rate taken",
       DescribeReply(TalkSdp(5018, "pcmu/8000")), 5018, 0, 8000},
      {"unknown codec", DescribeReply(TalkSdp(5020, "opus/48000/2")), 5020, 0, 48000},
      {"audio line without rtpmap: port only", DescribeReply(TalkSdp(5022, "")), 5022, 0, 0},
      {"a port that is no number gives the default port",
       camsim::Reply::Raw("RTSP/1.0 200 OK\r\n\r\nm=audio x RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n",
                          camsim::ReplyEnd::KeepAlive),
       7878, 0x10, 8000},
      {"split after the rtpmap line: the first read holds all",
       DescribeReply(pcmu, pcmu.size() - 10 + 80), 5004, 0x10, 8000},
      {"split before the audio line: only the first read counts",
       DescribeReply(pcmu, 120), 0, 0, 0},
      {"no audio line", DescribeReply(TalkSdp(-1, "")), 0, 0, 0},
      {"audio line behind the first 1500 bytes",
       DescribeReply(Padding(1500) + pcmu), 0, 0, 0},
      {"audio line without a profile",
       camsim::Reply::Raw("RTSP/1.0 200 OK\r\n\r\nm=audio 5004\r\na=rtpmap:0 PCMU/8000\r\n",
                          camsim::ReplyEnd::KeepAlive),
       0, 0, 0},
  };

  DriverPlugin p;
  std::vector<std::unique_ptr<TalkCamera>> cams;
  std::vector<std::unique_ptr<camsim::TalkSink>> sinks;
  std::vector<DevHandle> devs;
  std::vector<std::future<int32_t>> connects;
  for (const SdpCase& c : cases) {
    cams.push_back(std::make_unique<TalkCamera>(c.describe));
    sinks.push_back(std::make_unique<camsim::TalkSink>(
        cams.back()->address(), c.sinkPort != 0 ? c.sinkPort : 5004));
    devs.push_back(p.Create(0, cams.back()->address(), cams.back()->sim->port(0)));
    connects.push_back(std::async(std::launch::async, p.cam.Connect, devs.back(), 0u));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const SdpCase& c = cases[i];
    SCOPED_TRACE(c.name);
    connects[i].get();
    TalkCamera& cam = *cams[i];
    TalkInfo info{-1, -1, -1, -1};
    if (c.sinkPort == 0) {
      // The probe is over once its connection is closed; talk-back then
      // stays unavailable and the record untouched.
      EXPECT_TRUE(cam.WaitForRtspClosed(kProbeEndWaitMs));
      // Audio before talk-back was ever turned on: the flags are clear.
      const uint8_t audio[4] = {1, 2, 3, 4};
      EXPECT_EQ(p.cam.SendTalk(0, audio, sizeof audio, devs[i]), NC_INTERNAL_ERROR);
      EXPECT_EQ(p.cam.TalkTurnOnOff(0, 1, &info, devs[i]), NC_CONNECTION_REFUSED);
      EXPECT_EQ(info.codec, -1);
      EXPECT_EQ(info.one, -1);
    } else {
      ASSERT_EQ(TurnOnWhenAvailable(p, devs[i], &info), NC_SUCCESSFUL);
      EXPECT_EQ(info.codec, c.codec);
      EXPECT_EQ(info.rate, c.rate);
      EXPECT_EQ(info.one, 1);
      EXPECT_EQ(info.zero, 0);
      ASSERT_TRUE(sinks[i]->WaitForBytes(0, kTalkHeader.size(), 3000));
      EXPECT_EQ(sinks[i]->Connections()[0].received, kTalkHeader);
    }
    const auto rtsp = cam.RtspConnections();
    ASSERT_GE(rtsp.size(), 1u);
    EXPECT_EQ(rtsp[0].received, cam.DescribeText()) << "exactly the request, no zero byte";
    p.cam.Quit(devs[i]);
  }
}

// A probe that gets no answer, or none at all, gives up and closes its
// socket within its time limit, so that the next connect probes again.
TEST(TalkBack, FailedProbesCloseTheirSocketAndTheNextConnectProbesAgain) {
  DriverPlugin p;
  struct Case {
    const char* name;
    camsim::Reply first;
    bool refused;
    bool silent;  // the camera never answers: the probe ends by its own time limit
  };
  const std::vector<Case> cases = {
      {"no answer", camsim::Reply::NeverAnswer(), false, true},
      {"reset", camsim::Reply::ResetConnection(), false, false},
      {"no audio line", camsim::DescribeReply(camsim::TalkSdp(-1, "")), false, false},
      {"refused", camsim::Reply(), true, false},
  };
  const camsim::Reply good = camsim::DescribeReply(camsim::TalkSdp(5030, "PCMU/8000"));
  std::vector<std::future<void>> runs;
  for (const Case& c : cases) {
    runs.push_back(std::async(std::launch::async, [&p, &c, &good] {
      SCOPED_TRACE(c.name);
      std::unique_ptr<camsim::RefusingPort> refusing;
      std::unique_ptr<TalkCamera> held =
          c.refused ? CameraWithout554(&refusing) : std::make_unique<TalkCamera>(c.first);
      TalkCamera& cam = *held;
      camsim::TalkSink sink(cam.address(), 5030);
      const DevHandle dev = p.Create(0, cam.address(), cam.sim->port(0));
      EXPECT_EQ(p.cam.Connect(dev, 0), NC_SUCCESSFUL) << "the probe never fails a connect";
      const auto connected = Clock::now();
      if (!c.refused) {
        // Only then may the camera's reply change: a probe still waiting
        // would otherwise read the next case's description.
        EXPECT_TRUE(cam.WaitForRtspClosed(kProbeEndWaitMs)) << "the probe's socket is closed";
        const auto rtsp = cam.RtspConnections();
        EXPECT_EQ(rtsp.size(), 1u);
        // A camera that never answers holds the probe until its time runs
        // out; the connect did not wait for that.
        if (c.silent && !rtsp.empty())
          EXPECT_TRUE(rtsp[0].closedAt >= connected) << "the probe's reply is awaited on the I/O worker";
      }
      TalkInfo info{};
      EXPECT_EQ(p.cam.TalkTurnOnOff(0, 1, &info, dev), NC_CONNECTION_REFUSED);

      // The camera answers now: the next first-stream connect finds it.
      std::unique_ptr<camsim::Camera> rtsp;
      if (c.refused) {
        refusing.reset();
        camsim::CameraConfig config;
        config.address = cam.address();
        config.ports = {camsim::kRtspPort};
        rtsp = camsim::Camera::Start(config);
        camsim::InstallDescribe(*rtsp, good);
      } else {
        cam.sim->SetPathReply(camsim::kDescribePath, good);
      }
      EXPECT_EQ(p.cam.Disconnect(dev, 0), NC_SUCCESSFUL);
      EXPECT_EQ(p.cam.Connect(dev, 0), NC_SUCCESSFUL);
      EXPECT_EQ(TurnOnWhenAvailable(p, dev, &info), NC_SUCCESSFUL);
      EXPECT_EQ(info.codec, 0x10);
      EXPECT_TRUE(sink.WaitForBytes(0, kTalkHeader.size(), kProbeEndWaitMs));
      p.cam.Quit(dev);
      if (rtsp) rtsp->Stop();
    }));
  }
  for (auto& r : runs) r.get();
}

namespace {

constexpr int kThreads = 4;
constexpr int kChunksPerThread = 2500;
constexpr size_t kChunkHead = 8;

// A chunk that names its thread and sequence number and carries a payload
// computed from both, so that the sink's bytes can be checked chunk by chunk.
std::vector<uint8_t> MarkedChunk(int thread, uint32_t seq, size_t payload) {
  std::vector<uint8_t> c(kChunkHead + payload);
  c[0] = 0xA5;
  c[1] = static_cast<uint8_t>(thread);
  std::memcpy(&c[2], &seq, 4);
  const uint16_t len = static_cast<uint16_t>(payload);
  std::memcpy(&c[6], &len, 2);
  for (size_t i = 0; i < payload; ++i) c[kChunkHead + i] = static_cast<uint8_t>(thread * 31 + seq * 7 + i);
  return c;
}

struct ParsedChunk {
  int thread;
  uint32_t seq;
};

// Splits audio bytes into marked chunks; false at the first byte that does
// not continue a whole, intact chunk.
bool ParseChunks(const std::string& audio, std::vector<ParsedChunk>* out) {
  size_t pos = 0;
  while (pos < audio.size()) {
    if (audio.size() - pos < kChunkHead || static_cast<uint8_t>(audio[pos]) != 0xA5) return false;
    const int thread = static_cast<uint8_t>(audio[pos + 1]);
    uint32_t seq;
    uint16_t len;
    std::memcpy(&seq, &audio[pos + 2], 4);
    std::memcpy(&len, &audio[pos + 6], 2);
    if (audio.size() - pos - kChunkHead < len) return false;
    const std::vector<uint8_t> expect = MarkedChunk(thread, seq, len);
    if (std::memcmp(expect.data(), &audio[pos], expect.size()) != 0) return false;
    out->push_back({thread, seq});
    pos += expect.size();
  }
  return true;
}

int32_t SendChunk(const DriverPlugin& p, DevHandle dev, const std::vector<uint8_t>& c) {
  return p.cam.SendTalk(0, c.data(), static_cast<uint32_t>(c.size()), dev);
}

// A camera whose probe found PCMU on the sink's port, its device connected
// and talk-back available.
struct TalkSession {
  TalkSession(const DriverPlugin& plugin, uint16_t sinkPort)
      : p(plugin),
        cam(camsim::DescribeReply(camsim::TalkSdp(sinkPort, "PCMU/8000"))),
        sink(cam.address(), sinkPort) {
    dev = p.Create(0, cam.address(), cam.sim->port(0));
    p.cam.Connect(dev, 0);
  }
  ~TalkSession() {
    if (dev != nullptr) p.cam.Quit(dev);
  }
  std::string Audio(size_t connection) const {
    const auto conns = sink.Connections();
    if (connection >= conns.size()) return "";
    const std::string& r = conns[connection].received;
    return r.size() > kTalkHeader.size() ? r.substr(kTalkHeader.size()) : "";
  }
  const DriverPlugin& p;
  TalkCamera cam;
  camsim::TalkSink sink;
  DevHandle dev = nullptr;
};

}  // namespace

// 10,000 chunks handed over by four host threads at once arrive whole, each
// thread's in its order, and byte for byte, behind the one header.
TEST(TalkBack, ChunksFromFourThreadsArriveWholeAndInOrder) {
  DriverPlugin p;
  TalkSession s(p, 5050);
  TalkInfo info{};
  ASSERT_EQ(TurnOnWhenAvailable(p, s.dev, &info), NC_SUCCESSFUL);
  // No waiting for the header: audio handed over now queues behind it.
  std::vector<std::future<int>> senders;
  size_t total = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (uint32_t i = 0; i < kChunksPerThread; ++i) total += kChunkHead + (t * 13 + i * 5) % 300 + 1;
    senders.push_back(std::async(std::launch::async, [&p, &s, t] {
      int failures = 0;
      for (uint32_t i = 0; i < kChunksPerThread; ++i)
        failures += SendChunk(p, s.dev, MarkedChunk(t, i, (t * 13 + i * 5) % 300 + 1)) != 0;
      return failures;
    }));
  }
  for (auto& f : senders) EXPECT_EQ(f.get(), 0);
  ASSERT_TRUE(s.sink.WaitForBytes(0, kTalkHeader.size() + total, 10000));
  const auto conns = s.sink.Connections();
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_EQ(conns[0].received.substr(0, kTalkHeader.size()), kTalkHeader);
  EXPECT_EQ(conns[0].received.size(), kTalkHeader.size() + total);
  std::vector<ParsedChunk> chunks;
  ASSERT_TRUE(ParseChunks(s.Audio(0), &chunks)) << "after " << chunks.size() << " chunks";
  ASSERT_EQ(chunks.size(), static_cast<size_t>(kThreads * kChunksPerThread));
  uint32_t next[kThreads] = {};
  for (const ParsedChunk& c : chunks) {
    ASSERT_LT(c.thread, kThreads);
    ASSERT_EQ(c.seq, next[c.thread]++) << "thread " << c.thread;
  }
  EXPECT_EQ(p.cam.TalkTurnOnOff(0, 0, nullptr, s.dev), NC_SUCCESSFUL);
  EXPECT_TRUE(s.sink.WaitForClosed(1, 2000));
}

// The flags' decisions: audio before talk-back is on stops it; turning on
// while on fails and the next chunk stops talk-back; off and on again gives
// a new connection whose audio is exactly what followed, and the aborted
// writes of the old one change nothing of the new one.
TEST(TalkBack, OffAndOnStartsANewConnectionThatOldCompletionsLeaveAlone) {
  DriverPlugin p;
  TalkSession s(p, 5052);
  const std::vector<uint8_t> probe = MarkedChunk(0, 0, 10);
  TalkInfo info{};
  EXPECT_EQ(TurnOnWhenAvailable(p, s.dev, &info), NC_SUCCESSFUL);
  ASSERT_EQ(p.cam.TalkTurnOnOff(0, 0, nullptr, s.dev), NC_SUCCESSFUL);
  EXPECT_EQ(SendChunk(p, s.dev, probe), NC_INTERNAL_ERROR) << "flags clear: talk-back stops";

  EXPECT_EQ(p.cam.TalkTurnOnOff(0, 1, &info, s.dev), NC_SUCCESSFUL);
  EXPECT_EQ(SendChunk(p, s.dev, probe), NC_SUCCESSFUL);
  ASSERT_TRUE(s.sink.WaitForBytes(1, kTalkHeader.size() + probe.size(), 3000));
  EXPECT_EQ(p.cam.TalkTurnOnOff(0, 1, &info, s.dev), NC_NOT_CONNECTED) << "already on";
  EXPECT_EQ(SendChunk(p, s.dev, probe), NC_INTERNAL_ERROR);
  EXPECT_TRUE(s.sink.WaitForClosed(2, 3000));

  // Much audio in flight to a camera that reads nothing, then off and on.
  s.sink.SetReading(false);
  EXPECT_EQ(p.cam.TalkTurnOnOff(0, 1, &info, s.dev), NC_SUCCESSFUL);
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(SendChunk(p, s.dev, MarkedChunk(1, i, 60000)), 0);
  EXPECT_EQ(p.cam.TalkTurnOnOff(0, 0, nullptr, s.dev), NC_SUCCESSFUL);
  EXPECT_EQ(p.cam.TalkTurnOnOff(0, 1, &info, s.dev), NC_SUCCESSFUL);
  s.sink.SetReading(true);
  size_t bytes = 0;
  for (uint32_t i = 0; i < 20; ++i) {
    const auto c = MarkedChunk(2, i, 100 + i);
    bytes += c.size();
    EXPECT_EQ(SendChunk(p, s.dev, c), NC_SUCCESSFUL) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(s.sink.WaitForBytes(3, kTalkHeader.size() + bytes, 3000));
  std::vector<ParsedChunk> chunks;
  ASSERT_TRUE(ParseChunks(s.Audio(3), &chunks));
  ASSERT_EQ(chunks.size(), 20u);
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(chunks[i].thread, 2);
  EXPECT_EQ(s.sink.Connections().size(), 4u) << "no restart caused by the old connection";
}

// A camera that accepts the upload and never reads it: the audio that waits
// for it is bounded, so a chunk is refused once the queue is full (before
// the host's memory grows without end), and what was queued is not lost:
// once the camera reads again, every accepted chunk arrives whole and in
// order, and audio is taken again.
TEST(TalkBack, AudioForACameraThatDoesNotReadIsBoundedAndNothingQueuedIsLost) {
  DriverPlugin p;
  TalkSession s(p, 5062);
  TalkInfo info{};
  ASSERT_EQ(TurnOnWhenAvailable(p, s.dev, &info), NC_SUCCESSFUL);
  ASSERT_TRUE(s.sink.WaitForBytes(0, kTalkHeader.size(), 3000));
  s.sink.SetReading(false);
  // 64 KiB chunks, as in a host that hands over a second of L16 at a time;
  // the kernel's socket buffers take a few megabytes before the queue fills.
  constexpr uint32_t kMaxChunks = 1000;
  constexpr size_t kPayload = 65536 - kChunkHead;
  // A refused chunk is not sent: the next one offered takes its number.
  // The worker may still be handing queued audio to those buffers when the
  // first refusal comes (on a loaded machine it often is), which makes room
  // for a few more chunks; refusals come again once they are full too.
  uint32_t accepted = 0;
  int refusals = 0;
  for (uint32_t offered = 0; offered < kMaxChunks && refusals < 2; ++offered) {
    const int32_t r = SendChunk(p, s.dev, MarkedChunk(0, accepted, kPayload));
    if (r == NC_SUCCESSFUL) {
      ++accepted;
    } else {
      EXPECT_EQ(r, NC_COMMUNICATION_ERROR);
      ++refusals;
    }
  }
  ASSERT_LT(accepted, kMaxChunks) << "every chunk was queued for a camera that reads nothing";
  EXPECT_EQ(refusals, 2) << "the queue stays full while the camera reads nothing";

  s.sink.SetReading(true);
  const size_t chunkBytes = kChunkHead + kPayload;
  ASSERT_TRUE(s.sink.WaitForBytes(0, kTalkHeader.size() + accepted * chunkBytes, 10000));
  // The queue has drained: audio is taken again and follows the rest.
  const auto last = MarkedChunk(0, accepted, 100);
  EXPECT_EQ(SendChunk(p, s.dev, last), NC_SUCCESSFUL);
  ASSERT_TRUE(s.sink.WaitForBytes(0, kTalkHeader.size() + accepted * chunkBytes + last.size(), 3000));
  std::vector<ParsedChunk> chunks;
  ASSERT_TRUE(ParseChunks(s.Audio(0), &chunks)) << "after " << chunks.size() << " chunks";
  ASSERT_EQ(chunks.size(), accepted + 1u);
  for (uint32_t i = 0; i <= accepted; ++i) EXPECT_EQ(chunks[i].seq, i);
  EXPECT_EQ(s.sink.Connections().size(), 1u) << "no restart";
}

// A camera that resets the upload: the next chunks restart the connection
// and reach the new one whole, behind a new header.
TEST(TalkBack, ResetUploadIsRestartedByTheNextChunks) {
  DriverPlugin p;
  TalkSession s(p, 5054);
  s.sink.ResetAfter(static_cast<long>(kTalkHeader.size()) + 100);
  TalkInfo info{};
  ASSERT_EQ(TurnOnWhenAvailable(p, s.dev, &info), NC_SUCCESSFUL);
  ASSERT_TRUE(s.sink.WaitForConnections(1, 3000));
  s.sink.ResetAfter(-1);
  std::vector<int32_t> results;
  uint32_t seq = 0;
  const auto start = Clock::now();
  while (s.sink.Connections().size() < 2 && MsSince(start) < 3000) {
    results.push_back(SendChunk(p, s.dev, MarkedChunk(0, seq++, 92)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(s.sink.Connections().size(), 2u);
  for (int32_t r : results) EXPECT_EQ(r, NC_SUCCESSFUL);
  const uint32_t firstAfter = seq;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(SendChunk(p, s.dev, MarkedChunk(0, seq++, 92)), 0);
  // The new connection also carries the chunk that restarted it (and any
  // sent while it came up): wait for the last one.
  std::vector<ParsedChunk> chunks;
  const auto waitStart = Clock::now();
  do {
    chunks.clear();
    ASSERT_TRUE(ParseChunks(s.Audio(1), &chunks));
    if (!chunks.empty() && chunks.back().seq == firstAfter + 4) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (MsSince(waitStart) < 3000);
  const auto conns = s.sink.Connections();
  EXPECT_TRUE(conns[0].reset);
  EXPECT_EQ(conns[1].received.substr(0, kTalkHeader.size()), kTalkHeader);
  ASSERT_GE(chunks.size(), 5u);
  for (size_t i = 1; i < chunks.size(); ++i) EXPECT_EQ(chunks[i].seq, chunks[i - 1].seq + 1);
  EXPECT_EQ(chunks.back().seq, firstAfter + 4);
}

// Connects that are neither accepted nor refused end after their time
// limit, for the probe and for talk-back; a talk connect that failed leaves
// no socket behind, so the next one succeeds.
TEST(TalkBack, ConnectsThatHangGiveUpInTime) {
  DriverPlugin p;
  auto probe = std::async(std::launch::async, [&p] {
    std::unique_ptr<camsim::StallingPort> stalled;
    const std::unique_ptr<TalkCamera> cam = CameraWithout554(&stalled);
    const DevHandle dev = p.Create(0, cam->address(), cam->sim->port(0));
    const auto start = Clock::now();
    EXPECT_EQ(p.cam.Connect(dev, 0), NC_SUCCESSFUL);
    const int64_t ms = MsSince(start);
    EXPECT_GE(ms, 1000 + 2900);
    EXPECT_LT(ms, 1000 + 4500);
    TalkInfo info{};
    EXPECT_EQ(p.cam.TalkTurnOnOff(0, 1, &info, dev), NC_CONNECTION_REFUSED);
    p.cam.Quit(dev);
  });
  auto talk = std::async(std::launch::async, [&p] {
    TalkCamera cam(camsim::DescribeReply(camsim::TalkSdp(5056, "PCMA/8000")));
    auto stalled = std::make_unique<camsim::StallingPort>(cam.address(), 5056);
    const DevHandle dev = p.Create(0, cam.address(), cam.sim->port(0));
    p.cam.Connect(dev, 0);
    TalkInfo info{};
    const auto start = Clock::now();
    EXPECT_EQ(TurnOnWhenAvailable(p, dev, &info), NC_NOT_CONNECTED);
    const int64_t ms = MsSince(start);
    EXPECT_GE(ms, 2900);
    EXPECT_LT(ms, 4500);
    stalled.reset();
    camsim::TalkSink sink(cam.address(), 5056);
    EXPECT_EQ(p.cam.TalkTurnOnOff(0, 1, &info, dev), NC_SUCCESSFUL);
    EXPECT_TRUE(sink.WaitForBytes(0, kTalkHeader.size(), 3000));
    p.cam.Quit(dev);
  });
  probe.get();
  talk.get();
}

// Destroying a camera whose DESCRIBE reply is still awaited, or whose
// upload has writes pending to a camera that reads nothing, returns at once
// and leaves no handler behind: cameras made afterwards probe and talk.
TEST(TalkBack, DestroyingACameraWithPendingOperationsIsSafe) {
  DriverPlugin p;
  auto describe = std::async(std::launch::async, [&p] {
    TalkCamera cam(camsim::Reply::NeverAnswer());
    for (int i = 0; i < 3; ++i) {
      cam.sim->ClearRecords();
      const DevHandle dev = p.Create(0, cam.address(), cam.sim->port(0));
      p.cam.Connect(dev, 0);
      EXPECT_TRUE(cam.sim->WaitForRequests(2, 2000)) << "the DESCRIBE is pending";
      const auto start = Clock::now();
      p.cam.Quit(dev);
      EXPECT_LT(MsSince(start), 1000);
    }
  });
  auto upload = std::async(std::launch::async, [&p] {
    TalkSession s(p, 5058);
    s.sink.SetReading(false);
    TalkInfo info{};
    EXPECT_EQ(TurnOnWhenAvailable(p, s.dev, &info), NC_SUCCESSFUL);
    for (uint32_t i = 0; i < 100; ++i) SendChunk(p, s.dev, MarkedChunk(0, i, 60000));
    const auto start = Clock::now();
    p.cam.Quit(s.dev);
    s.dev = nullptr;
    EXPECT_LT(MsSince(start), 1000);
  });
  describe.get();
  upload.get();

  TalkSession after(p, 5060);
  TalkInfo info{};
  ASSERT_EQ(TurnOnWhenAvailable(p, after.dev, &info), NC_SUCCESSFUL);
  const auto c = MarkedChunk(3, 0, 50);
  EXPECT_EQ(SendChunk(p, after.dev, c), NC_SUCCESSFUL);
  EXPECT_TRUE(after.sink.WaitForBytes(0, kTalkHeader.size() + c.size(), 3000));
}
