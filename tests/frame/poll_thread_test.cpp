// The poll thread on a clock the test steps: which hooks each poll calls,
// the five-second block, the configuration-hash check and the pauses.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frame/motion_thread.h"
#include "frame_fixture.h"
#include "step_clock.h"

namespace {

using testhost::FrameTestDevice;
using testhost::HostKind;
using Strings = std::vector<std::string>;

constexpr int64_t kSecond = 10000000;

class PollThread : public FrameHost {
 protected:
  // A device with I/O and motion polling on, its clock stepped by the test;
  // streamWithProtocol false connects a stream that has no protocol, so
  // the camera never counts as connected.
  void Start(bool streamWithProtocol = true, int32_t checkPeriod = 0, bool configClbk = true) {
    dev_ = NewDevice();
    dev_->SetClock(&clock_);
    if (configClbk) rec_.RegisterAll(ex_, dev_);
    ex_.SetIOEnabled(1, dev_);
    ex_.SetMotionEnabled(1, dev_);
    dev_->m_configCheckPeriod = checkPeriod;
    if (streamWithProtocol) {
      ConfigureStream(dev_, 0, "RTSP");
      ASSERT_EQ(ex_.UpdateData(dev_), 0);
    }
    ASSERT_EQ(ex_.Connect(dev_, 0), 0);
  }
  void TearDown() override {
    clock_.Open();
    if (dev_ != nullptr) ex_.Quit(dev_);
  }
  // The hooks of the polls that ran since the last call.
  Strings TakeLog() {
    Strings out;
    for (const auto& e : dev_->Log())
      if (e != "SetToDisconnect(0)" && e != "OnConnected()") out.push_back(e);
    dev_->ClearLog();
    return out;
  }
  // Lets the poll thread end its pause and run one more poll.
  void NextPoll(std::size_t sleepsSoFar) {
    clock_.Permit();
    ASSERT_TRUE(clock_.WaitSleeps(sleepsSoFar + 1));
  }

  testhost::StepClock clock_;
  FrameTestDevice* dev_ = nullptr;
};

const Strings kBlockPoll = {"RefreshIOSources()", "RefreshEventSources()", "PollEvents()",
                            "PollIO()"};
const Strings kPlainPoll = {"PollEvents()", "PollIO()"};

TEST_F(PollThread, TheFirstTwoPollsAfterAConnectRunTheBlockTheThirdDoesNot) {
  Start();
  ASSERT_TRUE(clock_.WaitSleeps(1));
  EXPECT_EQ(TakeLog(), kBlockPoll);
  EXPECT_EQ(dev_->m_lastPollBlock, 1);
  NextPoll(1);
  EXPECT_EQ(TakeLog(), kBlockPoll);
  EXPECT_GT(dev_->m_lastPollBlock, 1);
  NextPoll(2);
  EXPECT_EQ(TakeLog(), kPlainPoll);
  // Five seconds after the last block (and a little) the next block runs.
  clock_.Advance(5 * kSecond);
  NextPoll(3);
  EXPECT_EQ(TakeLog(), kBlockPoll);
  EXPECT_EQ(clock_.Sleeps(), (std::vector<uint32_t>{1000, 1000, 1000, 1000}));
}

TEST_F(PollThread, ACameraNotConnectedClearsTheStampAndCallsNoHook) {
  Start(false);
  ASSERT_TRUE(clock_.WaitSleeps(1));
  EXPECT_TRUE(TakeLog().empty());
  dev_->m_lastPollBlock = 12345;
  NextPoll(1);
  EXPECT_EQ(dev_->m_lastPollBlock, 0);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(PollThread, TheConfigurationHashIsCheckedEveryPeriodOfBlocks) {
  dev_ = nullptr;
  Start(true, 12);
  dev_->SetConfigHash("h1");
  std::size_t sleeps = 0;
  auto blocks = [&](int n) {
    int hashReads = 0;
    for (int i = 0; i < n; ++i) {
      if (sleeps == 0) {
        ASSERT_TRUE(clock_.WaitSleeps(1));
      } else {
        clock_.Advance(6 * kSecond);  // every poll is a block
        NextPoll(sleeps);
      }
      ++sleeps;
      for (const auto& e : TakeLog()) hashReads += e == "GetConfigHash()";
    }
    EXPECT_EQ(hashReads, 1);
  };
  blocks(12);
  auto changes = rec_.EventsOf(HostKind::ConfigChanged);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].text, "h1");
  EXPECT_EQ(dev_->m_configHash, "h1");
  blocks(12);  // unchanged: read, not reported
  EXPECT_EQ(rec_.Count(HostKind::ConfigChanged), 1u);
  dev_->SetConfigHash("h2");
  blocks(12);
  changes = rec_.EventsOf(HostKind::ConfigChanged);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].text, "h2");
  EXPECT_EQ(dev_->m_configCheckCounter, 0);
}

struct CounterCase {
  const char* what;
  int32_t period;
  bool callback;
};

TEST_F(PollThread, WithoutPeriodOrCallbackTheCounterNeverMoves) {
  const CounterCase cases[] = {{"period 0", 0, true}, {"no callback", 12, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testhost::StepClock clock;
    FrameTestDevice* dev = NewDevice();
    dev->SetClock(&clock);
    if (c.callback) rec_.RegisterAll(ex_, dev);
    dev->m_configCheckPeriod = c.period;
    ConfigureStream(dev, 0, "RTSP");
    ex_.UpdateData(dev);
    dev->SetConfigHash("h");
    ASSERT_EQ(ex_.Connect(dev, 0), 0);
    for (std::size_t i = 1; i <= 13; ++i) {
      ASSERT_TRUE(clock.WaitSleeps(i));
      clock.Advance(6 * kSecond);
      clock.Permit();
    }
    EXPECT_EQ(dev->m_configCheckCounter, 0);
    for (const auto& e : dev->Log()) EXPECT_NE(e, "GetConfigHash()");
    clock.Open();
    ex_.Quit(dev);
  }
}

TEST_F(PollThread, PausesFollowHowLongThePollTook) {
  int polls = 0;
  std::vector<int64_t> durations = {15 * kSecond / 10, 2 * kSecond / 10, -10 * kSecond};
  dev_ = NewDevice();
  dev_->SetOnHook([&](const std::string& e) {
    // Each poll's PollEvents stands in for the time the poll took.
    if (e == "PollEvents()" && polls < static_cast<int>(durations.size()))
      clock_.Advance(durations[static_cast<std::size_t>(polls++)]);
  });
  dev_->SetClock(&clock_);
  ex_.SetMotionEnabled(1, dev_);
  ConfigureStream(dev_, 0, "RTSP");
  ex_.UpdateData(dev_);
  ASSERT_EQ(ex_.Connect(dev_, 0), 0);
  // 1.5 s: the next poll follows at once; 200 ms: 800 ms pause.
  ASSERT_TRUE(clock_.WaitSleeps(1));
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(clock_.Sleeps(), (std::vector<uint32_t>{800}));
  // The clock set back during a poll: still at most a second.
  NextPoll(1);
  EXPECT_EQ(clock_.Sleeps(), (std::vector<uint32_t>{800, 1000}));
  // The hook uses this test's locals: the device goes before they do.
  clock_.Open();
  ex_.Quit(dev_);
  dev_ = nullptr;
}

TEST_F(PollThread, StopDuringRefreshIOReturnsBeforeRefreshEvents) {
  dev_ = NewDevice();
  dev_->SetOnHook([this](const std::string& e) {
    if (e == "RefreshIOSources()") dev_->MotionThread()->Stop();
  });
  dev_->SetClock(&clock_);
  ex_.SetIOEnabled(1, dev_);
  ex_.SetMotionEnabled(1, dev_);
  ConfigureStream(dev_, 0, "RTSP");
  ex_.UpdateData(dev_);
  const int before = testhost::SettledThreadCount();
  ASSERT_EQ(ex_.Connect(dev_, 0), 0);
  CNCMotionThread* poll = dev_->MotionThread();
  ASSERT_NE(poll, nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!poll->IsFinished() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(poll->IsFinished());
  EXPECT_EQ(TakeLog(), (Strings{"RefreshIOSources()"}));
  EXPECT_TRUE(clock_.Sleeps().empty());
  // A finished poll thread is still joined once when it is destroyed.
  EXPECT_EQ(ex_.Disconnect(dev_, 0), 0);
  EXPECT_EQ(dev_->MotionThread(), nullptr);
  EXPECT_EQ(testhost::WaitThreadCount(before), before);
}

}  // namespace
