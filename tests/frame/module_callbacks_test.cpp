// What the modules' threads hand to the plug-in reaches the host's
// callbacks completed as the host expects, with the right registration
// words and on the module's thread.
#include <cstring>
#include <string>
#include <vector>

#include "frame_fixture.h"

namespace {

using testhost::FakeInstance;
using testhost::FrameTestDevice;
using testhost::HostKind;

// Each test fires a call from a fake module instance and reads what the host recorder received.
// Fire returns the plug-in's answer, so the event is already recorded when it comes back. Stream 1
// is codec 6 at 1920x1080 and stream 2 codec 8 at 1280x720, which gives the tests two different
// configurations to tell apart.
class ModuleCallbacks : public FrameHost {
 protected:
  void SetUp() override {
    dev_ = NewDevice();
    rec_.RegisterAll(ex_, dev_);
    ConfigureStream(dev_, 1, "RTSP", 6, "1920x1080");
    ConfigureStream(dev_, 2, "RTSP", 8, "1280x720");
    // The streams must be configured before this call; the instances looked up below belong to
    // them.
    ASSERT_EQ(ex_.UpdateData(dev_), 0);
    s1_ = modules_.InstanceForStream(1);
    s2_ = modules_.InstanceForStream(2);
    // A fatal failure in SetUp keeps the test body from running, so no test dereferences a null
    // instance.
    ASSERT_NE(s1_, nullptr);
    ASSERT_NE(s2_, nullptr);
  }
  // Quits whatever dev_ points to, so a test that quits its device itself has to put a new one
  // here.
  void TearDown() override { ex_.Quit(dev_); }

  FrameTestDevice* dev_ = nullptr;
  std::shared_ptr<FakeInstance> s1_, s2_;
};

// What the module passes in, followed by the description the host must receive.
struct FrameCase {
  const char* what;
  bool streamTwo;
  FrameInfo in;
  std::vector<uint8_t> bytes;
  int32_t keyFrame, codec, width, height;
  uint16_t aspectX, aspectY;
};

// Builds a module's description. A key of -1 means not known, so the plug-in tests the bytes; a
// codec, width or height of 0 is filled from the stream's configuration.
FrameInfo Info(int32_t key, int32_t codec, int32_t w, int32_t h, uint16_t ax = 0, uint16_t ay = 0,
               int32_t rate = 0) {
  FrameInfo f;
  f.keyFrame = key;
  f.codec = codec;
  f.width = w;
  f.height = h;
  f.aspectX = ax;
  f.aspectY = ay;
  f.rate = rate;
  return f;
}

TEST_F(ModuleCallbacks, FramesAreCompletedFromTheStreamConfiguration) {
  const auto key = testhost::H264KeyFrame();
  const auto delta = testhost::H264DeltaFrame();
  // An aspect is filled in only when the module gave 0:0 and the final size is 1920x1080; 1280x720
  // and 640x480 keep 0:0. In the last case the H.264 delta bytes count as a key frame because the
  // module's codec 8 wins and any such frame is one.
  const FrameCase cases[] = {
      {"empty description: configured codec and size, aspect 1920:1080", false, FrameInfo{}, key,
       1, 6, 1920, 1080, 1920, 1080},
      {"delta frame is tested, not a key frame", false, FrameInfo{}, delta, 0, 6, 1920, 1080,
       1920, 1080},
      {"module's aspect is kept", false, Info(-1, 0, 0, 0, 160, 90), key, 1, 6, 1920, 1080, 160,
       90},
      {"1280x720 keeps 0:0", true, FrameInfo{}, testhost::JpegFrame(), 1, 8, 1280, 720, 0, 0},
      {"known key flag is not re-tested", false, Info(0, 0, 0, 0), key, 0, 6, 1920, 1080, 1920,
       1080},
      {"known key flag 1 stays", false, Info(1, 0, 0, 0), delta, 1, 6, 1920, 1080, 1920, 1080},
      {"module's codec and size win", false, Info(-1, 8, 640, 480), delta, 1, 8, 640, 480, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rec_.Clear();
    FakeInstance& m = c.streamTwo ? *s2_ : *s1_;
    EXPECT_EQ(m.FireVideo(c.bytes, c.in, 0x11111111u, 0x01D9ABCDu, 5), 1);
    const auto v = rec_.EventsOf(HostKind::Video);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].frame.keyFrame, c.keyFrame);
    EXPECT_EQ(v[0].frame.codec, c.codec);
    EXPECT_EQ(v[0].frame.width, c.width);
    EXPECT_EQ(v[0].frame.height, c.height);
    EXPECT_EQ(v[0].frame.aspectX, c.aspectX);
    EXPECT_EQ(v[0].frame.aspectY, c.aspectY);
    EXPECT_EQ(v[0].data, c.bytes);
    // The host gets the byte count, the value 5, the two time words unchanged and, last, the
    // number of the stream the frame came from.
    EXPECT_EQ(v[0].words, (std::vector<NC_Word>{c.bytes.size(), 5, 0x11111111u, 0x01D9ABCDu,
                                                c.streamTwo ? 2u : 1u}));
    EXPECT_EQ(v[0].context, rec_.ContextOf(HostKind::Video));
    EXPECT_EQ(v[0].param, rec_.ParamOf(HostKind::Video));
    // The callback runs on the instance's own thread, not handed over to another one.
    EXPECT_EQ(v[0].thread, m.threadId());
  }
}

TEST_F(ModuleCallbacks, FramesOfBadStreamsOrWithoutCameraAreDropped) {
  FrameInfo info;
  const auto key = testhost::H264KeyFrame();
  const int32_t badIndexes[] = {-1, 4, 1000};
  for (int32_t i : badIndexes) {
    // Called directly, since an instance can only fire for its own valid stream. The answer is 1
    // even for a dropped frame, so only the empty recorder shows the drop.
    EXPECT_EQ(CNetworkCamera::OnVideoFrame(key.data(), 10, 0, 0, 0, 0, &info, i, dev_), 1);
  }
  EXPECT_EQ(CNetworkCamera::OnVideoFrame(key.data(), 10, 0, 0, 0, 0, &info, 1, nullptr), 1);
  EXPECT_EQ(rec_.Count(HostKind::Video), 0u);
  // Without a registered video callback the frame is dropped quietly.
  ex_.SetVideoClbk(nullptr, nullptr, nullptr, dev_);
  EXPECT_EQ(s1_->FireVideo(key, FrameInfo{}), 1);
  EXPECT_EQ(rec_.Count(HostKind::Video), 0u);
}

TEST_F(ModuleCallbacks, AFrameWithoutDescriptionStillReachesTheHost) {
  EXPECT_EQ(s1_->FireVideoWithoutInfo(testhost::H264KeyFrame()), 1);
  const auto v = rec_.EventsOf(HostKind::Video);
  ASSERT_EQ(v.size(), 1u);
  // Both values come without any help from the module: the codec from stream 1's configuration,
  // the key flag from testing the bytes.
  EXPECT_EQ(v[0].frame.codec, 6);
  EXPECT_EQ(v[0].frame.keyFrame, 1);
}

// The block holds codec-specific bytes, and the remaining fields say what the plug-in must make of
// them.
struct AudioCase {
  const char* what;
  int32_t codec;
  std::vector<uint8_t> block;
  int32_t blockParam, value1, value2;
  uint16_t configLength;
};

std::vector<uint8_t> Le32(int32_t v) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

TEST_F(ModuleCallbacks, AudioBlocksAreDescribedPerCodec) {
  std::vector<uint8_t> pcm = Le32(16);
  const auto second = Le32(2);
  pcm.insert(pcm.end(), second.begin(), second.end());
  // At rate 8000 a G.726 block of 32000 gives 32000 / 8000 = 4 as the first value, and 40000 gives
  // 5. The ADPCM bytes 0x34, 0x12 are read low byte first as 0x1234. A block too short for its
  // codec leaves the first value at 0, and without a PCM block the second one stays at 100.
  const AudioCase cases[] = {
      {"G.726 32000 bit/s", 0x40, Le32(32000), 0, 4, 100, 0},
      {"G.726-like 40000", 0x80, Le32(40000), 0, 5, 100, 0},
      {"G.726 with a short block", 0x40, {1, 2}, 0, 0, 100, 0},
      {"ADPCM block parameter", 0x02, {0x34, 0x12, 0, 0}, 0x1234, 0, 100, 0},
      {"AAC 2 config bytes", 0x08, {0x12, 0x10}, 0, 0, 100, 2},
      {"AAC 5 bytes ignored", 0x08, {1, 2, 3, 4, 5}, 0, 0, 100, 0},
      {"PCM two values", 0x01, pcm, 0, 16, 2, 0},
      {"mu-law no block", 0x10, {}, 0, 0, 100, 0},
  };
  const NC_Word pass[5] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rec_.Clear();
    EXPECT_EQ(s1_->FireAudio(pass, c.codec, 8000, 0x101, c.block), 1);
    const auto a = rec_.EventsOf(HostKind::Audio);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].audio.codec, c.codec);
    EXPECT_EQ(a[0].audio.rate, 8000);
    EXPECT_EQ(a[0].audio.multiChannel, 1);  // the low 8 bits of the flag
    EXPECT_EQ(a[0].audio.blockParam, c.blockParam);
    EXPECT_EQ(a[0].audio.codecValue1, c.value1);
    EXPECT_EQ(a[0].audio.codecValue2, c.value2);
    EXPECT_EQ(a[0].audio.configLength, c.configLength);
    // The config bytes are compared only when a length was reported; otherwise their content is
    // not part of the expectation.
    if (c.configLength != 0) {
      EXPECT_EQ(std::memcmp(a[0].audio.config, c.block.data(), 2), 0);
    }
    // The five words must come through unchanged and in order, whatever the codec.
    EXPECT_EQ(a[0].words, (std::vector<NC_Word>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
    // The audio registration's own words, not the video one's.
    EXPECT_EQ(a[0].context, rec_.ContextOf(HostKind::Audio));
    EXPECT_EQ(a[0].param, rec_.ParamOf(HostKind::Audio));
    EXPECT_EQ(a[0].thread, s1_->threadId());
  }
  rec_.Clear();
  EXPECT_EQ(s1_->FireAudio(pass, 0, 8000, 0, {}), 1);  // codec 0: dropped
  EXPECT_EQ(rec_.Count(HostKind::Audio), 0u);
}

TEST_F(ModuleCallbacks, DomeConfigEventAndNoopPassThrough) {
  EXPECT_EQ(s1_->FireDome(0x77), 1);
  const auto d = rec_.EventsOf(HostKind::Dome);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].words, (std::vector<NC_Word>{0x77}));
  EXPECT_EQ(d[0].param, rec_.ParamOf(HostKind::Dome));

  // The configuration-changed callback takes its camera first.
  EXPECT_EQ(s2_->FireConfigChanged("abc123"), 1);
  const auto c = rec_.EventsOf(HostKind::ConfigChanged);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].text, "abc123");
  EXPECT_EQ(c[0].thread, s2_->threadId());
  // Without a camera the call still answers 1, and the count below stays at the one event from
  // before.
  EXPECT_EQ(CNetworkCamera::OnConfigChanged(nullptr, "x"), 1);
  EXPECT_EQ(rec_.Count(HostKind::ConfigChanged), 1u);

  // Events reach the device's OnStreamEvent with the six values in order.
  const uint8_t payload[3] = {1, 2, 3};
  // The payload travels as a pointer in the first word, so the expected log line has to be built
  // from its numeric value.
  const NC_Word values[6] = {reinterpret_cast<NC_Word>(payload), 3, 10, 20, 30, 40};
  EXPECT_EQ(s1_->FireEvent(values), 77);
  const auto log = dev_->Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "OnStreamEvent(" + std::to_string(values[0]) + ",3,10,20,30,40)");
  EXPECT_EQ(CNetworkCamera::OnProtocolEvent(1, 2, 3, 4, 5, 6, nullptr), 1);

  EXPECT_EQ(s1_->FireNoop(), 1);
}

TEST_F(ModuleCallbacks, AlarmsAndOutputsFromTheModule) {
  EXPECT_EQ(s1_->FireAlarm(5, 0x100, "Door", 0, 2), 1);  // only the low 8 bits of "on" count
  // The low byte of 0x100 is 0, so this switches off an alarm that was never on, which is no
  // change to report.
  EXPECT_EQ(rec_.Count(HostKind::Alarm), 0u);
  std::string name = "Door";
  EXPECT_EQ(s1_->FireAlarm(5, 1, name.c_str(), 0, 2), 1);
  EXPECT_EQ(s1_->FireAlarmState(1, 5, 11, 12, 13), 1);
  EXPECT_EQ(s1_->FireAlarmState(1, 5, 11, 12, 13), 1);  // unchanged: not reported
  // The module gives no name and a 0 as last value when the alarm goes off; the second report
  // still carries the 2 remembered from when it went on.
  EXPECT_EQ(s1_->FireAlarm(5, 0, nullptr, 0, 0), 1);
  const auto alarms = rec_.EventsOf(HostKind::Alarm);
  ASSERT_EQ(alarms.size(), 2u);
  EXPECT_EQ(alarms[0].words, (std::vector<NC_Word>{5, 1, 0, 2}));
  EXPECT_EQ(alarms[0].text, "Door");
  EXPECT_EQ(alarms[1].words, (std::vector<NC_Word>{5, 0, 0, 2}));
  const auto states = rec_.EventsOf(HostKind::AlarmState);
  ASSERT_EQ(states.size(), 1u);
  // The third word is that remembered 2, inserted by the plug-in; the module's state call did not
  // pass it.
  EXPECT_EQ(states[0].words, (std::vector<NC_Word>{1, 5, 2, 11, 12, 13}));
  // Alarm states have no registration of their own here: they arrive with the alarm callback's
  // context.
  EXPECT_EQ(states[0].context, rec_.ContextOf(HostKind::Alarm));

  EXPECT_EQ(s2_->FireAux(3, 1, "Relay", 1), 1);
  EXPECT_EQ(s2_->FireAuxState(1, 3), 1);
  EXPECT_EQ(s2_->FireAuxState(1, 3), 1);  // outputs report every state
  // Switched off with an empty name, the output is still reported as "Relay". Unlike the alarm's
  // last value, the last word is the new 0 and not the earlier 1.
  EXPECT_EQ(s2_->FireAux(3, 0, "", 0), 1);
  const auto aux = rec_.EventsOf(HostKind::Aux);
  ASSERT_EQ(aux.size(), 2u);
  EXPECT_EQ(aux[0].words, (std::vector<NC_Word>{3, 1, 1}));
  EXPECT_EQ(aux[1].words, (std::vector<NC_Word>{3, 0, 0}));
  EXPECT_EQ(aux[1].text, "Relay");
  EXPECT_EQ(aux[1].param, rec_.ParamOf(HostKind::Aux));
  EXPECT_EQ(rec_.Count(HostKind::AuxState), 2u);
  EXPECT_EQ(aux[0].thread, s2_->threadId());
}

TEST_F(ModuleCallbacks, DestroyingADeviceWithAlarmsAndOutputsReportsNothing) {
  s1_->FireAlarm(1, 1, "Motion", 0, 0);
  s1_->FireAux(2, 1, "Relay", 0);
  // Drops the two switch-on reports, so whatever is counted later can only come from destroying
  // the device.
  rec_.Clear();
  // The alarm and the output are both still on at this point; Quit must not report them as
  // switched off.
  ex_.Quit(dev_);
  dev_ = NewDevice();  // for TearDown
  EXPECT_EQ(rec_.Count(HostKind::Alarm), 0u);
  EXPECT_EQ(rec_.Count(HostKind::Aux), 0u);
}

}  // namespace
