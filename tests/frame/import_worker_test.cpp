// The import worker through the loaded plug-in's exports, on a device whose
// import slots answer from a script: what the worker hands the driver (the
// window on the camera clock, the offset, the bandwidth), the status
// reports with their texts, the pacing, the running flag and the ids.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/frame_clock.h"
#include "frame/import_thread.h"
#include "frame_fixture.h"
#include "platform/filetime.h"

namespace {

using nc::platform::FileTimeFromWords;
using nc::platform::FileTimeHigh;
using nc::platform::FileTimeLow;

// All times here are int64 counts of FILETIME ticks of 100 ns, so 20000000 in the pacing table is
// two seconds.
constexpr int64_t kSec = kFileTimeSecond;

// One scripted answer of ImportNext. In the scripts below 12 and 13 let the worker go on, 0
// finishes the import and 14 ends it with the end missing; the other codes used come back as step
// errors. The bytes are what the pacing counts.
struct NextStep {
  int32_t result;
  uint32_t bytes;
};

// The driver's import slots from a script; ImportNext can be held at a gate.
class ScriptedImportDevice : public testhost::FrameTestDevice {
 public:
  ScriptedImportDevice() : FrameTestDevice(7, "admin", "secret", 80, "127.0.0.1") {
    SetImportSupported(true);
  }
  // The worker calls these slots: it ends before their state goes.
  ~ScriptedImportDevice() override {
    // The gate opens first: a worker held in ImportNext would otherwise sit out the ten-second
    // wait before it could end.
    Open();
    StopImportThread();
  }
  int64_t GetCameraTime() override {
    return cameraAhead == kNoCameraTime ? 0 : GetSystemFileTime() + cameraAhead;
  }
  int32_t PrepareImport(int32_t, int32_t zero, uint32_t startLo, uint32_t startHi, uint32_t endLo,
                        uint32_t endHi, uint32_t offsetLo, uint32_t offsetHi, int32_t bandwidth,
                        int32_t extra) override {
    // This runs on the worker's thread. Tests read the prepared values without the lock, which is
    // why they call WaitEnded first.
    std::lock_guard<std::mutex> lock(mu);
    // The low and high words are joined again here, so a test can compare whole 64-bit times.
    prepared = {FileTimeFromWords(startLo, startHi),
                FileTimeFromWords(endLo, endHi),
                FileTimeFromWords(offsetLo, offsetHi),
                zero,
                bandwidth,
                extra};
    return prepareResult;
  }
  int32_t ImportNext(int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t bandwidth,
                     int32_t, uint32_t* bytes) override {
    // A unique_lock is needed because the wait below must release the mutex; Open and
    // WaitNextCalls take the same one.
    std::unique_lock<std::mutex> lock(mu);
    ++nextCalls;
    bandwidths.push_back(bandwidth);
    // The call is counted and announced before it waits at the gate, so WaitNextCalls(1) returns
    // while the worker is still held inside this call.
    changed.notify_all();
    // The ten-second limit keeps a test that never opens the gate from hanging; after it the
    // script goes on as if the gate were open.
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
    // An empty script finishes the import, so a test that sets no steps still sees its worker end.
    if (steps.empty()) return IMPORT_NEXT_DONE;
    const NextStep s = steps.front();
    steps.pop_front();
    *bytes = s.bytes;
    return s.result;
  }
  // Waits until ImportNext has been called n times.
  bool WaitNextCalls(int n) {
    std::unique_lock<std::mutex> lock(mu);
    // The same condition variable serves the gate and this wait. Each side rechecks its own
    // predicate, so being woken for the other's change does no harm.
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return nextCalls >= n; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mu);
    // The gate stays open for later calls as well; a test that wants to hold the worker again must
    // set it to false before the next Start.
    open = true;
    changed.notify_all();
  }

  using CNetworkCamera::m_importRunning;
  // A value no real offset takes, since 0 and negative offsets are valid camera clocks.
  // GetCameraTime turns it into 0, the answer for a camera without a time.
  static constexpr int64_t kNoCameraTime = INT64_MIN;
  int64_t cameraAhead = kNoCameraTime;
  int32_t prepareResult = 1;
  struct Prepared {
    int64_t start = 0, end = 0, offset = 0;
    // PrepareImport overwrites the -1 in zero, so a -1 found later proves that the driver was
    // never asked.
    int32_t zero = -1, bandwidth = 0, extra = 0;
  } prepared;
  // Fill it only while no worker runs: ImportNext pops from it under the lock, but the tests
  // assign it without one.
  std::deque<NextStep> steps;
  std::vector<int32_t> bandwidths;
  int nextCalls = 0;
  bool open = true;
  std::mutex mu;
  std::condition_variable changed;
};

struct Status {
  int32_t code;
  std::string text;
  bool operator==(const Status& o) const { return code == o.code && text == o.text; }
};
// Lets a failed comparison of status lists print codes and texts instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Status& s) {
  return o << "{" << s.code << ", \"" << s.text << "\"}";
}

// Runs one import at a time on dev_. Start goes through the plug-in's export and returns at once
// while the worker runs on its own thread, so a test calls WaitEnded before it reads Statuses or
// the device's plain fields. Tests that need the worker to stand still close the device's gate
// before Start.
class ImportWorker : public FrameHost {
 protected:
  ImportWorker() {
    rec_.RegisterAll(ex_, dev_);
    now_ = GetSystemFileTime();
  }
  // The device is given back through Quit; the fixture never deletes it itself.
  ~ImportWorker() override { ex_.Quit(dev_); }

  // Splits both times into the words the export takes. The default id 3 is the one Statuses
  // expects in every report, and the default extra 44 is looked for in the driver's arguments.
  int32_t Start(int64_t start, int64_t end, int32_t bandwidth = 1 << 20, int32_t id = 3,
                int32_t extra = 44) {
    return ex_.StartImport(id, 0x1234, FileTimeLow(start), FileTimeHigh(start), FileTimeLow(end),
                           FileTimeHigh(end), bandwidth, extra, dev_);
  }
  // Waits until the worker has cleared the running flag, its last step.
  bool WaitEnded() {
    // Polls for at most 1000 x 10 ms, about ten seconds, and then gives up with false.
    for (int i = 0; i < 1000; ++i) {
      if (!dev_->m_importRunning) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::vector<Status> Statuses() const {
    std::vector<Status> out;
    for (const auto& e : rec_.EventsOf(testhost::HostKind::ImportStatus)) {
      EXPECT_EQ(e.words[0], 3u);
      EXPECT_EQ(e.context, const_cast<testhost::HostRecorder&>(rec_).ContextOf(
                               testhost::HostKind::ImportStatus));
      EXPECT_EQ(e.param, rec_.ParamOf(testhost::HostKind::ImportStatus));
      // The word is narrowed back to a signed 32-bit code, so a start error of -1 compares as -1
      // and not as a huge unsigned number.
      out.push_back({static_cast<int32_t>(e.words[1]), e.text});
    }
    return out;
  }

  ScriptedImportDevice* dev_ = new ScriptedImportDevice();
  int64_t now_ = 0;
};

TEST(ImportPacing, PauseKeepsTheAllowedRate) {
  struct Case {
    const char* name;
    int64_t total, elapsed;
    int32_t bandwidth;
    int64_t pauseMs;
  };
  // The pause is the time the bytes should take minus the time elapsed, never below 0. For 262,144
  // bytes that is 2,097,152 bits at 1,048,576 bits per second, so 2000 ms; 10000 ticks already
  // gone are 1 ms and leave 1999. The terabyte is 2^43 bits at 2^30 per second, so 8192 s, which
  // would not fit if the byte or bit count were held in 32 bits.
  const Case cases[] = {
      // 262,144 bytes at 1024 x 1024 bits per second take 2 s.
      {"two seconds due", 262144, 0, 1024, 2000},
      {"just after the start", 262144, 10000, 1024, 1999},
      {"on time", 262144, 20000000, 1024, 0},
      {"behind", 262144, 30000000, 1024, 0},
      {"bandwidth 0 counts as 1", 128, 0, 0, 1000},
      {"negative bandwidth counts as 1", 128, 0, -5, 1000},
      // Past 2 GB the total still paces: 3 GiB at 8 Mibit/s are 3072 s.
      {"beyond 2 GB", 3LL << 30, 3000LL * kSec, 8192, 72000},
      {"a terabyte", 1LL << 40, 0, 1 << 20, 8192000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImportPauseMs(c.total, c.elapsed, c.bandwidth), c.pauseMs) << c.name;
  }
}

TEST_F(ImportWorker, DriverGetsTheWindowOnTheCameraClock) {
  struct Case {
    const char* name;
    int64_t cameraAhead;
    int64_t offsetLow, offsetHigh;  // bounds of the offset the driver may see
    bool widest = false;  // the earliest start and the latest end a FILETIME has
  };
  const Case cases[] = {
      {"no camera time", ScriptedImportDevice::kNoCameraTime, 0, 0},
      {"camera 60 s ahead", 60 * kSec, 59 * kSec, 60 * kSec + kSec / 10},
      // Moved by the lead and the offset, they stay where they are.
      {"widest window, camera 60 s ahead", 60 * kSec, 59 * kSec, 60 * kSec + kSec / 10, true},
      {"widest window, camera 60 s behind", -60 * kSec, -61 * kSec, -60 * kSec + kSec / 10, true},
  };
  for (const Case& c : cases) {
    rec_.Clear();
    dev_->cameraAhead = c.cameraAhead;
    dev_->prepareResult = 2;
    const int64_t start = c.widest ? INT64_MIN : now_ - 100 * kSec;
    const int64_t end = c.widest ? INT64_MAX : now_ - 50 * kSec;
    ASSERT_EQ(Start(start, end, 0), 0) << c.name;
    ASSERT_TRUE(WaitEnded()) << c.name;
    const auto p = dev_->prepared;
    EXPECT_GE(p.offset, c.offsetLow) << c.name;
    EXPECT_LE(p.offset, c.offsetHigh) << c.name;
    // The earliest start stays the earliest when moved earlier (by the lead
    // and a camera behind), the latest end the latest when moved later.
    const int64_t widestStart = c.cameraAhead > 0 ? INT64_MIN + p.offset : INT64_MIN;
    const int64_t widestEnd = c.cameraAhead > 0 ? INT64_MAX : INT64_MAX + p.offset;
    EXPECT_EQ(p.start, c.widest ? widestStart : start - 3 * kSec + p.offset) << c.name;
    EXPECT_EQ(p.end, c.widest ? widestEnd : end + p.offset) << c.name;
    EXPECT_EQ(p.zero, 0) << c.name;
    EXPECT_EQ(p.bandwidth, 1) << c.name;
    EXPECT_EQ(p.extra, 44) << c.name;
    EXPECT_EQ(Statuses(), (std::vector<Status>{{2, "Import Start Error = 2"}})) << c.name;
  }
}

TEST_F(ImportWorker, FutureStartIsRefusedThreeSecondsAhead) {
  // Start minus 3 s not earlier than now: refused without asking the driver.
  ASSERT_EQ(Start(now_ + 4 * kSec, now_ + 60 * kSec), 0);
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(Statuses(), (std::vector<Status>{{8, "Request of a video in the future!"}}));
  EXPECT_EQ(dev_->prepared.zero, -1);
  // One second ahead is accepted and handed over as two seconds before now.
  rec_.Clear();
  const int64_t start = GetSystemFileTime() + kSec;
  ASSERT_EQ(Start(start, start + 60 * kSec), 0);
  ASSERT_TRUE(WaitEnded());
  // Exact equality holds because this device has no camera time, which leaves the offset at 0.
  EXPECT_EQ(dev_->prepared.start, start - 3 * kSec);
  EXPECT_EQ(Statuses(), (std::vector<Status>{{11, "Import started"}, {0, "Import finished!"}}));
}

TEST_F(ImportWorker, EveryEndHasItsReportAndErrorsKeepTheirText) {
  struct Case {
    const char* name;
    int32_t prepare;
    std::vector<NextStep> steps;
    std::vector<Status> statuses;
  };
  const std::vector<Case> cases = {
      // clang-format off
      {"finished", 1, {{12, 10}, {13, 10}, {0, 0}}, {{11, "Import started"}, {0, "Import finished!"}}},
      {"missing end", 1, {{12, 10}, {14, 0}},
       {{11, "Import started"}, {9, "Import finished, missing end"}}},
      // clang-format on
      {"step error 5", 1, {{12, 10}, {5, 0}}, {{11, "Import started"}, {5, "Import Error = 5"}}},
      // Codes of the table as driver errors keep the error texts.
      {"step error 4", 1, {{4, 0}}, {{11, "Import started"}, {4, "Import Error = 4"}}},
      {"step error 11", 1, {{11, 0}}, {{11, "Import started"}, {11, "Import Error = 11"}}},
      {"start error 9", 9, {}, {{9, "Import Start Error = 9"}}},
      {"start error 0", 0, {}, {{0, "Import Start Error = 0"}}},
      {"start error -1", -1, {}, {{-1, "Import Start Error = -1"}}},
  };
  for (const Case& c : cases) {
    rec_.Clear();
    dev_->prepareResult = c.prepare;
    // The one device serves all cases, so assign replaces whatever an earlier script left behind.
    dev_->steps.assign(c.steps.begin(), c.steps.end());
    ASSERT_EQ(Start(now_ - 100 * kSec, now_ - 50 * kSec), 0) << c.name;
    ASSERT_TRUE(WaitEnded()) << c.name;
    EXPECT_EQ(Statuses(), c.statuses) << c.name;
  }
}

TEST_F(ImportWorker, SlotsAnswerForTheRunningImportOnly) {
  // With the gate closed the worker stays in its first ImportNext, so the calls below all meet a
  // running import.
  dev_->open = false;
  dev_->steps = {{12, 1}};
  EXPECT_EQ(ex_.SetImportBandwidth(3, 5, dev_), 1);  // nothing runs yet
  EXPECT_EQ(ex_.AbortImport(3, dev_), 1);
  ASSERT_EQ(Start(now_ - 100 * kSec, now_ - 50 * kSec), 0);
  ASSERT_TRUE(dev_->WaitNextCalls(1));
  EXPECT_EQ(Start(now_ - 100 * kSec, now_ - 50 * kSec), NC_IMPORT_RUNNING);
  EXPECT_EQ(ex_.SetImportBandwidth(4, 5, dev_), 1);
  EXPECT_EQ(ex_.AbortImport(4, dev_), 1);
  EXPECT_EQ(ex_.SetImportBandwidth(3, 0, dev_), 0);  // stored as 1
  // This slot takes no import id; its second argument lands in m_connMonitorMode.
  EXPECT_EQ(ex_.ImportCamRemoteRecording(0, 2, dev_), 0);
  EXPECT_EQ(dev_->m_connMonitorMode, 2);
  dev_->Open();
  // The one scripted step lets the worker go on, and the second call finds the script empty and
  // finishes.
  ASSERT_TRUE(dev_->WaitNextCalls(2));
  ASSERT_TRUE(WaitEnded());
  // The second step ran with the bandwidth set while the first one was held.
  ASSERT_GE(dev_->bandwidths.size(), 2u);
  EXPECT_EQ(dev_->bandwidths[1], 1);
}

TEST_F(ImportWorker, TwoHostThreadsNeverStartTwoWorkers) {
  for (int round = 0; round < 20; ++round) {
    // The winner must still be running when the last thread tries. If its import could finish
    // early, a slower thread would rightly start a second one and the count would be wrong.
    dev_->open = false;
    dev_->nextCalls = 0;
    std::atomic<int> ready{0};
    std::atomic<int> started{0}, running{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        // Each thread waits until all four have arrived, so that the Start calls fall as close
        // together as possible.
        ++ready;
        while (ready.load() < 4) std::this_thread::yield();
        const int32_t r = Start(now_ - 100 * kSec, now_ - 50 * kSec);
        (r == 0 ? started : running)++;
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(started.load(), 1) << "round " << round;
    EXPECT_EQ(running.load(), 3) << "round " << round;
    ASSERT_TRUE(dev_->WaitNextCalls(1));
    dev_->Open();
    // The next round's Start would be refused as running if this worker had not ended yet.
    ASSERT_TRUE(WaitEnded());
  }
}

TEST_F(ImportWorker, AbortDuringAPauseEndsAfterIt) {
  // 262,144 bytes at bandwidth 1024 are due in 2 s: the worker pauses 1 s.
  dev_->steps = {{12, 262144}, {12, 262144}, {0, 0}};
  // The worker prints its pause to stdout, so capturing has to begin before it starts.
  testing::internal::CaptureStdout();
  ASSERT_EQ(Start(now_ - 100 * kSec, now_ - 50 * kSec, 1024), 0);
  ASSERT_TRUE(dev_->WaitNextCalls(1));
  EXPECT_EQ(ex_.AbortImport(3, dev_), 0);
  ASSERT_TRUE(WaitEnded());
  const std::string out = testing::internal::GetCapturedStdout();
  // Code 4 means an abort here; the same code coming from a driver step is reported as "Import
  // Error = 4".
  EXPECT_EQ(Statuses(), (std::vector<Status>{{11, "Import started"}, {4, "Abort requested"}}));
  // One call only: the abort is noticed before the second scripted step is fetched.
  EXPECT_EQ(dev_->nextCalls, 1);
  // One "Sleep = " line with a pause just under 2000 ms, and nothing else.
  ASSERT_EQ(out.rfind("Sleep = 19", 0), 0u) << out;
  ASSERT_EQ(out.size(), std::string("Sleep = 1999\n").size()) << out;
}

TEST(ImportUnsupported, EverySlotAnswersNotImplemented) {
  // Declared first and so destroyed last, after the exports and the device that depend on it.
  testhost::PluginLibrary lib(NC_CAM_PLUGIN_PATH);
  testhost::CamExports ex(lib);
  testhost::FrameTestDevice dev(7, "admin", "secret", 80, "127.0.0.1");
  EXPECT_EQ(ex.StartImport(1, 0, 0, 0, 0, 0, 1, 0, &dev), NC_NOT_IMPLEMENTED);
  EXPECT_EQ(ex.SetImportBandwidth(1, 1, &dev), NC_NOT_IMPLEMENTED);
  EXPECT_EQ(ex.AbortImport(1, &dev), NC_NOT_IMPLEMENTED);
  EXPECT_EQ(ex.ImportCamRemoteRecording(0, 1, &dev), NC_NOT_IMPLEMENTED);
  // Still the initial -1: the refused call must not have stored its mode 1.
  EXPECT_EQ(dev.m_connMonitorMode, -1);
}

}  // namespace
