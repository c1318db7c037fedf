// Stream settings, getters, identity and the fixed answers of the per-device
// exports, through the loaded plug-in.
#include <cstring>
#include <string>

#include "NCCommon.h"
#include "frame_fixture.h"

namespace {

// Each test starts with a fresh dev_, and TearDown quits only that one. A test that makes further
// devices has to Quit them itself, and one that quits dev_ early has to put a new device in its
// place.
class DeviceSettings : public FrameHost {
 protected:
  void SetUp() override { dev_ = NewDevice(); }
  void TearDown() override { ex_.Quit(dev_); }
  testhost::FrameTestDevice* dev_ = nullptr;
};

TEST_F(DeviceSettings, EveryFrameExportIsBoundByName) {
  int count = 0;
  const char* const* names = testhost::CamExportNames(&count);
  // The fixed count makes the test fail when a name drops out of the list, which the loop over the
  // list could not notice.
  EXPECT_EQ(count, 86);
  for (int i = 0; i < count; ++i) EXPECT_TRUE(lib_.Has(names[i])) << names[i];
  EXPECT_EQ(ex_.getEngineVersion(), 8);
  EXPECT_EQ(ex_.GetVideoChannelName(), NC_NOT_IMPLEMENTED);
  try {
    lib_.Symbol("NoSuchExport");
    FAIL() << "a missing export must throw";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("NoSuchExport"), std::string::npos);
  }
}

// One SetResolution call on stream index, its return value, and the size the getters report
// afterwards.
struct ResolutionCase {
  const char* text;
  uint32_t index;
  int32_t result;
  uint32_t width;
  uint32_t height;
};

TEST_F(DeviceSettings, SetResolutionParsesClassesAndSizes) {
  // Class names and the separator are case sensitive: "high" and "640X480" give 0 by 0. Numbers
  // keep their low 16 bits, so 70000 becomes 70000 - 65536 = 4464 and -2 becomes 65534. Text that
  // does not parse still answers 0 and overwrites the stored size: "x" turns the 3 by 3 that
  // "Full" left on stream 1 into 0 by 0.
  const ResolutionCase cases[] = {
      {"1920x1080", 0, 0, 1920, 1080}, {"High", 0, 0, 3, 3},      {"Full", 1, 0, 3, 3},
      {"Half", 2, 0, 1, 1},            {"Low", 3, 0, 2, 2},       {"high", 0, 0, 0, 0},
      {"640X480", 0, 0, 0, 0},         {"1920x", 0, 0, 1920, 0},  {"70000x10", 0, 0, 4464, 10},
      {" -2x 7", 0, 0, 65534, 7},      {"x", 1, 0, 0, 0},         {"", 2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ex_.SetResolution(c.text, c.index, dev_), c.result) << c.text;
    EXPECT_EQ(ex_.GetWidth(c.index, dev_), c.width) << c.text;
    EXPECT_EQ(ex_.GetHeight(c.index, dev_), c.height) << c.text;
  }
  // A known size goes into stream 1 first, so that the refused call on index 4 can be shown to
  // leave it alone.
  ex_.SetResolution("800x600", 1, dev_);
  EXPECT_EQ(ex_.SetResolution("1920x1080", 4, dev_), NC_INVALID_DATA);
  EXPECT_EQ(ex_.GetWidth(1, dev_), 800u);
}

TEST_F(DeviceSettings, BadStreamIndexesNeverWriteAndAnswerAsTheHostExpects) {
  // 4 is the first index past the four streams; the last two values are negative when read as
  // signed, so a signed check of the upper bound alone would let them through.
  const uint32_t bad[] = {4, 9, 0xFFFFFFFFu, 0x80000000u};
  for (uint32_t i : bad) {
    SCOPED_TRACE(i);
    // SetProtocol answers 1 and SetCodec 0 for valid streams too, so a caller cannot tell from
    // these two results that the index was refused.
    EXPECT_EQ(ex_.SetProtocol("RTSP", i, dev_), 1);
    EXPECT_EQ(ex_.SetCodec(6, i, dev_), 0);
    EXPECT_EQ(ex_.SetUrl("x", i, dev_), NC_INVALID_DATA);
    EXPECT_EQ(ex_.SetAddInfo(3, i, dev_), NC_INVALID_DATA);
    EXPECT_EQ(ex_.SetResolution("High", i, dev_), NC_INVALID_DATA);
    ex_.SetVideoPort(554, i, dev_);
    EXPECT_EQ(ex_.GetWidth(i, dev_), 0u);
    EXPECT_EQ(ex_.GetHeight(i, dev_), 0u);
    EXPECT_EQ(ex_.GetCodec(i, dev_), 0);
    // A bad index gives a null protocol but an empty URL, while a valid stream with no protocol
    // set gives an empty string. Callers must allow for null here.
    EXPECT_EQ(ex_.GetProtocol(i, dev_), nullptr);
    ASSERT_NE(ex_.GetUrl(i, dev_), nullptr);
    EXPECT_STREQ(ex_.GetUrl(i, dev_), "");
    EXPECT_EQ(ex_.GetAddInfo(i, dev_), 0);
    EXPECT_EQ(ex_.GetVideoPort(i, dev_), 0u);
    EXPECT_EQ(ex_.IsConnected(dev_, i), 0);
    EXPECT_EQ(ex_.ForceKeyFrame(dev_, i), NC_NOT_CONNECTED);
    ex_.SetToDisconnect(dev_, i);
    EXPECT_EQ(ex_.Connect(dev_, i), NC_INVALID_DATA);
    EXPECT_EQ(ex_.Disconnect(dev_, i), NC_INVALID_DATA);
  }
  // The four real streams still hold their defaults, which shows that none of the setters above
  // wrote into them. The default additional info is 1, unlike the 0 answered for a bad index.
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(ex_.GetProtocol(i, dev_), "");
    EXPECT_EQ(ex_.GetCodec(i, dev_), 0);
    EXPECT_EQ(ex_.GetAddInfo(i, dev_), 1);
    EXPECT_EQ(ex_.GetVideoPort(i, dev_), 0u);
  }
}

TEST_F(DeviceSettings, SettersStoreWhatGettersRead) {
  EXPECT_EQ(ex_.SetProtocol("RTSP", 0, dev_), 1);
  EXPECT_STREQ(ex_.GetProtocol(0, dev_), "RTSP");
  EXPECT_EQ(ex_.SetCodec(6, 1, dev_), 0);
  EXPECT_EQ(ex_.GetCodec(1, dev_), 6);
  EXPECT_EQ(ex_.SetUrl("rtsp://cam/2", 2, dev_), 0);
  EXPECT_STREQ(ex_.GetUrl(2, dev_), "rtsp://cam/2");
  EXPECT_EQ(ex_.SetAddInfo(5, 3, dev_), 0);
  EXPECT_EQ(ex_.GetAddInfo(3, dev_), 5);
  ex_.SetVideoPort(0x12345678u, 3, dev_);  // 16-bit port: the low half counts
  EXPECT_EQ(ex_.GetVideoPort(3, dev_), 0x5678u);
  // The channel also keeps only its low 16 bits: 0x10002 is read back as 2. Starting from 0xFFFF
  // shows that the getter really wrote the value.
  EXPECT_EQ(ex_.SetVideoChannel(0x10002u, 99, dev_), 0);
  uint16_t channel = 0xFFFF;
  EXPECT_EQ(ex_.GetVideoChannelIdx(&channel, dev_), 0);
  EXPECT_EQ(channel, 2);
  EXPECT_EQ(ex_.GetMountingType(dev_), 1);
  EXPECT_EQ(ex_.SetMountingType(4, dev_), 0);
  EXPECT_EQ(ex_.GetMountingType(dev_), 4);
  ex_.SetMotionEnabled(0x100, dev_);
  ex_.SetIOEnabled(-1, dev_);
  EXPECT_EQ(dev_->m_motionEnabled, 0x100);
  EXPECT_EQ(dev_->m_ioEnabled, -1);
  // The two middle arguments supply the halves of the 64-bit capability value; the outer ones,
  // 0xAAAA and 0xBBBB, leave no trace in it.
  ex_.SetCapabilities(0xAAAA, 1, 1, 0xBBBB, dev_);
  EXPECT_EQ(dev_->m_capabilities, (uint64_t{1} << 32) + 1);
}

TEST_F(DeviceSettings, IdentityOfTheDevice) {
  testhost::FrameTestDevice* d = NewDevice("10.1.2.3", "user", "pw", 8080, 42);
  EXPECT_STREQ(ex_.GetIPAddr(d), "10.1.2.3");
  EXPECT_EQ(ex_.GetIP(d), 0x0302010Au);  // network byte order
  EXPECT_EQ(ex_.GetId(d), 42);
  EXPECT_STREQ(ex_.GetUser(d), "user");
  EXPECT_STREQ(ex_.GetPwd(d), "pw");
  EXPECT_EQ(ex_.GetSigPort(d), 8080u);
  EXPECT_TRUE(d->m_addressChanged);
  // The constructor has already resolved this address, so looking it up again reports no change.
  EXPECT_FALSE(d->ResolveHost());
  ex_.Quit(d);
}

// One length used for both user name and password; kept tells whether the getters return the text
// or an empty string.
struct CredentialCase {
  std::size_t userLength;  // 0 = null
  const char* what;
  bool kept;
};

// The limit does not truncate: 255 characters come back complete, while 256 give an empty string
// rather than the first 255. A null argument also reads back as empty, never as a null pointer.
TEST_F(DeviceSettings, CredentialsOf256OrMoreCharactersAreDroppedWhole) {
  const CredentialCase cases[] = {
      {255, "255 characters", true}, {256, "256 characters", false},
      {257, "257 characters", false}, {100000, "100000 characters", false},
      {0, "null", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text(c.userLength, 'u');
    const char* arg = c.userLength == 0 ? nullptr : text.c_str();
    testhost::FrameTestDevice* d = NewDevice("127.0.0.1", arg, arg);
    EXPECT_EQ(std::string(ex_.GetUser(d)), c.kept ? text : "");
    EXPECT_EQ(std::string(ex_.GetPwd(d)), c.kept ? text : "");
    ex_.Quit(d);
  }
}

// A host name with the address text, the numeric address and the m_addressChanged flag expected
// right after construction.
struct HostCase {
  const char* host;
  const char* text;
  uint32_t address;
  bool changed;
};

// A name no resolver can look up: its first label is longer than DNS allows,
// so the lookup fails before any query leaves the machine.
const std::string kUnresolvable = std::string(64, 'x') + ".invalid";

TEST_F(DeviceSettings, AddressResolution) {
  const HostCase cases[] = {
      {"10.1.2.3", "10.1.2.3", 0x0302010Au, true},
      {kUnresolvable.c_str(), "255.255.255.255", 0xFFFFFFFFu, true},
      {"", "0.0.0.0", 0, true},  // an empty name keeps the address 0
      {nullptr, "", 0, false},   // no name at all: nothing resolved yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host ? c.host : "(null)");
    testhost::FrameTestDevice* d = NewDevice(c.host);
    EXPECT_STREQ(ex_.GetIPAddr(d), c.text);
    EXPECT_EQ(ex_.GetIP(d), c.address);
    EXPECT_EQ(d->m_addressChanged, c.changed);
    ex_.Quit(d);
  }
  // A device without a host name gets 0.0.0.0 at its first Connect.
  testhost::FrameTestDevice* d = NewDevice(nullptr);
  EXPECT_EQ(ex_.Connect(d, 0), 0);
  EXPECT_STREQ(ex_.GetIPAddr(d), "0.0.0.0");
  ex_.Quit(d);
}

// The texts are cut to leave room for the terminator: 150 characters become 99 in a buffer of 100,
// and 3000 become 2047 in one of 2048.
TEST_F(DeviceSettings, DeviceInformationIsCutToTheHostBuffers) {
  testhost::FrameTestDevice* d = NewDevice();
  d->SetDeviceInfo({std::string(150, 'v'), "KV7-1", "1.2.3", "SN1", std::string(3000, 'i')});
  char vendor[100], model[100], firmware[100], serial[100], info[2048];
  // The filler ensures that the terminator found below was written by the call and was not there
  // by chance.
  std::memset(info, 'X', sizeof info);
  EXPECT_EQ(ex_.GetDeviceInformation(vendor, model, firmware, serial, info, d), 0);
  EXPECT_EQ(std::string(vendor), std::string(99, 'v'));
  EXPECT_STREQ(model, "KV7-1");
  EXPECT_STREQ(firmware, "1.2.3");
  EXPECT_STREQ(serial, "SN1");
  EXPECT_EQ(std::strlen(info), 2047u);
  ex_.Quit(d);
}

TEST_F(DeviceSettings, OperationsOnlyADriverCanDoAnswerNotImplemented) {
  uint8_t buf[8] = {};
  uint32_t len = 0;
  char hash[8] = {};
  TalkInfo talk{};
  const int32_t answers[] = {
      ex_.SetDomeAuxState(1, 2, dev_),      ex_.SetWiperState(1, dev_),
      ex_.SetWashDome(1, dev_),             ex_.SendOSDCommand(1, dev_),
      ex_.SetThermalDome(1, dev_),          ex_.ScrollThermalDome(dev_),
      ex_.GetConfigInfo(1, 2, 3, dev_),     ex_.SET_DeviceBlob(1, 2, dev_),
      ex_.SET_ChannelBlob(1, 2, dev_),      ex_.SET_EncoderBlob(1, 2, 3, dev_),
      ex_.SET_ProtocolBlob(1, 2, 3, dev_),  ex_.SavePreset(1, dev_),
      ex_.GoToPreset(1, dev_),              ex_.PtzTour(18, 1, 2, dev_),
      ex_.SendTalk(0, buf, 8, dev_),
      ex_.TalkTurnOnOff(0, 1, &talk, dev_), ex_.GetConfiguration(buf, 8, &len, nullptr, hash, 8, dev_),
      ex_.SendConfiguration(buf, 8, dev_),  ex_.FirmwareUpgrade(buf, 8, 8, 1, 0, dev_),
  };
  for (int32_t a : answers) EXPECT_EQ(a, NC_NOT_IMPLEMENTED);
  // (SetAuxValue, which the test device switches like a driver, is the base's 2 too.)
  EXPECT_EQ(dev_->CNetworkCamera::SetAuxValue(1, 1), NC_NOT_IMPLEMENTED);
  // The device-level connect and disconnect succeed by default, unlike the operations above.
  EXPECT_EQ(ex_.DeviceConnect(dev_), 0);
  EXPECT_EQ(ex_.DeviceDisconnect(dev_), 0);
  ex_.DeviceSetToDisconnect(dev_);
  EXPECT_EQ(ex_.SendMsg(1, 2, dev_), 0);  // no stream connected
}

TEST_F(DeviceSettings, ImportAnswersWithoutAndWithTheCapability) {
  EXPECT_EQ(ex_.StartImport(1, 0, 0, 0, 0, 0, 100, 0, dev_), NC_NOT_IMPLEMENTED);
  EXPECT_EQ(ex_.SetImportBandwidth(1, 10, dev_), NC_NOT_IMPLEMENTED);
  EXPECT_EQ(ex_.AbortImport(1, dev_), NC_NOT_IMPLEMENTED);
  EXPECT_EQ(ex_.ImportCamRemoteRecording(0, 3, dev_), NC_NOT_IMPLEMENTED);
  // The refused call must not have stored its mode 3; the same call does so once import is
  // supported.
  EXPECT_EQ(dev_->m_connMonitorMode, -1);
  dev_->SetImportSupported(true);
  EXPECT_EQ(ex_.ImportCamRemoteRecording(0, 3, dev_), 0);
  EXPECT_EQ(dev_->m_connMonitorMode, 3);
  EXPECT_EQ(ex_.SetImportBandwidth(1, 10, dev_), NC_INVALID_DATA);  // none running
  EXPECT_EQ(ex_.AbortImport(1, dev_), NC_INVALID_DATA);
  // A started worker that has ended is replaced (and joined) by the next one.
  const int before = testhost::SettledThreadCount();
  EXPECT_EQ(ex_.StartImport(1, 0, 0, 0, 0, 0, 0, 0, dev_), 0);
  // The first worker may or may not have ended by now, so both 0 and NC_IMPORT_RUNNING are
  // accepted: each leaves remainder 0.
  EXPECT_EQ(ex_.StartImport(2, 0, 0, 0, 0, 0, 0, 0, dev_) % NC_IMPORT_RUNNING, 0);
  // Quit has to end the import worker before threads are counted. The new device gives TearDown
  // something to quit.
  ex_.Quit(dev_);
  dev_ = NewDevice();
  EXPECT_EQ(testhost::WaitThreadCount(before), before);
}

// One Move call, its result, and the pan and tilt speeds stored after it.
struct MoveCase {
  int32_t direction;
  int32_t speed;
  int32_t result;
  int32_t pan;
  int32_t tilt;
};

TEST_F(DeviceSettings, MoveComesInPairs) {
  // An arbitrary value, so that a 33 below can only be the result of PanTilt handed through by
  // Move.
  dev_->panTiltResult = 33;
  // The rows build on each other, because a call changes one axis and the other keeps its speed.
  // Directions 2 and 3 set pan to minus and plus the speed, 5 and 4 do the same for tilt, and
  // speeds above 100 count as 100. So {2, 250} stores pan -100 and leaves tilt at 20, and the next
  // call sends PanTilt(-100, 20).
  const MoveCase steps[] = {
      {3, 50, NC_PTZ_WAITING_SECOND_MOVE, 50, 0},  // first of a pair: nothing moves
      {4, 20, 33, 50, 20},                         // second: PanTilt(50, 20)
      {2, 250, NC_PTZ_WAITING_SECOND_MOVE, -100, 20},
      {2, -5, 33, -100, 20},                       // negative speed counts as 100
      {5, 0, NC_PTZ_WAITING_SECOND_MOVE, -100, 0},
      {9, 40, 33, -100, 0},                        // unknown direction still counts
      {5, 1, NC_PTZ_WAITING_SECOND_MOVE, -100, -1},
      {3, 0x7FFFFFFF, 33, 100, -1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.direction) + "," + std::to_string(s.speed));
    EXPECT_EQ(ex_.Move(s.direction, s.speed, dev_), s.result);
    EXPECT_EQ(dev_->m_panSpeed, s.pan);
    EXPECT_EQ(dev_->m_tiltSpeed, s.tilt);
  }
  EXPECT_EQ(dev_->Log(), (std::vector<std::string>{"PanTilt(50,20)", "PanTilt(-100,20)",
                                                   "PanTilt(-100,0)", "PanTilt(100,-1)"}));
  // Stop and StopPanTilt leave the pair state alone.
  EXPECT_EQ(ex_.Move(3, 10, dev_), NC_PTZ_WAITING_SECOND_MOVE);
  EXPECT_EQ(ex_.Stop(dev_), 0);
  EXPECT_EQ(dev_->m_panSpeed, 0);
  EXPECT_EQ(ex_.StopPanTilt(dev_), 33);
  // The first half of the pair is still pending although the speeds were cleared, so the next Move
  // would count as the second and call PanTilt.
  EXPECT_EQ(dev_->m_movePending, 1);
}

TEST_F(DeviceSettings, ZoomAndLensSteps) {
  EXPECT_EQ(ex_.Zoom(6, 30, dev_), 0);
  EXPECT_EQ(dev_->m_zoomSpeed, 30);
  EXPECT_EQ(ex_.Zoom(7, 30, dev_), 0);
  EXPECT_EQ(dev_->m_zoomSpeed, -30);
  // An unknown direction answers 0 and keeps the stored speed.
  EXPECT_EQ(ex_.Zoom(8, 99, dev_), 0);
  EXPECT_EQ(dev_->m_zoomSpeed, -30);
  EXPECT_EQ(ex_.Zoom(7, INT32_MIN, dev_), 0);  // negating the lowest speed must not trap
  // Iris steps add up: 0 + 5 = 5, then 5 - 7 = -2. Direction 12 means nothing to the iris and
  // changes nothing.
  EXPECT_EQ(ex_.IncIris(10, 5, dev_), 0);
  EXPECT_EQ(dev_->m_irisPosition, 5);
  EXPECT_EQ(dev_->m_autoIris, 0);
  EXPECT_EQ(ex_.IncIris(11, 7, dev_), 0);
  EXPECT_EQ(dev_->m_irisPosition, -2);
  EXPECT_EQ(ex_.IncIris(12, 7, dev_), 0);
  EXPECT_EQ(dev_->m_irisPosition, -2);
  // For focus, 12 steps down and 13 up: 0 - 3 = -3, then -3 + 10 = 7.
  EXPECT_EQ(ex_.IncFocus(12, 3, dev_), 0);
  EXPECT_EQ(dev_->m_focusPosition, -3);
  EXPECT_EQ(ex_.IncFocus(13, 10, dev_), 0);
  EXPECT_EQ(dev_->m_focusPosition, 7);
  EXPECT_EQ(dev_->m_autoFocus, 0);
  // Auto iris and focus are switched off once, through the virtual slot.
  EXPECT_EQ(dev_->Log(), (std::vector<std::string>{"SetAutoIris(0)", "SetAutoFocus(0)"}));
  EXPECT_EQ(ex_.SetAutoIris(1, dev_), 0);
  EXPECT_EQ(ex_.SetAutoFocus(1, dev_), 0);
  EXPECT_EQ(dev_->m_autoIris, 1);
  EXPECT_EQ(dev_->m_autoFocus, 1);
}

}  // namespace
