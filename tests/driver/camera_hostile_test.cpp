// Hostile cameras against the loaded plug-in: a camera that trickles a byte
// at a time, one that stays silent and one that never reads hold a host
// thread no longer than a request's deadline, and Quit or the last
// Disconnect from another thread ends their requests at once.  Quit waits
// for the exports in flight on the device, also one the host calls from a
// callback of the device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NCCommon.h"
#include "driver_host.h"
#include "fake_protocol_module.h"
#include "frame/host_callbacks.h"
#include "host_recorder.h"

using drivertest::DriverPlugin;
using drivertest::SimCamera;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kParamTarget = "/cgi-bin/admin/param.cgi?action=list";
constexpr const char* kInputCountTarget =
    "/cgi-bin/admin/param.cgi?action=list&group=Input.NbrOfInputs";

// The identity read of a KV7 camera: a one-second pause, then a reply that
// must be in within one 15-second wait plus the time its 102,400-byte
// buffer takes at 64 KiB/s.
constexpr int64_t kIdentityDeadlineMs = 1000 + 15000 + 102400 * 1000 / 65536;
// What the task allows a Quit that interrupts a camera.
constexpr int64_t kQuitBoundMs = 3000;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const std::string kReplyHead = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

struct Hostile {
  const char* name;
  bool neverRead;
  camsim::Reply reply;  // of the request, when the camera reads it
};

// Trickling: one byte every 100 ms, far inside every wait of the client.
std::vector<Hostile> HostileCameras() {
  return {{"trickling", false, camsim::Reply::Trickle(kReplyHead, 100)},
          {"silent", false, camsim::Reply::NeverAnswer()},
          {"never reading", true, camsim::Reply()}};
}

// A simulated camera that treats the target like the case says.
std::unique_ptr<SimCamera> HostileSim(const Hostile& h, const std::string& target) {
  auto sim = std::make_unique<SimCamera>(camsim::Kv7CameraState(), camsim::AuthMode::None);
  if (h.neverRead) {
    camsim::CameraConfig config;
    config.neverRead = true;
    sim->server->Stop();
    sim->server = camsim::Camera::Start(config);
  } else {
    sim->server->SetReply(target, h.reply);
  }
  return sim;
}

// Until the camera has the request (or, when it reads nothing, the connection).
bool WaitInFlight(const Hostile& h, const SimCamera& sim) {
  if (h.neverRead) {
    return sim.server->WaitForRecords([](const auto& r) { return !r.empty(); }, 10000);
  }
  return sim.server->WaitForRequests(1, 10000);
}

}  // namespace

// The three cameras at once, each with its own device and host thread.
TEST(HostileCamera, ConnectEndsWithinTheIdentityReadsDeadline) {
  DriverPlugin p;
  const std::vector<Hostile> cases = HostileCameras();
  std::vector<std::unique_ptr<SimCamera>> sims;
  std::vector<std::future<std::pair<int32_t, int64_t>>> outcomes;
  for (const Hostile& h : cases) {
    sims.push_back(HostileSim(h, kParamTarget));
    const SimCamera& sim = *sims.back();
    outcomes.push_back(std::async(std::launch::async, [&p, &sim] {
      testhost::DevHandle dev = p.Create(0, sim.server->address(), sim.server->port());
      const auto start = Clock::now();
      const int32_t result = p.cam.Connect(dev, 0);
      const int64_t elapsed = MsSince(start);
      p.cam.Quit(dev);
      return std::make_pair(result, elapsed);
    }));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto out = outcomes[i].get();
    EXPECT_EQ(out.first, NC_COMMUNICATION_ERROR);
    EXPECT_LT(out.second, kIdentityDeadlineMs + 1000);
  }
}

// The host gives up on a connect: Quit, the last Disconnect or
// DeviceDisconnect from another thread ends the identity read at once
// instead of waiting behind it (Quit also for the Connect export to leave
// before the device goes); the Connect fails.  After a disconnect the
// device's next request runs as usual.
TEST(HostileCamera, GivingUpOnAConnectEndsItAtOnce) {
  enum class GiveUp { Quit, Disconnect, DeviceDisconnect };
  struct Case {
    const char* name;
    size_t camera;  // of HostileCameras()
    GiveUp how;
  };
  const std::vector<Case> cases = {
      {"Quit, trickling camera", 0, GiveUp::Quit},
      {"Quit, silent camera", 1, GiveUp::Quit},
      {"Quit, never-reading camera", 2, GiveUp::Quit},
      {"last Disconnect, trickling camera", 0, GiveUp::Disconnect},
      {"DeviceDisconnect, silent camera", 1, GiveUp::DeviceDisconnect},
  };
  DriverPlugin p;
  const std::vector<Hostile> cameras = HostileCameras();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Hostile& h = cameras[c.camera];
    auto sim = HostileSim(h, kParamTarget);
    testhost::DevHandle dev = p.Create(0, sim->server->address(), sim->server->port());
    auto connect = std::async(std::launch::async, [&] { return p.cam.Connect(dev, 0); });
    ASSERT_TRUE(WaitInFlight(h, *sim));
    const auto start = Clock::now();
    if (c.how == GiveUp::Quit) p.cam.Quit(dev);
    if (c.how == GiveUp::Disconnect) EXPECT_EQ(p.cam.Disconnect(dev, 0), NC_SUCCESSFUL);
    if (c.how == GiveUp::DeviceDisconnect) EXPECT_EQ(p.cam.DeviceDisconnect(dev), NC_SUCCESSFUL);
    EXPECT_LT(MsSince(start), kQuitBoundMs);
    ASSERT_EQ(connect.wait_for(std::chrono::seconds(3)), std::future_status::ready)
        << "the Connect export is still in flight";
    EXPECT_EQ(connect.get(), NC_COMMUNICATION_ERROR);
    if (c.how == GiveUp::Quit) continue;
    sim->server->SetReply(kParamTarget, camsim::Reply::Http(200, sim->cgi->ListText()));
    EXPECT_EQ(p.cam.Connect(dev, 0), NC_SUCCESSFUL);
    p.cam.Quit(dev);
  }
}

// The poll thread inside the I/O-count read of a trickling camera: Quit
// ends that read and joins the thread at once.
TEST(HostileCamera, QuitEndsThePollThreadsRequest) {
  DriverPlugin p;
  testhost::FakeModuleHost modules;
  modules.Install(p.cam.SetProtInt);
  const Hostile h = HostileCameras()[0];
  auto sim = HostileSim(h, kInputCountTarget);
  testhost::DevHandle dev = p.Create(0, sim->server->address(), sim->server->port());
  p.cam.SetIOEnabled(1, dev);
  p.cam.SetCodec(6, 0, dev);
  p.cam.SetProtocol("RTSP", 0, dev);
  p.cam.SetResolution("1920x1080", 0, dev);
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  ASSERT_EQ(p.cam.Connect(dev, 0), NC_SUCCESSFUL);
  ASSERT_TRUE(sim->server->WaitForRecords(
      [](const auto& records) {
        for (const camsim::ConnectionRecord* r : records)
          for (const camsim::Request& q : r->requests)
            if (q.target == kInputCountTarget) return true;
        return false;
      },
      10000));
  const auto start = Clock::now();
  p.cam.Quit(dev);
  EXPECT_LT(MsSince(start), kQuitBoundMs);
}

namespace {

// A host whose metadata callback, which the first stream's Connect calls
// with the configuration document, calls back into the device.
struct CallbackHost {
  DriverPlugin* p = nullptr;
  testhost::DevHandle dev = nullptr;
  std::function<void()> onMetadata;
  std::atomic<int> calls{0};

  static int32_t NC_STDCALL Metadata(void* context, const char*, int32_t, uint32_t, uint32_t,
                                     int32_t, int32_t, void*) {
    auto* self = static_cast<CallbackHost*>(context);
    ++self->calls;
    if (self->onMetadata) self->onMetadata();
    return 0;
  }
  void Register() { p->cam.SetMetaDataClbk(&Metadata, nullptr, this, dev); }
};

}  // namespace

// Exports called from inside a callback of the same device: one that
// returns (no deadlock on the gate), and Quit, which leaves the destruction
// to the end of the export that made the callback.
TEST(HostileCamera, ExportsFromInsideACallbackOfTheDevice) {
  DriverPlugin p;
  SimCamera sim(camsim::Kv7CameraState(), camsim::AuthMode::None);
  p.cam.Quit(p.Create(0, "127.0.0.1", 80));
  const int idle = testhost::SettledThreadCount();

  CallbackHost host;
  host.p = &p;
  host.dev = p.Create(0, sim.address(), sim.port());
  host.Register();
  std::string seenAddress;
  host.onMetadata = [&] { seenAddress = p.cam.GetIPAddr(host.dev); };
  EXPECT_EQ(p.cam.Connect(host.dev, 0), NC_SUCCESSFUL);
  EXPECT_EQ(seenAddress, sim.address());
  EXPECT_EQ(p.cam.Disconnect(host.dev, 0), NC_SUCCESSFUL);

  host.onMetadata = [&] { p.cam.Quit(host.dev); };
  EXPECT_EQ(p.cam.Connect(host.dev, 0), NC_SUCCESSFUL)
      << "the export that made the callback finishes on the device";
  EXPECT_EQ(host.calls.load(), 2);
  EXPECT_EQ(testhost::WaitThreadCount(idle), idle)
      << "and the device, its poll thread and the I/O worker are gone after it";
}

namespace {

// A host that quits the device from the output callback of its poll thread.
struct QuittingHost {
  DriverPlugin* p = nullptr;
  testhost::DevHandle dev = nullptr;
  std::atomic<int> quits{0};

  static int32_t NC_STDCALL Aux(void* context, int32_t, int32_t, const char*, int32_t, void*) {
    auto* self = static_cast<QuittingHost*>(context);
    if (self->quits++ == 0) self->p->cam.Quit(self->dev);
    return 0;
  }
  static int32_t NC_STDCALL AuxState(void*, int32_t, int32_t, void*) { return 0; }
};

}  // namespace

// Quit from a host callback of the device's poll thread: the poll thread
// cannot join itself, so it destroys the device once its poll is over.
TEST(HostileCamera, QuitFromACallbackOfThePoll) {
  DriverPlugin p;
  testhost::FakeModuleHost modules;
  modules.Install(p.cam.SetProtInt);
  SimCamera sim(camsim::Kv7CameraState(), camsim::AuthMode::None);
  p.cam.Quit(p.Create(0, "127.0.0.1", 80));
  const int idle = testhost::SettledThreadCount();

  QuittingHost host;
  host.p = &p;
  host.dev = p.Create(0, sim.address(), sim.port());
  p.cam.SetAuxClbk(&QuittingHost::Aux, &QuittingHost::AuxState, nullptr, &host, host.dev);
  p.cam.SetIOEnabled(1, host.dev);
  p.cam.SetCodec(6, 0, host.dev);
  p.cam.SetProtocol("RTSP", 0, host.dev);
  ASSERT_EQ(p.cam.UpdateData(host.dev), NC_SUCCESSFUL);
  ASSERT_EQ(p.cam.Connect(host.dev, 0), NC_SUCCESSFUL);
  // The first poll adds the camera's output and the host quits there.
  EXPECT_EQ(testhost::WaitThreadCount(idle), idle)
      << "the device, its poll thread and the I/O worker are gone";
  EXPECT_EQ(host.quits.load(), 1);
}
