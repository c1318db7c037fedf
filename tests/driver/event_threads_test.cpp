// The event code among the threads that reach it: host callbacks that call
// back into the same device from inside the plug-in's reports, and the
// module threads' metadata messages while the poll thread reads the event
// stream and the host disconnects and connects again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "NCCommon.h"
#include "camsim/motion_mask_message.h"
#include "event_camera.h"

using camsim::MotionMask;
using camsim::MotionRecordText;
using drivertest::CameraWithIo;
using drivertest::EventCamera;
using drivertest::kFiller;
using drivertest::FireMotionMask;
using drivertest::kSecond;
using testhost::HostEvent;
using testhost::HostKind;


// Every report the plug-in makes while it holds a lock may call exports that
// take another lock (switching a relay takes the output lock); reports made
// after a lock is released may call anything.  None of it may hang.
TEST(EventThreads, HostCallbacksMayCallBackIntoTheDevice) {
  EventCamera c(CameraWithIo(2, 2));
  std::atomic<int> reentries{0};
  auto& cam = c.p.cam;
  c.rec.SetReaction(HostKind::Alarm, [&](const HostEvent& e) {
    EXPECT_EQ(cam.SetAuxValue(0, static_cast<int32_t>(e.words[1]), c.dev), NC_SUCCESSFUL);
    EXPECT_EQ(cam.IsCamConnected(c.dev), 1);
    ++reentries;
  });
  c.rec.SetReaction(HostKind::AlarmState, [&](const HostEvent& e) {
    EXPECT_EQ(cam.SetAuxValue(1, static_cast<int32_t>(e.words[0]), c.dev), NC_SUCCESSFUL);
    ++reentries;
  });
  c.rec.SetReaction(HostKind::Aux, [&](const HostEvent& e) {
    if (e.words[1] == 1) {
      EXPECT_EQ(cam.SetAuxValue(static_cast<int32_t>(e.words[0]), 1, c.dev), NC_SUCCESSFUL);
    }
    ++reentries;
  });
  c.rec.SetReaction(HostKind::AuxState, [&](const HostEvent&) {
    EXPECT_STREQ(cam.GetIPAddr(c.dev), c.sim.address().c_str());
    ++reentries;
  });
  c.rec.SetReaction(HostKind::MetaData, [&](const HostEvent&) {
    EXPECT_EQ(cam.SetAuxValue(0, 0, c.dev), NC_SUCCESSFUL);
    ++reentries;
  });
  c.Connect(NC_CAP_MOTION_LEVEL);
  c.Poll({MotionRecordText(0, true, 0, false) + camsim::TamperRecordText(true, false)});
  c.Poll({kFiller}, c.LastPollTime() + 6 * kSecond);
  c.Poll({MotionRecordText(0, true, 60, true) + camsim::InputStatusText(3) +
          camsim::TamperRecordText(true, true)});
  // A module thread's mask in level mode reports under the mask, alarm and
  // metadata locks.
  const auto stream = c.modules.InstanceForStream(0);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(FireMotionMask(*stream, MotionMask({5})), 0);
  // Removals report under the alarm lock.
  c.Poll({camsim::TamperRecordText(false, false)});
  c.Poll({kFiller}, c.LastPollTime() + 6 * kSecond);

  EXPECT_GE(c.rec.Count(HostKind::AlarmState), 4u);
  EXPECT_GE(c.rec.Count(HostKind::MetaData), 4u);
  EXPECT_EQ(c.rec.EventsOf(HostKind::Alarm).back().words[1], 0u);
  // Every relay switch from a callback reached the camera and the host.
  EXPECT_EQ(c.events->OutputActions().size(),
            c.rec.Count(HostKind::Alarm) + c.rec.Count(HostKind::AlarmState) +
                c.rec.Count(HostKind::MetaData) + 2);
  const HostKind reacting[] = {HostKind::Alarm, HostKind::AlarmState, HostKind::Aux,
                               HostKind::AuxState, HostKind::MetaData};
  std::size_t reports = 0;
  for (HostKind k : reacting) reports += c.rec.Count(k);
  EXPECT_EQ(static_cast<std::size_t>(reentries.load()), reports);
  for (HostKind k : reacting) c.rec.SetReaction(k, nullptr);
}

// Two streams' module threads send masks (and the fake modules' own alarms
// and outputs) while the poll thread reads a busy event stream and the host
// disconnects both streams, connects again and quits.  Run under
// ThreadSanitizer, this is where a missing lock shows.
TEST(EventThreads, MasksWhileThePollThreadReadsAndTheHostDisconnects) {
  const int threadsBefore = testhost::SettledThreadCount();
  {
    EventCamera c(CameraWithIo(2, 1));
    auto& cam = c.p.cam;
    c.dev = c.p.Create(0, c.sim.address(), c.sim.port());
    c.rec.RegisterAll(cam, c.dev);
    cam.SetCapabilities(0, NC_CAP_MOTION_LEVEL | NC_CAP_MOTION_GRID, 0, 0, c.dev);
    cam.SetMotionEnabled(1, c.dev);
    cam.SetIOEnabled(1, c.dev);
    for (uint32_t i = 0; i < 2; ++i) {
      cam.SetCodec(6, i, c.dev);
      cam.SetProtocol("RTSP", i, c.dev);
      cam.SetAddInfo(static_cast<int32_t>(i), i, c.dev);
      cam.SetResolution("1920x1080", i, c.dev);
    }
    ASSERT_EQ(cam.UpdateData(c.dev), NC_SUCCESSFUL);
    std::shared_ptr<testhost::FakeInstance> streams[2] = {c.modules.InstanceForStream(0),
                                                          c.modules.InstanceForStream(1)};
    ASSERT_NE(streams[0], nullptr);
    ASSERT_NE(streams[1], nullptr);

    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int s = 0; s < 2; ++s) {
      senders.emplace_back([&, s] {
        for (int n = 0; !stop; ++n) {
          FireMotionMask(*streams[s], n % 3 == 2 ? MotionMask() : MotionMask({n % 300, (7 * n) % 300}));
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    senders.emplace_back([&] {
      for (int n = 0; !stop; ++n) {
        c.events->Write(MotionRecordText(n % 4, true, n % 100, n % 2 == 0) +
                        camsim::InputStatusText(static_cast<unsigned>(n)) +
                        camsim::TamperRecordText(true, n % 3 == 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });

    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(cam.Connect(c.dev, 0), NC_SUCCESSFUL);
      ASSERT_EQ(cam.Connect(c.dev, 1), NC_SUCCESSFUL);
      for (auto& st : streams) st->SetAutoStream(true, 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      EXPECT_EQ(cam.Disconnect(c.dev, 1), NC_SUCCESSFUL);
      EXPECT_EQ(cam.Disconnect(c.dev, 0), NC_SUCCESSFUL);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop = true;
    for (auto& t : senders) t.join();
    c.Quit();
    EXPECT_GT(c.rec.Count(HostKind::MetaData), 2u);
    EXPECT_GT(c.rec.Count(HostKind::AlarmState), 0u);
    EXPECT_GE(c.events->streamsOpened(), 2u);
  }
  EXPECT_EQ(testhost::WaitThreadCount(threadsBefore), threadsBefore);
}

// Quit while the poll thread waits for the next bytes of a silent stream (or
// is about to): the stop ends that wait, the thread reads nothing more, and
// every connection of the camera is closed when Quit returns.
TEST(EventThreads, QuitEndsThePollThreadsWaitOnASilentStream) {
  EventCamera c;
  c.Connect();
  c.Poll({kFiller});
  const std::size_t requests = c.sim.server->Requests().size();
  c.clock.Permit();
  c.Quit();
  EXPECT_EQ(c.sim.server->Requests().size(), requests);
  EXPECT_TRUE(c.sim.server->WaitForRecords(
      [](const std::vector<const camsim::ConnectionRecord*>& all) {
        for (const camsim::ConnectionRecord* r : all)
          if (!r->closed) return false;
        return true;
      },
      10000));
}
