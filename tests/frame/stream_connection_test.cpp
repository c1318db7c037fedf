// Connecting streams through the fake modules: the call log of UpdateData,
// Connect, Disconnect and Quit, the first-stream work, and the threads left.
#include <string>
#include <vector>

#include "NCCommon.h"
#include "frame_fixture.h"

namespace {

using testhost::FrameTestDevice;

// Takes a camera through UpdateData, Connect, Disconnect and Quit and compares the module calls,
// the connected-stream bits and the poll thread after the steps. ConfigureStream sets what a
// stream should use; UpdateData then creates the protocol object and registers its callbacks, so
// it has to run before a Connect that should reach a module. Connect sets bit 1 << index in
// m_connectedStreams. The first bit set starts one poll thread shared by the streams, and clearing
// the last bit ends it.
class StreamConnection : public FrameHost {
 protected:
  // The module calls, without the poll thread's IsConnected questions,
  // which come whenever it polls.
  std::vector<std::string> Log(std::vector<int> entries = {}) const {
    std::vector<std::string> out;
    for (auto& name : modules_.CallNames(entries)) {
      // ":IsConnected" is 12 characters long. The size test comes first because size() - 12 would
      // wrap around for a shorter name and make compare throw.
      if (name.size() < 12 || name.compare(name.size() - 12, 12, ":IsConnected") != 0) {
        out.push_back(name);
      }
    }
    return out;
  }
};

// The registrations expected for one RTSP stream. They serve twice: after acquire and Create on
// the first UpdateData, and alone on the second.
const std::vector<std::string> kRegistration = {
    "RTSP:SetVideoClbk",   "RTSP:SetAudioClbk",     "RTSP:SetAlarmClbk",
    "RTSP:Entry15",        "RTSP:SetAuxClbk",       "RTSP:SetDomeDataClbk",
    "RTSP:SetEventClbk",   "RTSP:SetConfigChangedClbk"};

TEST_F(StreamConnection, UpdateDataCreatesThenRegistersInOrder) {
  FrameTestDevice* dev = NewDevice("127.0.0.1", "admin", "secret");
  ConfigureStream(dev, 0, "RTSP");
  // The port is given with a bit above the low 16 set: 0x10022 must arrive at the module as 0x22.
  ex_.SetVideoPort(0x10022, 0, dev);
  ASSERT_EQ(ex_.UpdateData(dev), 0);
  std::vector<std::string> expected = {"RTSP:acquire", "RTSP:Create"};
  expected.insert(expected.end(), kRegistration.begin(), kRegistration.end());
  EXPECT_EQ(Log(), expected);
  // Index 0 is the acquire. The unfiltered log can be indexed here because no stream is connected
  // yet, so no poll thread adds calls.
  const auto create = modules_.Calls()[1];
  ASSERT_EQ(create.args.size(), 10u);
  EXPECT_EQ(create.args[0], 0x0100007Fu);
  EXPECT_EQ(create.args[1], 0x10000u);
  EXPECT_EQ(create.args[5], 0x22u);  // the 16-bit port, zero-extended
  EXPECT_EQ(create.args[6], 0u);
  EXPECT_EQ(create.args[8], 0u);
  const auto inst = modules_.InstanceForStream(0);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->creation().url, "rtsp://127.0.0.1/stream0");
  EXPECT_EQ(inst->creation().user, "admin");
  EXPECT_EQ(inst->creation().password, "secret");
  // Every callback is registered with the camera as context.
  const auto cb = inst->callbacks();
  // The cast yields the address of the CNetworkCamera part, which is the pointer the callbacks get
  // back as their context.
  EXPECT_EQ(cb.videoContext, static_cast<CNetworkCamera*>(dev));
  EXPECT_EQ(cb.configContext, static_cast<CNetworkCamera*>(dev));
  EXPECT_EQ(cb.event, &CNetworkCamera::OnProtocolEvent);
  // The applied copies are taken and the address change is cleared.
  EXPECT_EQ(dev->m_appliedStreams[0].transport, "RTSP");
  // 65535 stands for no chosen audio channel; SetAudioChannel stores it when given null.
  EXPECT_EQ(dev->m_appliedAudioChannel, 65535);
  EXPECT_EQ(dev->m_appliedMountingType, 1);
  EXPECT_FALSE(dev->m_addressChanged);
  // A second run re-registers with every current protocol.
  modules_.ClearCalls();
  ex_.UpdateData(dev);
  // Nothing in the configuration changed, so the existing protocol is kept: no acquire, Create or
  // Destroy appears.
  EXPECT_EQ(Log(), kRegistration);
  ex_.Quit(dev);
}

TEST_F(StreamConnection, QuitWithConnectedStreamsDestroysReleasesAndLeavesNoThread) {
  // Taken before the device exists, so that the threads it starts count as extra ones.
  const int before = testhost::SettledThreadCount();
  FrameTestDevice* dev = NewDevice();
  rec_.RegisterAll(ex_, dev);
  ConfigureStream(dev, 0, "RTSP");
  // This transport is served by the module named "Web based", as the log below shows.
  ConfigureStream(dev, 1, "Motion Jpeg", 8);
  ASSERT_EQ(ex_.UpdateData(dev), 0);
  ASSERT_EQ(ex_.Connect(dev, 0), 0);
  ASSERT_EQ(ex_.Connect(dev, 1), 0);
  EXPECT_EQ(ex_.IsCamConnected(dev), 1);
  EXPECT_NE(dev->MotionThread(), nullptr);
  EXPECT_GT(testhost::CountProcessThreads(), before);
  modules_.ClearCalls();
  ex_.Quit(dev);
  // Both streams are disconnected before either is destroyed. After that each protocol goes in
  // stream order, with its Destroy ahead of its release.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "RTSP:SetToDisconnect", "RTSP:Disconnect", "Web based:SetToDisconnect",
                       "Web based:Disconnect", "RTSP:Destroy", "RTSP:release",
                       "Web based:Destroy", "Web based:release"}));
  EXPECT_TRUE(modules_.LiveInstances().empty());
  EXPECT_EQ(modules_.acquired("RTSP"), 0);
  EXPECT_EQ(modules_.acquired("Web based"), 0);
  // Waits for the count to fall back instead of reading it just once.
  EXPECT_EQ(testhost::WaitThreadCount(before), before);
}

TEST_F(StreamConnection, FirstStreamStartsThePollThreadAndTheLastStopsIt) {
  FrameTestDevice* dev = NewDevice();
  ConfigureStream(dev, 0, "RTSP");
  ConfigureStream(dev, 1, "RTSP");
  ex_.UpdateData(dev);
  ASSERT_EQ(ex_.Connect(dev, 0), 0);
  CNCMotionThread* poll = dev->MotionThread();
  ASSERT_NE(poll, nullptr);
  EXPECT_EQ(ex_.Connect(dev, 1), 0);
  EXPECT_EQ(dev->MotionThread(), poll);  // one poll thread for both
  // Streams 0 and 1 give 1 | 2 = 3.
  EXPECT_EQ(dev->m_connectedStreams, 3u);
  EXPECT_EQ(ex_.Disconnect(dev, 0), 0);
  // Stream 1 is still connected, so the same thread must keep running.
  EXPECT_EQ(dev->MotionThread(), poll);
  EXPECT_EQ(ex_.Disconnect(dev, 1), 0);
  EXPECT_EQ(dev->MotionThread(), nullptr);
  EXPECT_EQ(dev->m_connectedStreams, 0u);
  // OnConnected came once, after the first stream.
  int onConnected = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const auto& e : dev->Log()) onConnected += e == "OnConnected()";
  EXPECT_EQ(onConnected, 1);
  ex_.Quit(dev);
}

// One answer of the module's Connect, with the result the caller must see and whether the stream
// then counts as connected.
struct ConnectCase {
  const char* what;
  int32_t moduleResult;
  int32_t expected;
  bool connected;
};

TEST_F(StreamConnection, ConnectResultsOfTheModule) {
  // Only 0 and 20 among these count as connected. 21 sits right next to 20 and fails, so the check
  // cannot be a range from 20 upwards.
  const ConnectCase cases[] = {
      {"plain success", 0, 0, true},
      {"'connected' answer counts and reaches the host", 20, 20, true},
      {"failure comes back unchanged", 9, 9, false},
      {"any other code", 21, 21, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    modules_.Script(testhost::kEntryConnect, c.moduleResult);
    // A new device for each case keeps bits and threads of the previous case out of the result.
    FrameTestDevice* dev = NewDevice();
    ConfigureStream(dev, 2, "RTSP");
    ex_.UpdateData(dev);
    EXPECT_EQ(ex_.Connect(dev, 2), c.expected);
    // Stream 2 is bit 1 << 2 = 4; after a failure no bit is set.
    EXPECT_EQ(dev->m_connectedStreams, c.connected ? 4u : 0u);
    EXPECT_EQ(dev->MotionThread() != nullptr, c.connected);
    ex_.Quit(dev);
  }
}

TEST_F(StreamConnection, StreamWithoutProtocolConnectsAndDisconnectsWithZero) {
  FrameTestDevice* dev = NewDevice();
  // Neither ConfigureStream nor UpdateData ran, so there is no module to call, yet bit 1 << 3 = 8
  // is set and polling starts.
  EXPECT_EQ(ex_.Connect(dev, 3), 0);
  EXPECT_EQ(dev->m_connectedStreams, 8u);
  EXPECT_NE(dev->MotionThread(), nullptr);
  EXPECT_EQ(ex_.IsConnected(dev, 3), 0);  // no protocol to ask
  EXPECT_EQ(ex_.Disconnect(dev, 3), 0);
  EXPECT_EQ(dev->MotionThread(), nullptr);
  ex_.Quit(dev);
}

TEST_F(StreamConnection, DisconnectCallsSetToDisconnectFirstEvenForABadIndex) {
  FrameTestDevice* dev = NewDevice();
  ConfigureStream(dev, 0, "RTSP");
  ex_.UpdateData(dev);
  dev->ClearLog();
  // The index is rejected only after SetToDisconnect has been called twice with it, so that method
  // has to cope with an index out of range.
  EXPECT_EQ(ex_.Disconnect(dev, 9), NC_INVALID_DATA);
  EXPECT_EQ(dev->Log(), (std::vector<std::string>{"SetToDisconnect(9)", "SetToDisconnect(9)"}));
  ASSERT_EQ(ex_.Connect(dev, 0), 0);
  modules_.ClearCalls();
  modules_.Script(testhost::kEntryDisconnect, 7);
  EXPECT_EQ(ex_.Disconnect(dev, 0), 7);  // a failing Disconnect still clears the stream
  EXPECT_EQ(dev->m_connectedStreams, 0u);
  EXPECT_EQ(dev->MotionThread(), nullptr);
  // The same double SetToDisconnect as for index 9, this time passed on to the module ahead of the
  // one Disconnect.
  EXPECT_EQ(Log(), (std::vector<std::string>{"RTSP:SetToDisconnect", "RTSP:SetToDisconnect",
                                             "RTSP:Disconnect"}));
  ex_.Quit(dev);
}

TEST_F(StreamConnection, ConnectAfterAnAddressChangeRebuildsTheStreams) {
  FrameTestDevice* dev = NewDevice();
  ConfigureStream(dev, 0, "RTSP");
  ex_.UpdateData(dev);
  // UpdateData is not called again after this, so Connect itself has to notice the new address and
  // rebuild.
  dev->m_hostName = "127.0.0.9";
  modules_.ClearCalls();
  ASSERT_EQ(ex_.Connect(dev, 0), 0);
  EXPECT_STREQ(ex_.GetIPAddr(dev), "127.0.0.9");
  const auto names = Log({testhost::kEntryCreate, testhost::kEntryDestroy, testhost::kEntryConnect});
  // The old instance goes before the new one is created, and Connect comes last, so it reaches the
  // new one. The filter hides acquire, release and the registrations.
  EXPECT_EQ(names, (std::vector<std::string>{"RTSP:Destroy", "RTSP:Create", "RTSP:Connect"}));
  EXPECT_EQ(modules_.InstanceForStream(0)->creation().ipAddress, 0x0900007Fu);
  ex_.Quit(dev);
}

TEST_F(StreamConnection, StreamQueriesGoToTheRightProtocol) {
  FrameTestDevice* dev = NewDevice();
  ConfigureStream(dev, 1, "RTSP");
  ConfigureStream(dev, 3, "RTSP");
  ex_.UpdateData(dev);
  EXPECT_EQ(ex_.IsCamConnected(dev), 0);
  // The protocols exist but none is connected, so there is no receiver and the result is 0.
  EXPECT_EQ(ex_.SendMsg(5, 6, dev), 0);
  ASSERT_EQ(ex_.Connect(dev, 3), 0);
  EXPECT_EQ(ex_.IsConnected(dev, 3), 1);
  EXPECT_EQ(ex_.IsConnected(dev, 1), 0);
  EXPECT_EQ(ex_.IsCamConnected(dev), 1);  // only stream 3 is connected
  modules_.Script(testhost::kEntrySendMsg, 44);
  modules_.ClearCalls();
  EXPECT_EQ(ex_.SendMsg(5, 6, dev), 44);
  std::vector<testhost::ModuleCall> sent;
  // The poll thread may log IsConnected at any moment, so the message is picked by name and not by
  // position.
  for (const auto& c : modules_.Calls())
    if (c.op == "SendMsg") sent.push_back(c);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].instance, modules_.InstanceForStream(3)->handle());
  EXPECT_EQ(sent[0].args, (std::vector<NC_Word>{5, 6}));
  // With streams 1 and 3 connected, the lower one gets the message.
  ASSERT_EQ(ex_.Connect(dev, 1), 0);
  modules_.ClearCalls();
  EXPECT_EQ(ex_.SendMsg(7, 8, dev), 44);
  sent.clear();
  for (const auto& c : modules_.Calls())
    if (c.op == "SendMsg") sent.push_back(c);
  ASSERT_EQ(sent.size(), 1u);
  // Stream 3 was connected first, so the choice goes by index and not by order of connecting.
  EXPECT_EQ(sent[0].instance, modules_.InstanceForStream(1)->handle());
  // Stream 2 was never configured or connected.
  EXPECT_EQ(ex_.ForceKeyFrame(dev, 2), NC_NOT_CONNECTED);
  modules_.Script(testhost::kEntryForceKeyFrame, 0);
  EXPECT_EQ(ex_.ForceKeyFrame(dev, 1), 0);
  ex_.Quit(dev);
}

TEST_F(StreamConnection, AudioChannelChangeMattersOnlyForRtspFamilyWrappers) {
  FrameTestDevice* dev = NewDevice();
  EXPECT_EQ(ex_.SetAudioChannel(nullptr, dev), 0);  // 65535 is already stored
  // The new channel is stored even when the result is 0. A result of 1 means that the change
  // affects a protocol in use.
  EXPECT_EQ(ex_.SetAudioChannel("1", dev), 0);      // no wrappers
  EXPECT_EQ(dev->m_audioChannel, 1);
  ConfigureStream(dev, 0, "Motion Jpeg", 8);
  ex_.UpdateData(dev);
  // The Motion Jpeg stream does not depend on the audio channel, so going from 1 to 2 still gives
  // 0.
  EXPECT_EQ(ex_.SetAudioChannel("2", dev), 0);
  EXPECT_EQ(dev->m_audioChannel, 2);
  ConfigureStream(dev, 1, "RTP_RTSP_TCP");
  ex_.UpdateData(dev);
  // Stream 1 now has a protocol of the RTSP family, so going from 2 to 1 gives 1.
  EXPECT_EQ(ex_.SetAudioChannel("1", dev), 1);
  EXPECT_EQ(ex_.SetAudioChannel("1", dev), 0);  // unchanged
  // Null goes back to 65535, which differs from the stored 1 and so counts as a change.
  EXPECT_EQ(ex_.SetAudioChannel(nullptr, dev), 1);
  EXPECT_EQ(dev->m_audioChannel, 65535);
  ex_.Quit(dev);
}

TEST_F(StreamConnection, DisconnectAllWithoutPollThreadReturnsNormally) {
  FrameTestDevice* dev = NewDevice();
  ConfigureStream(dev, 0, "RTSP");
  ex_.UpdateData(dev);
  dev->ClearLog();
  EXPECT_EQ(ex_.DeviceDisconnect(dev), 0);
  // SetToDisconnect runs for the four stream indices although only stream 0 is configured and none
  // is connected.
  EXPECT_EQ(dev->Log(), (std::vector<std::string>{"SetToDisconnect(0)", "SetToDisconnect(1)",
                                                  "SetToDisconnect(2)", "SetToDisconnect(3)"}));
  dev->ClearLog();
  ex_.DeviceSetToDisconnect(dev);
  EXPECT_EQ(dev->Log().size(), 4u);
  ex_.Quit(dev);
}

}  // namespace
