// The camera's event stream through the loaded plug-in, on a clock the test
// steps, against a simulated camera whose stream writes the test scripts:
// which alarm and output sources the host hears of and when, the states the
// records give, records split between reads, the back-off after a refused
// stream, the reconnect after a silent one, and the relay outputs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "NCCommon.h"
#include "event_camera.h"

using camsim::InputStatusText;
using camsim::MotionRecordText;
using camsim::TamperRecordText;
using camsim::VelmoraEvents;
using drivertest::CameraWithIo;
using drivertest::EventCamera;
using drivertest::kFiller;
using drivertest::kSecond;
using drivertest::SourceReport;
using drivertest::StateReport;
using testhost::HostKind;

namespace {

std::vector<int32_t> TypesOf(const EventCamera& c, HostKind kind, std::size_t typeWord) {
  std::vector<int32_t> out;
  for (const auto& e : c.rec.EventsOf(kind)) out.push_back(static_cast<int32_t>(e.words[typeWord]));
  return out;
}

}  // namespace

TEST(EventStream, SourcesAndStatesReachTheHostWithTheirIdsAndNames) {
  EventCamera c(CameraWithIo(4, 2));
  c.Connect();
  // The first block read the counts: inputs and outputs are there at once.
  EXPECT_EQ(c.Sources(HostKind::Alarm),
            (std::vector<SourceReport>{{8, 1, "Physical connector 1"},
                                       {9, 1, "Physical connector 2"},
                                       {10, 1, "Physical connector 3"},
                                       {11, 1, "Physical connector 4"}}));
  EXPECT_EQ(TypesOf(c, HostKind::Alarm, 3), (std::vector<int32_t>{2, 2, 2, 2}));
  EXPECT_EQ(c.Sources(HostKind::Aux), (std::vector<SourceReport>{{0, 1, ""}, {1, 1, ""}}));
  EXPECT_EQ(c.sim.RequestsFor(VelmoraEvents::kEventPath), 1u);

  // Areas 0 and 3 and the tamper detection are reported enabled, area 2 not;
  // states of sources the host does not know yet are dropped.
  c.Poll({MotionRecordText(0, true, 10, true) + MotionRecordText(3, true, 0, false) +
          MotionRecordText(2, false, 0, true) + TamperRecordText(true, false)});
  const int64_t block = c.LastPollTime();
  EXPECT_TRUE(c.States(HostKind::AlarmState).empty());
  // Exactly five seconds after the last block is not yet the next one.
  c.Poll({kFiller}, block + 5 * kSecond);
  EXPECT_EQ(c.rec.Count(HostKind::Alarm), 4u);
  c.rec.Clear();
  c.Poll({kFiller}, block + 5 * kSecond + 1);
  EXPECT_EQ(c.Sources(HostKind::Alarm), (std::vector<SourceReport>{{0, 1, "Motion Area 1"},
                                                                  {3, 1, "Motion Area 4"},
                                                                  {88, 1, "Tampering 0"}}));
  EXPECT_EQ(TypesOf(c, HostKind::Alarm, 3), (std::vector<int32_t>{0, 0, 3}));
  // Renewed sources are not announced again, nor are the outputs.
  EXPECT_TRUE(c.Sources(HostKind::Aux).empty());

  // Input mask 0x0A with four inputs: ids 9 and 11 go on, 8 and 10 stay off
  // and are not reported; area 0 was created off and goes on.
  c.rec.Clear();
  c.Poll({InputStatusText(0x0A) + MotionRecordText(0, true, 20, true)});
  EXPECT_EQ(c.States(HostKind::AlarmState),
            (std::vector<StateReport>{{1, 0}, {1, 9}, {1, 11}}));
  EXPECT_EQ(TypesOf(c, HostKind::AlarmState, 2), (std::vector<int32_t>{0, 2, 2}));
  // The same records again change nothing, so the host hears nothing.
  c.Poll({InputStatusText(0x0A) + MotionRecordText(0, true, 20, true)});
  EXPECT_EQ(c.rec.Count(HostKind::AlarmState), 3u);
  c.rec.Clear();
  c.Poll({InputStatusText(0x01) + MotionRecordText(0, true, 0, false) + TamperRecordText(true, true)});
  EXPECT_EQ(c.States(HostKind::AlarmState),
            (std::vector<StateReport>{{0, 0}, {1, 8}, {0, 9}, {0, 11}, {1, 88}}));

  // Tamper detection switched off: no state change, and the next block
  // removes the source; area 3 switched off goes the same way.
  c.rec.Clear();
  c.Poll({TamperRecordText(false, false) + MotionRecordText(3, false, 0, false)});
  EXPECT_TRUE(c.States(HostKind::AlarmState).empty());
  c.Poll({kFiller}, c.LastPollTime() + 6 * kSecond);
  EXPECT_EQ(c.Sources(HostKind::Alarm),
            (std::vector<SourceReport>{{3, 0, "Motion Area 4"}, {88, 0, "Tampering 0"}}));
  // One connection carried all of it.
  EXPECT_EQ(c.sim.RequestsFor(VelmoraEvents::kEventPath), 1u);
}

TEST(EventStream, RecordsTheCameraCannotHaveAreIgnored) {
  EventCamera c(CameraWithIo(2, 0));
  c.Connect();
  // Area numbers beyond the four areas, or no number at all, would index
  // past the driver's tables; input values of another length are passed over.
  c.Poll({"Motion7:Enabled=1;Level=90;Triggered=1;\r\n"
          "Motion4294967296:Enabled=1;Level=90;Triggered=1;\r\n"
          "MotionX:Enabled=1;Triggered=1;\r\n"
          "Motion1:Enabled=1;Level=5;Triggered=0;\r\n"
          "IO:Status=00000000000100;\r\n"
          "IO:Status=000000000003;\r\n"});
  c.Poll({kFiller}, c.LastPollTime() + 6 * kSecond);
  EXPECT_EQ(c.Sources(HostKind::Alarm), (std::vector<SourceReport>{{8, 1, "Physical connector 1"},
                                                                  {9, 1, "Physical connector 2"},
                                                                  {1, 1, "Motion Area 2"}}));
  EXPECT_EQ(c.States(HostKind::AlarmState), (std::vector<StateReport>{{1, 8}}));
}

TEST(EventStream, InputsBeyondTheMaskAndCountsBeyondReasonAreBounded) {
  // Ten inputs: the mask has eight bits, so inputs 9 and 10 always read off.
  {
    EventCamera c(CameraWithIo(10, 0));
    c.Connect();
    EXPECT_EQ(c.Sources(HostKind::Alarm).size(), 10u);
    c.Poll({InputStatusText(0xFF)});
    std::vector<StateReport> on;
    for (uint32_t id = 8; id < 16; ++id) on.push_back({1, id});
    EXPECT_EQ(c.States(HostKind::AlarmState), on);
  }
  // A camera that claims millions of inputs and outputs gets 64 of each.
  EventCamera c(CameraWithIo(5000000, 5000000));
  c.Connect(0, false, true);
  EXPECT_EQ(c.Sources(HostKind::Alarm).size(), 64u);
  EXPECT_EQ(c.Sources(HostKind::Alarm).back(), (SourceReport{71, 1, "Physical connector 64"}));
  EXPECT_EQ(c.Sources(HostKind::Aux).size(), 64u);
}

// Both halves of a motion record at every byte where one read can end and
// the next begin: in two polls (the first read of a poll ended early) and
// within one poll (the first read filled the buffer).  Each record turns the
// alarm the other way, so every split must give exactly the one state change
// the whole record gives.
TEST(EventStream, ARecordSplitBetweenTwoReadsIsParsedOnceWhole) {
  EventCamera c;
  c.Connect();
  c.Poll({MotionRecordText(0, true, 0, false)});
  c.Poll({kFiller}, c.LastPollTime() + 6 * kSecond);
  ASSERT_EQ(c.Sources(HostKind::Alarm).back(), (SourceReport{0, 1, "Motion Area 1"}));
  c.rec.Clear();

  const std::string records[2] = {MotionRecordText(0, true, 40, true),
                                  MotionRecordText(0, true, 10, false)};
  ASSERT_EQ(records[0].size(), records[1].size());
  std::vector<StateReport> expected;
  int state = 0;
  // Whole, for comparison.
  for (const std::string& r : records) {
    c.Poll({r});
    state = 1 - state;
    expected.push_back({state, 0});
  }
  ASSERT_EQ(c.States(HostKind::AlarmState), expected);

  // A read fills at most 1023 bytes of the 1024-byte buffer; filler records
  // in front put its end inside the record.
  const std::size_t firstRead = 1023;
  std::string padding;
  while (padding.size() + kFiller.size() + 3 <= firstRead - records[0].size()) padding += kFiller;
  for (int withinOnePoll = 0; withinOnePoll < 2; ++withinOnePoll) {
    for (std::size_t cut = 1; cut < records[0].size(); ++cut) {
      SCOPED_TRACE((withinOnePoll ? "within one poll, cut at " : "across two polls, cut at ") +
                   std::to_string(cut));
      const std::string& r = records[state];
      if (withinOnePoll) {
        std::string pad = padding;
        pad += std::string(firstRead - pad.size() - cut - 3, 'x') + ";\r\n";
        c.Poll({pad + r.substr(0, cut), r.substr(cut)});
      } else {
        c.Poll({r.substr(0, cut)});
        EXPECT_EQ(c.rec.Count(HostKind::AlarmState), expected.size());
        c.Poll({r.substr(cut)});
      }
      state = 1 - state;
      expected.push_back({state, 0});
      ASSERT_EQ(c.States(HostKind::AlarmState), expected);
    }
  }
  EXPECT_EQ(c.sim.RequestsFor(VelmoraEvents::kEventPath), 1u);
}

TEST(EventStream, ARefusedStreamBacksOffFiftyPolls) {
  EventCamera c;
  c.events->RefuseNext(1);
  c.Connect(0, true, false);
  EXPECT_EQ(c.events->streamRequests(), 1u);
  EXPECT_EQ(c.events->streamsOpened(), 0u);
  // Fifty polls that do not ask the camera, then one that does.
  for (int i = 0; i < 50; ++i) c.Poll();
  EXPECT_EQ(c.events->streamRequests(), 1u);
  c.Poll();
  EXPECT_EQ(c.events->streamRequests(), 2u);
  EXPECT_EQ(c.events->streamsOpened(), 1u);
}

TEST(EventStream, AClosedStreamIsAskedForAgainAfterSixEmptyPolls) {
  EventCamera c;
  c.Connect(0, true, false);
  c.events->Close();
  ASSERT_TRUE(c.events->WaitSent(1, 3000));
  ASSERT_TRUE(c.sim.server->WaitForClosedConnections(c.sim.server->ConnectionCount(), 3000));
  // Six empty polls; the sixth closes the connection.
  for (int i = 0; i < 6; ++i) c.Poll();
  EXPECT_EQ(c.events->streamRequests(), 1u);
  // The seventh sends the monitor request again, and the stream goes on.
  c.Poll();
  EXPECT_EQ(c.events->streamRequests(), 2u);
  c.Poll({MotionRecordText(2, true, 0, false)});
  c.Poll({kFiller}, c.LastPollTime() + 6 * kSecond);
  EXPECT_EQ(c.Sources(HostKind::Alarm).back(), (SourceReport{2, 1, "Motion Area 3"}));
}

// Connect's identity read has met the camera's Digest challenge already, so
// the monitor request's probe carries no credentials.
TEST(EventStream, TheMonitorRequestProbesWithoutCredentialsThenDigestOnANewConnection) {
  EventCamera c(camsim::Kv7CameraState(), camsim::AuthMode::Digest);
  c.Connect(0, true, false);
  std::vector<camsim::Request> requests;
  for (const camsim::Request& r : c.sim.server->Requests())
    if (r.Path() == VelmoraEvents::kEventPath) requests.push_back(r);
  ASSERT_EQ(requests.size(), 2u);
  for (const camsim::Request& r : requests) {
    EXPECT_EQ(r.target,
              "/cgi-bin/admin/eventdata.cgi?action=monitor&group=Motion,Motion1,Motion2,Motion3,IO,T0");
  }
  EXPECT_EQ(requests[0].HeaderCount("Authorization"), 0u);
  EXPECT_FALSE(requests[0].authorized);
  EXPECT_EQ(requests[1].Header("Authorization").rfind("Digest ", 0), 0u);
  EXPECT_TRUE(requests[1].authorized);
  EXPECT_NE(requests[0].connection, requests[1].connection);
  // From the probe's arrival, which comes before the plug-in reads the
  // challenge; the reply's end is stamped after the plug-in may have read it.
  EXPECT_GE(requests[1].receivedAt - requests[0].receivedAt, std::chrono::milliseconds(50));
  // The stream then goes on on the Digest connection.
  c.Poll({MotionRecordText(1, true, 0, false)});
  c.Poll({kFiller}, c.LastPollTime() + 6 * kSecond);
  EXPECT_EQ(c.Sources(HostKind::Alarm).back(), (SourceReport{1, 1, "Motion Area 2"}));
}

TEST(EventStream, SourcesNotRenewedExpireAfterExactly240Seconds) {
  EventCamera c(CameraWithIo(1, 1));
  c.Connect();
  c.Poll({MotionRecordText(0, true, 0, false)});
  // Block at s: inputs, outputs and area 0 renewed.  Then input reporting
  // goes off, and 5 s and one unit later only area 0 is renewed.
  const int64_t s = c.LastPollTime() + 6 * kSecond;
  c.Poll({kFiller}, s);
  c.p.cam.SetIOEnabled(0, c.dev);
  c.Poll({kFiller}, s + 5 * kSecond + 1);
  c.p.cam.SetMotionEnabled(0, c.dev);
  c.rec.Clear();
  // A source last seen exactly 240 s before a block survives it.
  c.Poll({}, s + 240 * kSecond);
  EXPECT_TRUE(c.rec.Events().empty());
  c.Poll({}, s + 245 * kSecond + 1);
  EXPECT_EQ(c.Sources(HostKind::Alarm), (std::vector<SourceReport>{{8, 0, "Physical connector 1"}}));
  EXPECT_EQ(c.Sources(HostKind::Aux), (std::vector<SourceReport>{{0, 0, ""}}));
  c.Poll({}, s + 250 * kSecond + 2);
  EXPECT_EQ(c.Sources(HostKind::Alarm).back(), (SourceReport{0, 0, "Motion Area 1"}));
}

TEST(EventStream, CountsTheCameraDidNotGiveAreAskedForAtTheNextBlock) {
  camsim::VelmoraState state = CameraWithIo(2, 1);
  EventCamera c(state);
  const std::string inputs = "/cgi-bin/admin/param.cgi?action=list&group=Input.NbrOfInputs";
  c.sim.server->SetReplies(inputs, {camsim::Reply::ResetConnection(),
                                    camsim::Reply::Http(200, "root.Input.NbrOfInputs=2\n")});
  c.Connect(0, false, true);
  EXPECT_TRUE(c.Sources(HostKind::Alarm).empty());
  EXPECT_TRUE(c.Sources(HostKind::Aux).empty());
  c.Poll();
  EXPECT_EQ(c.Sources(HostKind::Alarm).size(), 2u);
  EXPECT_EQ(c.Sources(HostKind::Aux), (std::vector<SourceReport>{{0, 1, ""}}));
}

TEST(EventStream, SwitchingARelayReportsTheStateFirstThenAsksTheCamera) {
  EventCamera c(CameraWithIo(0, 3));
  c.Connect(0, false, true);
  ASSERT_EQ(c.Sources(HostKind::Aux).size(), 3u);
  std::vector<std::size_t> requestsSeenByTheHost;
  c.rec.SetReaction(HostKind::AuxState, [&](const testhost::HostEvent&) {
    requestsSeenByTheHost.push_back(c.events->OutputActions().size());
  });
  EXPECT_EQ(c.p.cam.SetAuxValue(0, 1, c.dev), NC_SUCCESSFUL);
  EXPECT_EQ(c.p.cam.SetAuxValue(2, 0, c.dev), NC_SUCCESSFUL);
  EXPECT_EQ(c.events->OutputActions(), (std::vector<std::string>{"1:/", "3:\\"}));
  EXPECT_EQ(c.events->OutputState(0), 1);
  EXPECT_EQ(c.events->OutputState(2), 0);
  EXPECT_EQ(c.States(HostKind::AuxState), (std::vector<StateReport>{{1, 0}, {0, 2}}));
  EXPECT_EQ(requestsSeenByTheHost, (std::vector<std::size_t>{0, 1}));

  // A camera that answers nothing, or cannot be reached: the state the host
  // was told stays, the request fails.
  c.sim.server->SetPathReply(VelmoraEvents::kOutputPath, camsim::Reply::Raw(""));
  EXPECT_EQ(c.p.cam.SetAuxValue(1, 1, c.dev), NC_COMMUNICATION_ERROR);
  EXPECT_EQ(c.States(HostKind::AuxState).back(), (StateReport{1, 1}));
  c.sim.server->Stop();
  EXPECT_EQ(c.p.cam.SetAuxValue(1, 0, c.dev), NC_COMMUNICATION_ERROR);
  EXPECT_EQ(c.States(HostKind::AuxState).back(), (StateReport{0, 1}));
  c.rec.SetReaction(HostKind::AuxState, nullptr);
}
