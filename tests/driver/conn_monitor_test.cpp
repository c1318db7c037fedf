// The connection monitor through the loaded plug-in, on a clock the test
// steps, against a simulated camera that records every byte of each
// monitor connection: the request of each mode, the keep-alive lines of
// keep-alive mode and when they are due, the new POST after a failed write,
// the host name in the query, and destroying cameras whose writes are still
// on their way.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NCCommon.h"
#include "camsim/velmora_conn_monitor.h"
#include "event_camera.h"

using camsim::MonitorUpload;
using camsim::VelmoraConnMonitor;
using drivertest::EventCamera;
using drivertest::kSecond;
using drivertest::kStartTime;

namespace {

const std::string kFiller = "Heartbeat:1;\r\n";
const std::string kLine = "MTimeout=5\r\n";
constexpr int kWaitMs = 3000;

std::string Request(int mode, const std::string& serverId) {
  const bool dflt = mode == -1;
  return "POST /cgi-bin/admin/connmonitor.cgi?ServerID=" + serverId + "&MTimeout=" +
         (dflt ? "0" : "5") + "&MonitorMaxRecordingHours=" + (dflt ? "1" : "12") +
         " HTTP/1.1\r\nContent-Length: 2000000000\r\nContent-Type: text/plain;\r\n\r\n";
}

int32_t NC_STDCALL ImportVideo(void*, const uint8_t*, int32_t, int32_t, uint32_t, uint32_t,
                               FrameInfo*, NC_Word, int32_t, void*) {
  return 0;
}

void RegisterImportVideo(const EventCamera& c, testhost::DevHandle dev) {
  c.p.cam.SetImportClbk(&ImportVideo, nullptr, nullptr, nullptr, nullptr, nullptr, dev);
}

// Gives the calling thread (and the threads it starts from now on) a host
// name of its own; false where the process may not.
bool UseHostName(const std::string& name) {
  return unshare(CLONE_NEWUTS) == 0 && sethostname(name.data(), name.size()) == 0;
}

// The name the monitor's query carries in these tests: one of ours where
// the test may set it, else the machine's own when it needs no encoding.
const std::string& ServerId() {
  static std::string id;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string ours = "nvr-7.site_~a";
    if (UseHostName(ours)) {
      id = ours;
      return;
    }
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return;
    const std::string real = name;
    if (real.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~") ==
        std::string::npos)
      id = real;
  });
  return id;
}

// A camera in the monitor mode, with or without an import video callback,
// connected at kStartTime; its simulated camera's monitor CGI.
struct MonitorCamera {
  MonitorCamera(int mode, bool importVideo) : monitor(VelmoraConnMonitor::Install(*c.sim.server)) {
    c.beforeConnect = [this, mode, importVideo](testhost::DevHandle dev) {
      EXPECT_EQ(c.p.cam.ImportCamRemoteRecording(0, mode, dev), NC_SUCCESSFUL);
      if (importVideo) RegisterImportVideo(c, dev);
    };
    c.Connect();
  }
  // One poll at kStartTime + offset, with a record for its read.
  void PollAt(int64_t offset) { c.Poll({kFiller}, kStartTime + offset); }
  // Destroys the device and waits until every monitor connection it had is closed.
  std::vector<MonitorUpload> UploadsAfterQuit() {
    const size_t n = monitor->Uploads().size();
    c.Quit();
    for (size_t i = 0; i < n; ++i) EXPECT_TRUE(monitor->WaitForClosed(i, kWaitMs));
    return monitor->Uploads();
  }

  EventCamera c;
  std::shared_ptr<VelmoraConnMonitor> monitor;
};

std::vector<std::string> Received(const std::vector<MonitorUpload>& uploads) {
  std::vector<std::string> out;
  for (const auto& u : uploads) out.push_back(u.received);
  return out;
}

// One camera in the mode on one schedule of polls: the hold-off after
// connect, the first due tick, a tick exactly 3 s after the POST (not due)
// and one just after, then ticks 5 s apart; what each monitor connection
// received by the time the camera is gone.
void RunSchedule(int mode, bool importVideo, const std::vector<std::string>& expected) {
  MonitorCamera m(mode, importVideo);
  const bool keepAlive = mode == 0 && importVideo;
  const std::string request = Request(mode, ServerId());
  if (mode == -1) {
    EXPECT_TRUE(m.monitor->WaitForBytes(0, request.size(), kWaitMs)) << "right after connect";
  }
  m.PollAt(100 * kSecond);  // held off since connect
  m.PollAt(125 * kSecond);  // due: the POST in keep-alive mode
  if (keepAlive) {
    EXPECT_TRUE(m.monitor->WaitForBytes(0, request.size(), kWaitMs));
  }
  m.PollAt(128 * kSecond);      // exactly 3 s after the POST's completion: not due
  m.PollAt(128 * kSecond + 1);  // due
  size_t lines = 0;
  for (const int64_t next : {134 * kSecond, 140 * kSecond, int64_t{0}}) {
    if (keepAlive) {
      EXPECT_TRUE(m.monitor->WaitForBytes(0, request.size() + 12 * ++lines, kWaitMs));
    }
    if (next != 0) m.PollAt(next);
  }
  EXPECT_EQ(Received(m.UploadsAfterQuit()), expected);
}

}  // namespace

TEST(ConnMonitor, DefaultModePostsOnceAtConnectAndNothingFollows) {
  if (ServerId().empty()) GTEST_SKIP() << "no host name that this test can predict";
  RunSchedule(-1, true, {Request(-1, ServerId())});
}

TEST(ConnMonitor, KeepAliveModePostsAtTheFirstDueTickThenALinePerDueTick) {
  if (ServerId().empty()) GTEST_SKIP() << "no host name that this test can predict";
  RunSchedule(0, true, {Request(0, ServerId()) + kLine + kLine + kLine});
}

TEST(ConnMonitor, OtherModesHaveNoMonitor) { RunSchedule(3, true, {}); }

TEST(ConnMonitor, NoTickWithoutAnImportVideoCallback) { RunSchedule(0, false, {}); }

// The camera drops the monitor connection: the keep-alive write that finds
// it broken fails, and the next due tick connects and posts again, on a
// socket of its own; lines then go to the new connection.
TEST(ConnMonitor, FailedWriteLeadsToANewPostOnTheNextTick) {
  const std::string& id = ServerId();
  if (id.empty()) GTEST_SKIP() << "no host name that this test can predict";
  MonitorCamera m(0, true);
  const std::string request = Request(0, id);
  m.monitor->ResetNext(1);
  m.PollAt(125 * kSecond);
  ASSERT_TRUE(m.monitor->WaitForClosed(0, kWaitMs)) << "the camera reset the first connection";
  // The first write after the reset fails (one more may still go into the
  // connection before the reset has reached the driver's socket).
  bool reposted = false;
  for (int i = 1; i <= 4 && !reposted; ++i) {
    m.PollAt((125 + 5 * i) * kSecond);
    reposted = m.monitor->WaitForBytes(1, request.size(), 500);
  }
  ASSERT_TRUE(reposted);
  m.PollAt(160 * kSecond);
  EXPECT_TRUE(m.monitor->WaitForBytes(1, request.size() + 12, kWaitMs));
  const std::vector<MonitorUpload> uploads = m.UploadsAfterQuit();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].received, request);
  EXPECT_EQ(uploads[1].received, request + kLine);
}

// Whatever the computer is called, the camera gets one well-formed request
// for its monitor CGI, with the name percent-encoded as one query value.
TEST(ConnMonitor, HostNameCannotChangeTheRequest) {
  struct Case {
    std::string hostName, serverId;
  };
  const std::vector<Case> cases = {
      {"a&MTimeout=9 #/?\r\nHost: y\r\n\r\n", "a%26MTimeout%3D9%20%23%2F%3F%0D%0AHost%3A%20y%0D%0A%0D%0A"},
  };
  std::vector<std::future<bool>> runs;
  for (const Case& c : cases) {
    // Each name on a thread of its own: the poll thread and the I/O work
    // of the camera it connects see that thread's host name.
    runs.push_back(std::async(std::launch::async, [&c] {
      if (!UseHostName(c.hostName)) return false;
      SCOPED_TRACE(c.serverId);
      MonitorCamera m(-1, false);
      const std::string request = Request(-1, c.serverId);
      EXPECT_TRUE(m.monitor->WaitForBytes(0, request.size(), kWaitMs));
      const std::vector<MonitorUpload> uploads = m.UploadsAfterQuit();
      EXPECT_EQ(Received(uploads), std::vector<std::string>{request});
      const auto requests = m.c.sim.server->Requests();
      size_t monitorRequests = 0;
      for (const auto& r : requests) {
        if (r.Path() != VelmoraConnMonitor::kPath) continue;
        ++monitorRequests;
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.version, "HTTP/1.1");
        EXPECT_EQ(r.target, "/cgi-bin/admin/connmonitor.cgi?ServerID=" + c.serverId +
                                "&MTimeout=0&MonitorMaxRecordingHours=1");
        EXPECT_EQ(r.HeaderCount("Host"), 0u);
      }
      EXPECT_EQ(monitorRequests, 1u);
      return true;
    }));
  }
  bool ran = true;
  for (auto& r : runs) ran = r.get() && ran;
  if (!ran) GTEST_SKIP() << "this process may not set a host name of its own";
}

// Cameras destroyed right after a tick handed their keep-alive write to the
// I/O worker: the write, its completion or the close may still be on their
// way while the device goes.  The sanitizers watch the handlers.
TEST(ConnMonitor, DestroyingCamerasWithWritesOnTheirWayIsSafe) {
  for (int i = 0; i < 2; ++i) {
    MonitorCamera m(0, true);
    m.PollAt(125 * kSecond);
    EXPECT_TRUE(m.monitor->WaitForBytes(0, 1, kWaitMs));
    for (int k = 0; k < i; ++k) m.PollAt((130 + 5 * k) * kSecond);
    m.PollAt(150 * kSecond);
    m.c.Quit();
    EXPECT_TRUE(m.monitor->WaitForClosed(0, kWaitMs)) << "the destroyed camera closed its socket";
  }
}
