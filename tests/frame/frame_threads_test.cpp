// Module threads fire every callback while host threads connect,
// disconnect, rebuild and quit; the poll thread asks the protocols at the
// same time.  Run under ThreadSanitizer too (label "threads").
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "frame_fixture.h"

namespace {

using testhost::FrameTestDevice;
using testhost::HostKind;
using Clock = std::chrono::steady_clock;

class FrameThreads : public FrameHost {};

TEST_F(FrameThreads, CallbacksWhileConnectingDisconnectingAndQuitting) {
  // Taken before any device exists, so the comparison at the end shows a thread that outlived its
  // device in any of the rounds.
  const int threadsBefore = testhost::SettledThreadCount();
  for (int round = 0; round < 3; ++round) {
    FrameTestDevice* dev = NewDevice();
    rec_.RegisterAll(ex_, dev);
    ex_.SetMotionEnabled(1, dev);
    ex_.SetIOEnabled(1, dev);
    for (uint32_t i = 0; i < 4; ++i) ConfigureStream(dev, i, i == 3 ? "Motion Jpeg" : "RTSP");
    ASSERT_EQ(ex_.UpdateData(dev), 0);
    // From here the fake modules deliver callbacks by themselves, at the same time as the connects
    // and disconnects below.
    for (auto& inst : modules_.LiveInstances()) inst->SetAutoStream(true);
    const auto until = Clock::now() + std::chrono::milliseconds(300);
    std::atomic<bool> stop{false};
    // A second host thread asks about the streams the whole time.
    std::thread asker([&] {
      while (!stop) {
        for (uint32_t i = 0; i < 4; ++i) ex_.IsConnected(dev, i);
        ex_.IsCamConnected(dev);
        ex_.SendMsg(1, 2, dev);
        std::this_thread::yield();
      }
    });
    int cycles = 0;
    while (Clock::now() < until && cycles < 200) {
      for (uint32_t i = 0; i < 4; ++i) ex_.Connect(dev, i);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      for (uint32_t i = 0; i < 4; ++i) ex_.Disconnect(dev, i);
      ++cycles;
    }
    // Quit with streams connected and frames still flowing.
    for (uint32_t i = 0; i < 4; ++i) ex_.Connect(dev, i);
    ASSERT_TRUE(rec_.WaitFor(HostKind::Video, 1));
    // The asker uses dev, so it must be stopped and joined before Quit ends the device.
    stop = true;
    asker.join();
    ex_.Quit(dev);
    EXPECT_TRUE(modules_.LiveInstances().empty());
    EXPECT_GT(rec_.Count(HostKind::Video), 0u);
    EXPECT_GT(rec_.Count(HostKind::Audio), 0u);
    EXPECT_GT(rec_.Count(HostKind::AlarmState), 0u);
    EXPECT_GT(rec_.Count(HostKind::Aux), 0u);
    // The recorder outlives the device; clearing it makes the next round prove its own callbacks.
    rec_.Clear();
  }
  EXPECT_EQ(testhost::WaitThreadCount(threadsBefore), threadsBefore);
}

TEST_F(FrameThreads, RebuildingWrappersWhileOthersUseThem) {
  FrameTestDevice* dev = NewDevice();
  rec_.RegisterAll(ex_, dev);
  ConfigureStream(dev, 0, "RTSP");
  ConfigureStream(dev, 1, "RTSP");
  // Makes each UpdateData below replace the stream wrappers, even though the settings stay the
  // same.
  dev->rebuildEveryUpdate = true;
  ASSERT_EQ(ex_.UpdateData(dev), 0);
  ASSERT_EQ(ex_.Connect(dev, 0), 0);  // the poll thread now asks IsCamConnected
  std::atomic<bool> stop{false};
  std::vector<std::thread> askers;
  for (int t = 0; t < 3; ++t) {
    // These calls look up the wrappers of streams 0 and 1 while the main thread replaces them;
    // their results depend on timing and are not checked.
    askers.emplace_back([&] {
      while (!stop) {
        ex_.IsConnected(dev, 0);
        ex_.ForceKeyFrame(dev, 1);
        ex_.SendMsg(3, 4, dev);
        ex_.SetToDisconnect(dev, 1);
      }
    });
  }
  const auto until = Clock::now() + std::chrono::milliseconds(200);
  int rebuilds = 0;
  while (Clock::now() < until && rebuilds < 300) {
    ASSERT_EQ(ex_.UpdateData(dev), 0);
    ++rebuilds;
  }
  stop = true;
  // All askers must be finished before Quit, as they still hold dev.
  for (auto& t : askers) t.join();
  // Guards against a run too slow to rebuild more than once, which would have tested very little.
  EXPECT_GT(rebuilds, 1);
  ex_.Quit(dev);
  EXPECT_TRUE(modules_.LiveInstances().empty());
  // Rebuilding takes and gives back protocol modules repeatedly; a count other than 0 means that
  // some round did not balance.
  EXPECT_EQ(modules_.acquired("RTSP"), 0);
}

}  // namespace
