// Motion as the host's metadata callback receives it, through the loaded
// plug-in and its metadata writer: the configuration document of Connect,
// motion levels from the event stream, and the motion masks of the streams'
// metadata messages folded into the motion grid, at most one report per half
// second while motion lasts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../metadata/golden_file.h"
#include "NCCommon.h"
#include "camsim/motion_mask_message.h"
#include "event_camera.h"
#include "platform/filetime.h"

using camsim::MotionMask;
using camsim::MotionRecordText;
using drivertest::EventCamera;
using drivertest::FireMotionMask;
using drivertest::kSecond;
using drivertest::kStartTime;
using testhost::HostEvent;
using testhost::HostKind;

namespace {

constexpr int64_t kHalfSecond = kSecond / 2;
const std::string kFiller = "Heartbeat:1;\r\n";

// The data document of a time with a motion level, byte for byte.
std::string LevelDocument(int64_t time, const std::string& level) {
  const std::string t = std::to_string(time);
  return "<metadata type=\"k\" time=\"" + t + "\" system_time=\"" + t +
         "\"><resources><resource ref=\"20008038\"><value>" + level +
         "</value></resource></resources></metadata>\n";
}

// The data document with motion boxes ("x1,y1,x2,y2" in grid cells), and
// with the level of the grid (the share of moving cells) when the level is
// on as well.
std::string BoxesDocument(int64_t time, const std::vector<std::string>& boxes,
                          const std::string& level = "") {
  const std::string t = std::to_string(time);
  std::string objects;
  for (const auto& b : boxes) objects += "<object>" + b + "</object>";
  const std::string levelResource =
      level.empty() ? "" : "<resource ref=\"20008038\"><value>" + level + "</value></resource>";
  return "<metadata type=\"k\" time=\"" + t + "\" system_time=\"" + t + "\"><resources>" +
         levelResource + "<resource ref=\"20008039\">" + objects +
         "</resource></resources></metadata>\n";
}

std::vector<std::string> Documents(const EventCamera& c, int32_t kind) {
  std::vector<std::string> out;
  for (const HostEvent& e : c.rec.EventsOf(HostKind::MetaData)) {
    if (static_cast<int32_t>(e.words[4]) != kind) continue;
    // The length handed over leaves out the final line end.
    EXPECT_EQ(static_cast<std::size_t>(e.words[0]) + 1, e.text.size());
    out.push_back(e.text);
  }
  return out;
}

// A camera whose area 0 exists (the event stream reported it enabled and a
// five-second block followed), with the host's documents so far cleared.
void ConnectWithArea0(EventCamera& c, uint32_t capabilities) {
  c.Connect(capabilities);
  c.Poll({MotionRecordText(0, true, 0, false)});
  c.Poll({kFiller}, c.LastPollTime() + 6 * kSecond);
  c.rec.Clear();
}

std::shared_ptr<testhost::FakeInstance> Stream0(const EventCamera& c) {
  auto inst = c.modules.InstanceForStream(0);
  EXPECT_NE(inst, nullptr);
  return inst;
}

}  // namespace

TEST(MotionMetadata, ConnectSendsTheConfigurationDocumentOfTheCapabilities) {
  const struct {
    uint32_t capabilities;
    const char* golden;
  } cases[] = {
      {NC_CAP_MOTION_LEVEL, "c_level.txt"},
      {NC_CAP_MOTION_GRID, "c_boxes.txt"},
      {NC_CAP_MOTION_LEVEL | NC_CAP_MOTION_GRID, "c_level_boxes.txt"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.golden);
    EventCamera c;
    c.Connect(k.capabilities, false, false);
    const auto events = c.rec.EventsOf(HostKind::MetaData);
    ASSERT_EQ(events.size(), 1u);
    const HostEvent& e = events[0];
    EXPECT_EQ(e.text, ReadGolden(k.golden));
    EXPECT_EQ(static_cast<std::size_t>(e.words[0]) + 1, e.text.size());
    EXPECT_EQ(e.words[1], nc::platform::FileTimeLow(kStartTime));
    EXPECT_EQ(e.words[2], nc::platform::FileTimeHigh(kStartTime));
    EXPECT_EQ(e.words[3], 0u);
    EXPECT_EQ(e.words[4], static_cast<NC_Word>(METADATA_CONFIG));
  }
}

TEST(MotionMetadata, LevelModeSendsTheHighestAreaLevelOfEveryParsedRead) {
  EventCamera c;
  c.Connect(NC_CAP_MOTION_LEVEL);
  // No motion area yet: nothing to report.  The block then creates area 1,
  // and the read after it reports its level 0.
  c.Poll({MotionRecordText(1, true, 30, true)});
  EXPECT_EQ(c.rec.Count(HostKind::MetaData), 1u);  // the configuration document
  c.Poll({kFiller}, c.LastPollTime() + 6 * kSecond);
  EXPECT_EQ(Documents(c, METADATA_DATA),
            (std::vector<std::string>{LevelDocument(c.LastPollTime(), "0")}));
  c.rec.Clear();
  // Each read that was parsed gives one document, also a read without motion
  // records; levels above 100 are sent as 100; area 0 does not exist yet, so
  // its level is not kept.
  c.Poll({MotionRecordText(0, true, 12, false) + MotionRecordText(1, true, 55, true) +
          MotionRecordText(1, true, 40, true)});
  const int64_t t1 = c.LastPollTime();
  c.Poll({kFiller});
  const int64_t t2 = c.LastPollTime();
  c.Poll({MotionRecordText(0, true, 90, true) + MotionRecordText(1, true, 250, true)});
  const int64_t t3 = c.LastPollTime();
  EXPECT_EQ(Documents(c, METADATA_DATA),
            (std::vector<std::string>{LevelDocument(t1, "55"), LevelDocument(t2, "0"),
                                      LevelDocument(t3, "100")}));
}

TEST(MotionMetadata, GridModeTakesMotionOnlyFromTheStreams) {
  EventCamera c;
  ConnectWithArea0(c, NC_CAP_MOTION_LEVEL | NC_CAP_MOTION_GRID);
  // The event stream still drives the alarm, but sends no document.
  c.Poll({MotionRecordText(0, true, 80, true)});
  EXPECT_EQ(c.rec.Count(HostKind::MetaData), 0u);
  ASSERT_EQ(c.rec.Count(HostKind::AlarmState), 1u);

  const auto stream = Stream0(c);
  ASSERT_NE(stream, nullptr);
  const int64_t t0 = c.clock.Now();
  EXPECT_EQ(FireMotionMask(*stream, MotionMask({0})), 0);
  // 0.2 s and 0.4 s later: held back, their cells kept.
  c.clock.Advance(2 * kHalfSecond / 5);
  EXPECT_EQ(FireMotionMask(*stream, MotionMask({299})), 0);
  c.clock.Advance(2 * kHalfSecond / 5);
  EXPECT_EQ(FireMotionMask(*stream, MotionMask({30, 31})), 0);
  // Exactly half a second after the report is still too early.
  c.clock.Set(t0 + kHalfSecond);
  EXPECT_EQ(FireMotionMask(*stream, MotionMask({9})), 0);
  EXPECT_EQ(c.rec.Count(HostKind::MetaData), 1u);
  c.clock.Advance(1);
  EXPECT_EQ(FireMotionMask(*stream, MotionMask({59})), 0);
  const int64_t t1 = c.clock.Now();
  // The end of motion goes out at once and clears what was held back.
  c.clock.Advance(kHalfSecond / 5);
  EXPECT_EQ(FireMotionMask(*stream, MotionMask({155})), 0);
  c.clock.Advance(kHalfSecond / 5);
  EXPECT_EQ(FireMotionMask(*stream, MotionMask()), 0);
  const int64_t t2 = c.clock.Now();
  // And the next motion is reported at once.
  EXPECT_EQ(FireMotionMask(*stream, MotionMask({299})), 0);
  EXPECT_EQ(Documents(c, METADATA_DATA),
            (std::vector<std::string>{
                BoxesDocument(t0, {"0,0,0,0"}, "1"),
                BoxesDocument(t1, {"9,0,9,1", "0,1,1,1", "9,9,9,9"}, "5"),
                BoxesDocument(t2, {}, "0"),
                BoxesDocument(t2, {"9,9,9,9"}, "1"),
            }));
}

TEST(MotionMetadata, MasksInLevelModeGiveTheLevelOfArea0) {
  EventCamera c;
  ConnectWithArea0(c, NC_CAP_MOTION_LEVEL);
  const auto stream = Stream0(c);
  ASSERT_NE(stream, nullptr);
  const int64_t t0 = c.clock.Now();
  // 300 motion characters are level 300, sent as 100; three are level 3.
  EXPECT_EQ(FireMotionMask(*stream, std::string(300, 'F')), 0);
  c.clock.Advance(kSecond);
  EXPECT_EQ(FireMotionMask(*stream, MotionMask({1, 2, 3})), 0);
  EXPECT_EQ(FireMotionMask(*stream, MotionMask()), 0);
  const int64_t t1 = c.clock.Now();
  EXPECT_EQ(Documents(c, METADATA_DATA),
            (std::vector<std::string>{LevelDocument(t0, "100"), LevelDocument(t1, "3"),
                                      LevelDocument(t1, "0")}));
}

TEST(MotionMetadata, MessagesWithoutACompleteMaskChangeNothing) {
  EventCamera c;
  ConnectWithArea0(c, NC_CAP_MOTION_GRID);
  const auto stream = Stream0(c);
  ASSERT_NE(stream, nullptr);
  const std::string whole = camsim::MotionMaskMessage(MotionMask({0}));
  const struct {
    std::string text;
    int32_t length;
    int32_t type;
    int32_t result;
  } cases[] = {
      {whole, static_cast<int32_t>(whole.size()), 0, 0},  // a frame's event: not a message
      {whole, static_cast<int32_t>(whole.size()), 2, 0},
      {"<tt:Message>no motion here</tt:Message>", 39, 3, 1},
      {camsim::MotionMaskMessage(MotionMask().substr(2)), 0, 3, 1},
      // The message ends where its length says, whatever follows in memory.
      {whole, static_cast<int32_t>(whole.find("/></tt:Motion>")), 3, 1},
  };
  for (const auto& k : cases) {
    const int32_t length = k.length != 0 ? k.length : static_cast<int32_t>(k.text.size());
    const NC_Word values[6] = {reinterpret_cast<NC_Word>(k.text.data()),
                               static_cast<NC_Word>(length), 0, 0, 0, static_cast<NC_Word>(k.type)};
    EXPECT_EQ(stream->FireEvent(values), k.result) << k.text.substr(0, 40) << " type " << k.type;
  }
  EXPECT_EQ(c.rec.Count(HostKind::MetaData), 0u);
  // The grid is as it was: the next message reports only its own cell.
  EXPECT_EQ(FireMotionMask(*stream, MotionMask({299})), 0);
  EXPECT_EQ(Documents(c, METADATA_DATA),
            (std::vector<std::string>{BoxesDocument(c.clock.Now(), {"9,9,9,9"})}));
}
