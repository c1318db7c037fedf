// Alarm sources, relay outputs and the metadata documents of a device, as
// the driver's event code and the module callbacks feed them.
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "step_clock.h"

namespace {

using testhost::FrameTestDevice;
using testhost::HostKind;

constexpr int64_t kSecond = 10000000;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class AlarmsAndMetadata : public FrameHost {
 protected:
  void SetUp() override {
    dev_ = NewDevice();
    dev_->SetClock(&clock_);
    rec_.RegisterAll(ex_, dev_);
  }
  void TearDown() override {
    clock_.Open();
    ex_.Quit(dev_);
  }
  // An output removal as the host's AuxClbk receives it.
  void ExpectAuxRemoved(const testhost::HostEvent& e, NC_Word id, const std::string& name) {
    EXPECT_EQ(e.words, (std::vector<NC_Word>{id, 0, 0}));
    EXPECT_EQ(e.text, name);
    EXPECT_EQ(e.context, rec_.ContextOf(HostKind::Aux));
    EXPECT_EQ(e.param, rec_.ParamOf(HostKind::Aux));
  }
  testhost::StepClock clock_;
  FrameTestDevice* dev_ = nullptr;
};

struct IdCase {
  uint32_t number;
  int32_t type;
  uint32_t id;
};

TEST_F(AlarmsAndMetadata, AlarmIdsOfMotionAreasInputsAndTamper) {
  // (Motion area 8 and input 0 share id 8: the rule gives them the same one.)
  const IdCase cases[] = {{3, ALARM_MOTION, 3}, {9, ALARM_MOTION, 109},
                          {12, ALARM_MOTION, 112}, {0, ALARM_INPUT, 8}, {1, ALARM_INPUT, 9},
                          {80, ALARM_TAMPER, 88}};
  ex_.SetCapabilities(0, NC_CAP_MOTION_LEVEL, 0, 0, dev_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    rec_.Clear();
    dev_->AddAlarm(c.number, "src", c.type, 0);
    ASSERT_EQ(dev_->m_alarms.count(c.id), 1u);
    dev_->ChangeAlarmState(c.number, c.type, 1);
    const auto st = rec_.EventsOf(HostKind::AlarmState);
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0].words[1], c.id);
    dev_->SetMotionLevel(42, c.number);
  }
  EXPECT_EQ(dev_->m_alarms[3].motionLevel, 42);
  EXPECT_EQ(dev_->m_alarms[112].motionLevel, 42);
}

TEST_F(AlarmsAndMetadata, RenewingRenamingAndStates) {
  dev_->SetAlarm(5, "Door", ALARM_INPUT, 1);
  clock_.Advance(3 * kSecond);
  dev_->SetAlarm(5, "Door", ALARM_INPUT, 0);  // same name: renewed, not reported
  EXPECT_EQ(dev_->m_alarms[5].lastSeen, clock_.Now());
  dev_->SetAlarm(5, "Gate", ALARM_TAMPER, 0);  // new name: reported again
  const auto added = rec_.EventsOf(HostKind::Alarm);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].words, (std::vector<NC_Word>{5, 1, 1, ALARM_INPUT}));
  EXPECT_EQ(added[1].text, "Gate");
  EXPECT_EQ(dev_->m_alarms[5].type, ALARM_INPUT);  // type and state stay
  EXPECT_EQ(dev_->m_alarms[5].state, 1);
  dev_->SetAlarmState(5, 1, 0, 0, 0);  // the stored state: nothing
  dev_->SetAlarmState(6, 1, 0, 0, 0);  // absent: nothing
  dev_->SetAlarmState(5, 0x200, 0, 0, 0);  // low 8 bits 0 differ from 1
  const auto st = rec_.EventsOf(HostKind::AlarmState);
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].words[0], 0x200u);  // the full argument reaches the host
  dev_->SetAux(2, "Relay", 0);
  dev_->SetAuxState(2, 1);
  dev_->SetAuxState(2, 1);  // outputs report every time
  dev_->SetAuxState(3, 1);
  EXPECT_EQ(rec_.Count(HostKind::AuxState), 2u);
  dev_->RemoveAlarm(99);
  dev_->RemoveAux(99);
  EXPECT_EQ(rec_.Count(HostKind::Alarm), 2u);
  EXPECT_EQ(rec_.Count(HostKind::Aux), 1u);
  // Removing an output reports it with the output registration's words.
  dev_->RemoveAux(2);
  const auto aux = rec_.EventsOf(HostKind::Aux);
  ASSERT_EQ(aux.size(), 2u);
  ExpectAuxRemoved(aux[1], 2, "Relay");
  EXPECT_EQ(dev_->m_auxOutputs.count(2), 0u);
}

TEST_F(AlarmsAndMetadata, ExpiryKeepsTheBoundaryAndReportsOneAfterAnother) {
  const int64_t t0 = clock_.Now();
  dev_->SetAlarm(1, "a", ALARM_MOTION, 0);
  dev_->SetAlarm(2, "b", ALARM_INPUT, 0);
  dev_->SetAux(7, "r7", 0);
  clock_.Advance(kSecond);
  dev_->SetAlarm(3, "c", ALARM_MOTION, 0);
  dev_->SetAux(8, "r8", 0);
  rec_.Clear();
  dev_->ExpireAlarms(t0 + kSecond);  // 3 is stamped exactly at the limit and stays
  dev_->ExpireAux(t0 + kSecond);
  const auto removed = rec_.EventsOf(HostKind::Alarm);
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0].words, (std::vector<NC_Word>{1, 0, 0, ALARM_MOTION}));
  EXPECT_EQ(removed[1].words, (std::vector<NC_Word>{2, 0, 0, ALARM_INPUT}));
  EXPECT_EQ(removed[1].text, "b");
  EXPECT_EQ(dev_->m_alarms.size(), 1u);
  const auto aux = rec_.EventsOf(HostKind::Aux);
  ASSERT_EQ(aux.size(), 1u);
  ExpectAuxRemoved(aux[0], 7, "r7");
  EXPECT_EQ(dev_->m_auxOutputs.count(8), 1u);
}

TEST_F(AlarmsAndMetadata, CallbacksMadeAfterTheLockMayCallBackIntoTheDevice) {
  // Output reports come after the output lock is released: a host that
  // switches the output from its callback reaches SetAuxState again.
  rec_.SetReaction(HostKind::Aux, [this](const testhost::HostEvent& e) {
    if (e.words[1] == 1) {
      EXPECT_EQ(ex_.SetAuxValue(static_cast<int32_t>(e.words[0]), 1, dev_), 0);
    }
  });
  // So do alarm additions, and the configuration document of Connect.
  rec_.SetReaction(HostKind::Alarm, [this](const testhost::HostEvent&) {
    EXPECT_EQ(ex_.IsCamConnected(dev_), 0);
    EXPECT_STREQ(ex_.GetIPAddr(dev_), "127.0.0.1");
  });
  rec_.SetReaction(HostKind::MetaData, [this](const testhost::HostEvent&) {
    EXPECT_STREQ(ex_.GetUrl(0, dev_), "");
  });
  dev_->SetAux(4, "Relay", 0);
  const auto st = rec_.EventsOf(HostKind::AuxState);
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].words, (std::vector<NC_Word>{1, 4}));
  dev_->SetAlarm(1, "m", ALARM_MOTION, 0);
  ex_.SetCapabilities(0, NC_CAP_MOTION_LEVEL, 0, 0, dev_);
  ASSERT_EQ(ex_.Connect(dev_, 0), 0);
  EXPECT_EQ(rec_.Count(HostKind::MetaData), 1u);
  rec_.SetReaction(HostKind::Aux, nullptr);
}

TEST_F(AlarmsAndMetadata, FirstConnectSendsTheConfigurationDocument) {
  ex_.SetCapabilities(0, NC_CAP_MOTION_LEVEL | NC_CAP_MOTION_GRID, 0, 0, dev_);
  EXPECT_FALSE(dev_->HasMetadataWriter());
  // The document is made before the poll thread starts moving the clock.
  const int64_t t = clock_.Now();
  ASSERT_EQ(ex_.Connect(dev_, 0), 0);
  EXPECT_TRUE(dev_->HasMetadataWriter());
  ASSERT_EQ(ex_.Connect(dev_, 1), 0);  // one writer, one document for both streams
  const auto docs = rec_.EventsOf(HostKind::MetaData);
  ASSERT_EQ(docs.size(), 1u);
  const std::string& c = docs[0].text;
  EXPECT_EQ(c.rfind("<metadata type=\"c\" time=\"" + std::to_string(t) + "\"", 0), 0u) << c;
  EXPECT_TRUE(Contains(c, "<size>100,100</size>"));
  EXPECT_TRUE(Contains(c, "\"MotionLevel\""));
  EXPECT_FALSE(Contains(c, "\"MotionBoxes\""));  // boxes need the driver's permission
  EXPECT_EQ(docs[0].words[0], c.size() - 1);
  EXPECT_EQ(docs[0].words[4], static_cast<NC_Word>(METADATA_CONFIG));
  EXPECT_EQ(docs[0].words[1], static_cast<uint32_t>(t));
  EXPECT_EQ(docs[0].words[2], static_cast<uint32_t>(t >> 32));
}

TEST_F(AlarmsAndMetadata, LevelModeSendsTheHighestMotionLevelUpTo100) {
  ex_.SetCapabilities(0, NC_CAP_MOTION_LEVEL, 0, 0, dev_);
  ASSERT_EQ(ex_.Connect(dev_, 0), 0);
  rec_.Clear();
  dev_->SendMetadata();  // no motion area yet: nothing
  EXPECT_EQ(rec_.Count(HostKind::MetaData), 0u);
  dev_->AddAlarm(1, "m1", ALARM_MOTION, 0);
  dev_->AddAlarm(2, "m2", ALARM_MOTION, 0);
  dev_->AddAlarm(0, "in", ALARM_INPUT, 0);
  dev_->SetMotionLevel(30, 1);
  dev_->SetMotionLevel(250, 2);
  dev_->SendMetadata();
  auto docs = rec_.EventsOf(HostKind::MetaData);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_TRUE(Contains(docs[0].text, "<metadata type=\"k\"")) << docs[0].text;
  EXPECT_TRUE(Contains(docs[0].text, "<value>100</value>")) << docs[0].text;
  EXPECT_EQ(docs[0].words[4], static_cast<NC_Word>(METADATA_DATA));
  EXPECT_EQ(docs[0].words[0], docs[0].text.size() - 1);
  dev_->SetMotionLevel(30, 2);
  dev_->SendMetadata();
  docs = rec_.EventsOf(HostKind::MetaData);
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_TRUE(Contains(docs[1].text, "<value>30</value>")) << docs[1].text;
}

TEST_F(AlarmsAndMetadata, BoxesModeWinsWhenAllowedAndGridsReachTheWriter) {
  ex_.SetCapabilities(0, NC_CAP_MOTION_LEVEL | NC_CAP_MOTION_GRID, 0, 0, dev_);
  dev_->m_motionGridAllowed = true;  // as the driver allows
  ASSERT_EQ(ex_.Connect(dev_, 0), 0);
  ASSERT_EQ(rec_.Count(HostKind::MetaData), 1u);
  EXPECT_TRUE(Contains(rec_.EventsOf(HostKind::MetaData)[0].text, "\"MotionBoxes\""));
  uint8_t grid[100 * 100] = {};
  grid[0] = 1;  // one moving cell in the corner
  dev_->FeedAnalytics(grid);
  dev_->FeedAnalytics(nullptr);
  dev_->AddAlarm(1, "m1", ALARM_MOTION, 0);
  dev_->SetMotionLevel(30, 1);
  rec_.Clear();
  dev_->SendMetadata();
  const auto docs = rec_.EventsOf(HostKind::MetaData);
  ASSERT_EQ(docs.size(), 1u);
  // The data comes from the grid, not from the areas' levels.
  EXPECT_TRUE(Contains(docs[0].text, "<object>")) << docs[0].text;
  EXPECT_FALSE(Contains(docs[0].text, "<value>30</value>")) << docs[0].text;
}

TEST_F(AlarmsAndMetadata, WithoutAWriterNothingIsSent) {
  ex_.SetCapabilities(0, NC_CAP_MOTION_LEVEL | NC_CAP_MOTION_GRID, 0, 0, dev_);
  dev_->m_motionGridAllowed = true;
  const uint8_t grid[100 * 100] = {1};
  dev_->FeedAnalytics(grid);
  dev_->AddAlarm(1, "m1", ALARM_MOTION, 0);
  dev_->SetMotionLevel(30, 1);
  dev_->SendMetadata();
  ex_.SetCapabilities(0, NC_CAP_MOTION_LEVEL, 0, 0, dev_);
  dev_->SendMetadata();
  EXPECT_EQ(rec_.Count(HostKind::MetaData), 0u);
}

}  // namespace
