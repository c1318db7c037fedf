// Stream set-up through the loaded plug-in and the fake protocol modules:
// which module, URL and ten creation values each codec and transport get,
// the audio and metadata bits, what a repeated or changed configuration
// rebuilds, and the frames that reach the host's video callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NCCommon.h"
#include "driver_host.h"
#include "frame/alarm_state.h"
#include "fake_protocol_module.h"
#include "host_recorder.h"

using drivertest::DriverPlugin;
using testhost::DevHandle;
using testhost::FakeInstance;
using testhost::HostKind;

namespace {

constexpr uint32_t kLoopbackNetOrder = 0x0100007Fu;

class StreamSetup : public ::testing::Test {
 protected:
  StreamSetup() { modules.Install(p.cam.SetProtInt); }
  ~StreamSetup() override { p.cam.SetProtInt(nullptr, nullptr, nullptr); }

  void Configure(DevHandle dev, uint32_t index, int32_t codec, const char* transport,
                 int32_t addInfo = 0, uint32_t videoPort = 0, const char* resolution = "1280x720") {
    p.cam.SetCodec(codec, index, dev);
    p.cam.SetProtocol(transport, index, dev);
    p.cam.SetAddInfo(addInfo, index, dev);
    p.cam.SetVideoPort(videoPort, index, dev);
    p.cam.SetResolution(resolution, index, dev);
  }

  size_t CreateCount() const {
    size_t n = 0;
    for (const auto& c : modules.Calls()) n += c.op == "Create" ? 1 : 0;
    return n;
  }
  uint32_t FlagsOf(uint32_t index) const {
    const auto inst = modules.InstanceForStream(index);
    return inst ? inst->creation().flags : 0xFFFFFFFFu;
  }

  DriverPlugin p;
  testhost::FakeModuleHost modules;
  testhost::HostRecorder host;
};

struct RouteCase {
  int32_t codec;
  const char* transport;
  uint16_t sigPort;
  int32_t addInfo;
  uint16_t videoPort;
  // Expected; module "" means no wrapper is built.
  const char* module;
  const char* url;
  uint32_t flags;
  bool driverFrameCallback;
  bool cameraContext;
};

}  // namespace

TEST_F(StreamSetup, EveryCodecAndTransportRow) {
  const RouteCase cases[] = {
      {8, "Web based", 8080, 0, 80, "Web based", "http://127.0.0.1:8080/cgi-bin/jpg/image.cgi", 4,
       false, false},
      {8, "Web based", 0, 0, 80, "Web based", "http://127.0.0.1/cgi-bin/jpg/image.cgi", 4, false,
       false},
      {8, "Motion Jpeg", 8080, 0, 81, "Web based", "http://127.0.0.1:81/", 0, true, true},
      {8, "Motion Jpeg", 8080, 0, 0, "Web based", "http://127.0.0.1:8008/", 0, true, true},
      {8, "RTSP", 80, 0, 554, "RTSP", "rtsp://127.0.0.1/jpeg", 0x10000, false, true},
      {8, "RTP_RTSP_TCP", 80, 2, 554, "RTSP", "rtsp://127.0.0.1/jpeg", 0x10004, false, true},
      {8, "RTSP/RTP over HTTP", 80, 0, 80, "RTSP", "rtsp://127.0.0.1/jpeg", 0x10002, false, true},
      {6, "RTSP", 80, 0, 554, "RTSP", "rtsp://127.0.0.1/h264", 0x10000, false, true},
      {6, "RTP_RTSP_TCP", 80, 1, 554, "RTSP", "rtsp://127.0.0.1/h264_2", 0x10004, false, true},
      {6, "RTSP/RTP over HTTP", 80, 2, 80, "RTSP", "rtsp://127.0.0.1/h264_3", 0x10002, false, true},
      {6, "RTSP", 80, 3, 554, "RTSP", "rtsp://127.0.0.1/h264_4", 0x10000, false, true},
      {6, "RTSP", 80, 7, 554, "RTSP", "rtsp://127.0.0.1/h264<INDEX>", 0x10000, false, true},
      {6, "Web based", 80, 0, 80, "", "", 0, false, false},
      {6, "Motion Jpeg", 80, 0, 80, "", "", 0, false, false},
      {8, "rtsp", 80, 0, 554, "", "", 0, false, false},
      {4, "RTSP", 80, 0, 554, "", "", 0, false, false},
  };
  uint32_t index = 0;
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.codec) + " over " + c.transport + ", addInfo " +
                 std::to_string(c.addInfo));
    DevHandle dev = p.Create(0, "127.0.0.1", c.sigPort, "op", "pw");
    index = (index + 1) % 4;
    Configure(dev, index, c.codec, c.transport, c.addInfo, c.videoPort);
    modules.ClearCalls();
    ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
    if (*c.module == '\0') {
      EXPECT_EQ(CreateCount(), 0u);
      p.cam.Quit(dev);
      continue;
    }
    ASSERT_EQ(CreateCount(), 1u);
    const auto inst = modules.InstanceForStream(index);
    ASSERT_NE(inst, nullptr);
    const testhost::CreationValues& v = inst->creation();
    EXPECT_EQ(inst->module(), c.module);
    EXPECT_EQ(v.ipAddress, kLoopbackNetOrder);
    EXPECT_EQ(v.flags, c.flags);
    EXPECT_EQ(v.user, "op");
    EXPECT_EQ(v.password, "pw");
    EXPECT_EQ(v.url, c.url);
    EXPECT_EQ(v.videoPort, c.videoPort);
    EXPECT_EQ(v.reserved, 0u);
    EXPECT_EQ(v.frameCallback != nullptr, c.driverFrameCallback);
    EXPECT_EQ(v.streamIndex, index);
    EXPECT_EQ(v.frameContext, c.cameraContext ? dev : nullptr);
    p.cam.Quit(dev);
  }
}

TEST_F(StreamSetup, AudioAndMetadataGoToTheFirstRtspStreamBuiltInOneCall) {
  // Audio channel set and metadata wanted (a metadata callback and the
  // motion-grid capability): both bits on the first RTSP-family stream.
  DevHandle dev = p.Create(0, "127.0.0.1", 80);
  host.RegisterAll(p.cam, dev);
  p.cam.SetCapabilities(0, NC_CAP_MOTION_GRID, 0, 0, dev);
  p.cam.SetAudioChannel("1", dev);
  Configure(dev, 0, 8, "Web based");
  Configure(dev, 1, 8, "RTSP");
  Configure(dev, 2, 6, "RTP_RTSP_TCP");
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  EXPECT_EQ(FlagsOf(0), 4u) << "the web row never carries them";
  EXPECT_EQ(FlagsOf(1), 0x10050u);
  EXPECT_EQ(FlagsOf(2), 0x10004u);
  p.cam.Quit(dev);

  // Only stream 1 changes, audio set, no metadata: it gets the audio bit,
  // although stream 0 already has a wrapper that carries it.
  dev = p.Create(0, "127.0.0.1", 80);
  p.cam.SetAudioChannel("2", dev);
  Configure(dev, 0, 8, "RTSP");
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  EXPECT_EQ(FlagsOf(0), 0x10040u);
  Configure(dev, 1, 6, "RTSP/RTP over HTTP");
  modules.ClearCalls();
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  EXPECT_EQ(CreateCount(), 1u);
  EXPECT_EQ(FlagsOf(1), 0x10042u);
  p.cam.Quit(dev);
}

TEST_F(StreamSetup, UnchangedSettingsBuildNothingAndUnknownRowsKeepTheOldWrapper) {
  DevHandle dev = p.Create(0, "127.0.0.1", 80);
  host.RegisterAll(p.cam, dev);
  Configure(dev, 0, 6, "RTSP");
  Configure(dev, 1, 8, "RTSP");
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  ASSERT_EQ(CreateCount(), 2u);
  const auto h264 = modules.InstanceForStream(0);
  const auto jpeg = modules.InstanceForStream(1);

  // Unchanged: no wrapper built, the callbacks registered again, and the
  // H.264 stream's frames go through the driver (aspect set).
  modules.ClearCalls();
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  EXPECT_EQ(CreateCount(), 0u);
  EXPECT_FALSE(modules.CallNames({testhost::kEntrySetVideoClbk}).empty());
  FrameInfo info;
  info.keyFrame = 1;
  info.codec = 6;
  info.width = 1920;
  info.height = 1080;
  info.rate = 25;
  ASSERT_EQ(h264->FireVideo(testhost::H264KeyFrame(), info, 0x1111, 0x2222, 99), 1);
  ASSERT_TRUE(host.WaitFor(HostKind::Video, 1));
  const auto frame = host.EventsOf(HostKind::Video).back();
  EXPECT_EQ(frame.words[1], 0u) << "the third value is handed on as 0";
  EXPECT_EQ(frame.words[2], 0x1111u);
  EXPECT_EQ(frame.words[3], 0x2222u);
  EXPECT_EQ(frame.words[4], 0u);
  EXPECT_EQ(frame.frame.aspectX, 160);
  EXPECT_EQ(frame.frame.aspectY, 90);
  EXPECT_EQ(frame.frame.width, 1920);
  EXPECT_EQ(frame.frame.rate, 25);
  EXPECT_EQ(frame.context, host.ContextOf(HostKind::Video));

  // A transport without a row (letter case counts) and an unknown codec:
  // nothing is built, the old wrappers stay, and because the settings were
  // taken, the next update does not try again.
  p.cam.SetProtocol("rtsp", 0, dev);
  p.cam.SetCodec(4, 1, dev);
  modules.ClearCalls();
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  EXPECT_EQ(CreateCount(), 0u);
  EXPECT_EQ(modules.InstanceForStream(0), h264);
  EXPECT_EQ(modules.InstanceForStream(1), jpeg);
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  EXPECT_EQ(CreateCount(), 0u);
  p.cam.Quit(dev);
}

TEST_F(StreamSetup, MissingModuleLeavesTheIndexWithoutWrapper) {
  modules.SetAvailable("RTSP", false);
  DevHandle dev = p.Create(0, "127.0.0.1", 80);
  Configure(dev, 0, 6, "RTSP");
  Configure(dev, 1, 8, "Web based");
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  EXPECT_EQ(modules.InstanceForStream(0), nullptr);
  EXPECT_NE(modules.InstanceForStream(1), nullptr);
  p.cam.Quit(dev);
}

TEST_F(StreamSetup, SetVideoClbkPutsTheDriverOnEveryStream) {
  DevHandle dev = p.Create(0, "127.0.0.1", 80);
  Configure(dev, 0, 8, "RTSP");
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  host.RegisterAll(p.cam, dev);  // after UpdateData: the JPEG stream too
  FrameInfo info;
  info.codec = 8;
  ASSERT_EQ(modules.InstanceForStream(0)->FireVideo(testhost::JpegFrame(), info), 1);
  ASSERT_TRUE(host.WaitFor(HostKind::Video, 1));
  const auto frame = host.EventsOf(HostKind::Video).back();
  EXPECT_EQ(frame.frame.aspectX, 160);
  EXPECT_EQ(frame.frame.aspectY, 90);
  EXPECT_EQ(frame.frame.keyFrame, -1) << "nothing else of the description is completed";
  p.cam.Quit(dev);
}

TEST_F(StreamSetup, MotionJpegFramesGetTheirDescriptionFromTheStream) {
  DevHandle dev = p.Create(0, "127.0.0.1", 80);
  Configure(dev, 2, 8, "Motion Jpeg", 0, 8080, "640x480");
  Configure(dev, 3, 8, "Motion Jpeg", 0, 8081, "320x240");
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  // "Take the stream's codec" has no row of its own: the wrapper stays, and
  // its frames carry whatever the module reports.
  p.cam.SetCodec(100, 3, dev);
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  const auto mjpeg = modules.InstanceForStream(2);
  const auto fromStream = modules.InstanceForStream(3);
  ASSERT_NE(mjpeg, nullptr);
  ASSERT_NE(fromStream, nullptr);
  // No host callback yet: delivered nowhere, but not dropped.
  EXPECT_EQ(mjpeg->FireFrameCallback(testhost::JpegFrame(), 0, 8), 1);
  host.RegisterAll(p.cam, dev);
  // The flag byte hands the frame to the stream-event slot first; delivery goes on.
  EXPECT_EQ(mjpeg->FireFrameCallback(testhost::JpegFrame(), 0x101, 8), 1);
  EXPECT_EQ(fromStream->FireFrameCallback(testhost::JpegFrame(), 0, 12), 1);
  ASSERT_TRUE(host.WaitFor(HostKind::Video, 2));
  const auto frames = host.EventsOf(HostKind::Video);
  ASSERT_EQ(frames.size(), 2u);
  const FrameInfo& a = frames[0].frame;
  EXPECT_EQ(a.codec, 8);
  EXPECT_EQ(a.keyFrame, 1);
  EXPECT_EQ(a.width, 640);
  EXPECT_EQ(a.height, 480);
  EXPECT_EQ(a.rate, 0);
  EXPECT_EQ(a.aspectX, 160);
  EXPECT_EQ(a.aspectY, 90);
  EXPECT_EQ(frames[0].words[1], 0u);
  EXPECT_EQ(frames[0].words[4], 2u);
  EXPECT_NE(frames[0].words[3], 0u) << "stamped with the current time";
  EXPECT_EQ(frames[1].frame.codec, 12) << "configured 100: the module's codec";
  EXPECT_EQ(frames[1].frame.width, 320);
  EXPECT_EQ(frames[1].words[4], 3u);
  p.cam.Quit(dev);
}

// The first-stream connect marks the address as changed: the next update
// rebuilds every stream that has a row.  The camera's rotation turns the
// aspect of its H.264 frames.
TEST_F(StreamSetup, FirstStreamConnectRebuildsEveryStreamAndRotationTurnsTheAspect) {
  drivertest::SimCamera sim(
      [] {
        camsim::VelmoraState s = camsim::Kv7CameraState();
        for (auto& kv : s.params)
          if (kv.first == "root.Image.I0.Appearance.Rotation") kv.second = "clockwise";
        return s;
      }(),
      camsim::AuthMode::Basic);
  DevHandle dev = p.Create(0, sim.address(), sim.port());
  host.RegisterAll(p.cam, dev);
  Configure(dev, 0, 6, "RTSP");
  Configure(dev, 1, 8, "Motion Jpeg");
  Configure(dev, 2, 8, "Web based");
  Configure(dev, 3, 6, "RTP_RTSP_TCP", 1);
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  ASSERT_EQ(p.cam.Connect(dev, 0), NC_SUCCESSFUL);
  modules.ClearCalls();
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  EXPECT_EQ(CreateCount(), 4u);
  FrameInfo info;
  info.codec = 6;
  ASSERT_EQ(modules.InstanceForStream(3)->FireVideo(testhost::H264DeltaFrame(), info), 1);
  ASSERT_TRUE(host.WaitFor(HostKind::Video, 1));
  EXPECT_EQ(host.EventsOf(HostKind::Video).back().frame.aspectX, 90);
  EXPECT_EQ(host.EventsOf(HostKind::Video).back().frame.aspectY, 160);
  p.cam.Quit(dev);
}

// A first connect whose identity read fails connects nothing, but the
// address is marked as changed all the same: the next update rebuilds.
TEST_F(StreamSetup, FailedFirstConnectStillMarksTheAddressAsChanged) {
  std::string address;
  uint16_t port = 0;
  {
    drivertest::SimCamera gone(camsim::Kv7CameraState());
    address = gone.address();
    port = gone.port();
  }
  DevHandle dev = p.Create(0, address, port);
  Configure(dev, 0, 6, "RTSP");
  Configure(dev, 1, 8, "Web based");
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  modules.ClearCalls();
  EXPECT_EQ(p.cam.Connect(dev, 0), NC_COMMUNICATION_ERROR);
  EXPECT_TRUE(modules.CallNames({testhost::kEntryConnect}).empty()) << "no stream connected";
  EXPECT_EQ(p.cam.IsCamConnected(dev), 0);
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  EXPECT_EQ(CreateCount(), 2u);
  p.cam.Quit(dev);
}
